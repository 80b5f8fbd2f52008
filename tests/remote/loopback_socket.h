#pragma once
// A TCP socket bound to a free port of the loopback address, for the tests' brokers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tavelor::testing {

// The socket, and in `port` the port the kernel chose.
inline int loopbackSocket(int &port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

} // namespace tavelor::testing
