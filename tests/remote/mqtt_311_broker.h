#pragma once
// A broker that speaks MQTT 3.1.1 only, as far as a client's connection goes: an MQTT 5
// CONNECT gets the 3.1.1 refusal "unacceptable protocol version" and the socket closes; a
// 3.1.1 one is accepted, and each publication at QoS 1 that follows acknowledged.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/loopback_socket.h"

namespace tavelor::testing {

class Mqtt311Broker {
public:
  Mqtt311Broker() {
    listener_ = loopbackSocket(port_);
    ::listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
  }
  ~Mqtt311Broker() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  Mqtt311Broker(const Mqtt311Broker &) = delete;
  Mqtt311Broker &operator=(const Mqtt311Broker &) = delete;

  int port() const { return port_; }
  std::string url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
  // The protocol level of each CONNECT, in order.
  std::vector<int> levels() const {
    std::lock_guard lock(mutex_);
    return levels_;
  }

private:
  // Waits for the socket against the stop flag; false once stopping or at the end of input.
  bool readExactly(int fd, std::uint8_t *into, std::size_t count) {
    while (count > 0) {
      pollfd p{fd, POLLIN, 0};
      if (stop_)
        return false;
      if (::poll(&p, 1, 20) <= 0)
        continue;
      const ssize_t got = ::recv(fd, into, count, 0);
      if (got <= 0)
        return false;
      into += got;
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

  // One packet: its type byte and body; false at the end of the connection.
  bool packet(int fd, std::uint8_t &type, std::vector<std::uint8_t> &body) {
    if (!readExactly(fd, &type, 1))
      return false;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      std::uint8_t byte = 0;
      if (!readExactly(fd, &byte, 1))
        return false;
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if (!(byte & 0x80))
        break;
    }
    body.resize(length);
    return length == 0 || readExactly(fd, body.data(), length);
  }

  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0)
        continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      std::uint8_t type = 0;
      std::vector<std::uint8_t> body;
      if (packet(fd, type, body) && type == 0x10 && body.size() > 6) {
        const int level = body[6]; // after the protocol name's length and "MQTT"
        {
          std::lock_guard lock(mutex_);
          levels_.push_back(level);
        }
        const std::uint8_t connack[] = {0x20, 0x02, 0x00,
                                        static_cast<std::uint8_t>(level == 4 ? 0x00 : 0x01)};
        ::send(fd, connack, sizeof connack, MSG_NOSIGNAL);
        while (level == 4 && packet(fd, type, body) && type != 0xE0) {
          if ((type & 0xF6) != 0x32 || body.size() < 4)
            continue;
          const std::size_t mid = 2 + ((std::size_t{body[0]} << 8) | body[1]); // after the topic
          if (mid + 2 > body.size())
            continue;
          const std::uint8_t puback[] = {0x40, 0x02, body[mid], body[mid + 1]};
          ::send(fd, puback, sizeof puback, MSG_NOSIGNAL);
        }
      }
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<int> levels_;
};

} // namespace tavelor::testing
