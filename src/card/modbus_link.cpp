#include "card/modbus_link.h"

#include <modbus/modbus.h>

#include <cerrno>

namespace tavelor {

ModbusLink::~ModbusLink() { close(); }

bool ModbusLink::connect(const std::string &host, std::uint16_t port,
                         std::chrono::milliseconds replyTimeout) {
  close();
  const std::string service = std::to_string(port);
  ctx_ = modbus_new_tcp_pi(host.c_str(), service.c_str());
  if (!ctx_)
    return fail("cannot set up a Modbus connection");
  const auto us = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(replyTimeout).count());
  modbus_set_response_timeout(ctx_, us / 1000000, us % 1000000);
  modbus_set_byte_timeout(ctx_, us / 1000000, us % 1000000);
  if (modbus_connect(ctx_) != 0) {
    const bool ok = fail("");
    close();
    return ok;
  }
  return true;
}

void ModbusLink::close() {
  if (!ctx_)
    return;
  modbus_close(ctx_);
  modbus_free(ctx_);
  ctx_ = nullptr;
}

bool ModbusLink::read(int address, int count, std::uint16_t *dest) {
  if (!ctx_)
    return fail("not connected");
  if (modbus_read_registers(ctx_, address, count, dest) != count)
    return fail("");
  return true;
}

bool ModbusLink::write(const labjack::RegisterWrite &write) {
  if (!ctx_)
    return fail("not connected");
  const int count = static_cast<int>(write.values.size());
  if (modbus_write_registers(ctx_, write.address, count, write.values.data()) != count)
    return fail("");
  return true;
}

bool ModbusLink::fail(const std::string &what) {
  error_ = what.empty() ? modbus_strerror(errno) : what;
  return false;
}

} // namespace tavelor
