/*
 * Serves a libmodbus map of coils and registers from a background thread, to one client at a time,
 * over a TCP socket or a pseudo-terminal. A factory opens its end of the link and then calls
 * start, which makes the map and the thread. The thread polls, decodes a request into a log entry
 * and lets libmodbus apply and answer it. Tests reach the log, the map and the reply settings
 * under the mutex the thread also takes; the client descriptor belongs to the thread until the
 * destructor has joined it.
 */
#include "helpers/modbus_emulator.h"

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace tavelor::testing {

namespace {

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Modbus sends the high byte first: 0x12, 0x34 gives 0x1234.
std::uint16_t word(const std::uint8_t *at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

} // namespace

std::unique_ptr<ModbusEmulator> ModbusEmulator::tcp() {
  std::unique_ptr<ModbusEmulator> device(new ModbusEmulator);
  device->ctx_ = modbus_new_tcp("127.0.0.1", 0);
  device->listener_ = device->ctx_ ? modbus_tcp_listen(device->ctx_, 1) : -1;
  if (device->listener_ < 0)
    throw std::runtime_error("cannot listen on loopback");
  // Port 0 was asked for, so the port the kernel chose must be read back.
  sockaddr_in addr{};
  socklen_t length = sizeof addr;
  getsockname(device->listener_, reinterpret_cast<sockaddr *>(&addr), &length);
  device->port_ = ntohs(addr.sin_port);
  device->start();
  return device;
}

std::unique_ptr<ModbusEmulator> ModbusEmulator::rtu(int unit) {
  std::unique_ptr<ModbusEmulator> device(new ModbusEmulator);
  device->serial_ = true;
  char name[256] = {};
  termios raw{};
  // Raw mode keeps the terminal from echoing or translating bytes, which would corrupt binary
  // frames.
  cfmakeraw(&raw);
  if (openpty(&device->client_, &device->slave_, name, &raw, nullptr) != 0)
    throw std::runtime_error("cannot open a pseudo-terminal pair");
  device->path_ = name;
  // The server's own serial port is the master side, set in place of one it would open.
  device->ctx_ = modbus_new_rtu("/dev/null", 19200, 'E', 8, 1);
  modbus_set_slave(device->ctx_, unit);
  modbus_set_socket(device->ctx_, device->client_);
  device->start();
  return device;
}

void ModbusEmulator::start() {
  map_ = modbus_mapping_new(65536, 0, 65536, 0);
  if (!map_ || pipe(wakePipe_) != 0)
    throw std::runtime_error("cannot set up the emulated device");
  thread_ = std::thread([this] { serve(); });
}

ModbusEmulator::~ModbusEmulator() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  const char wake = 0;
  if (write(wakePipe_[1], &wake, 1) < 0) {
    // the pipe is full: the thread wakes anyway
  }
  thread_.join();
  for (const int fd : {listener_, client_, slave_, wakePipe_[0], wakePipe_[1]})
    if (fd >= 0)
      ::close(fd);
  modbus_set_socket(ctx_, -1);
  modbus_free(ctx_);
  modbus_mapping_free(map_);
}

void ModbusEmulator::serve() {
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (stop_)
        return;
    }
    // poll skips negative descriptors: the listener over RTU, the client before a TCP connection.
    pollfd fds[3] = {{wakePipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {client_, POLLIN, 0}};
    if (poll(fds, 3, -1) <= 0)
      continue;
    // Only the destructor writes to the pipe, after setting stop_, so the byte can stay unread and
    // the next pass returns.
    if (fds[0].revents & POLLIN)
      continue; // woken to stop
    if (listener_ >= 0 && (fds[1].revents & POLLIN)) {
      if (client_ >= 0)
        ::close(client_);
      client_ = accept(listener_, nullptr, nullptr);
      // The third poll result was for the client just replaced.
      continue;
    }
    if (client_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
      handle();
  }
}

void ModbusEmulator::handle() {
  std::uint8_t query[MODBUS_MAX_ADU_LENGTH];
  modbus_set_socket(ctx_, client_);
  const int length = modbus_receive(ctx_, query);
  std::chrono::milliseconds delay{0};
  bool drop = false;
  {
    std::lock_guard lock(mutex_);
    delay = delay_;
    // Failed receives and other units' frames do not count. After dropAfter(1) the next request
    // sets 0 and is answered; the one after it is dropped and sets -1, which turns the countdown
    // off.
    if (length > 0 && dropAfter_ == 0) {
      drop = true;
      dropAfter_ = -1;
    } else if (length > 0 && dropAfter_ > 0) {
      --dropAfter_;
    }
  }
  if (length <= 0 || drop) {
    // Over RTU another unit's request, or noise: no reply.  Over TCP the link is gone.
    if (!serial_ && (length < 0 || drop)) {
      ::close(client_);
      client_ = -1;
    }
    return;
  }
  if (delay.count() > 0)
    std::this_thread::sleep_for(delay);
  const int at = modbus_get_header_length(ctx_);
  WireRequest request;
  // The unit id stands right before the function code: bytes 6 and 7 over TCP, 0 and 1 over RTU.
  request.unit = query[at - 1];
  request.function = query[at];
  request.address = word(query + at + 1);
  switch (request.function) {
  case MODBUS_FC_WRITE_SINGLE_COIL:
    request.count = 1;
    request.values.push_back(word(query + at + 3) == 0xFF00 ? 1 : 0);
    break;
  case MODBUS_FC_WRITE_SINGLE_REGISTER:
    request.count = 1;
    request.values.push_back(word(query + at + 3));
    break;
  case MODBUS_FC_WRITE_MULTIPLE_COILS:
    request.count = word(query + at + 3);
    // Coils are packed eight to a byte, lowest bit first: at i = 9 this reads bit 1 of the second
    // data byte.
    for (int i = 0; i < request.count; ++i)
      request.values.push_back((query[at + 6 + i / 8] >> (i % 8)) & 1);
    break;
  case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
    request.count = word(query + at + 3);
    for (int i = 0; i < request.count; ++i)
      request.values.push_back(word(query + at + 6 + 2 * i));
    break;
  // The entry keeps the two masks and no values; the resulting register value is found only in the
  // map.
  case MODBUS_FC_MASK_WRITE_REGISTER:
    request.count = 1;
    request.andMask = word(query + at + 3);
    request.orMask = word(query + at + 5);
    break;
  default:
    request.count = word(query + at + 3);
  }
  // Held through the reply, so a logged write is already in the map by the time a test can see the
  // entry.
  std::lock_guard lock(mutex_);
  request.us = nowUs();
  log_.push_back(request);
  modbus_reply(ctx_, query, length, map_);
}

std::vector<WireRequest> ModbusEmulator::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<WireRequest> ModbusEmulator::writes() const {
  // log() locks the mutex itself, so it must not be held here.
  std::vector<WireRequest> all = log();
  std::erase_if(all, [](const WireRequest &r) { return !r.write(); });
  return all;
}

void ModbusEmulator::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

// The values go to consecutive registers under one lock, so a read sees them all old or all new.
void ModbusEmulator::setRegs(int address, std::vector<std::uint16_t> values) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < values.size(); ++i)
    map_->tab_registers[static_cast<std::size_t>(address) + i] = values[i];
}

bool ModbusEmulator::coil(int address) const {
  std::lock_guard lock(mutex_);
  return map_->tab_bits[address] != 0;
}

void ModbusEmulator::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void ModbusEmulator::dropAfter(int requests) {
  std::lock_guard lock(mutex_);
  dropAfter_ = requests;
}

} // namespace tavelor::testing
