/*
 * Holds one libmodbus context and turns the outcome of its calls into a bool with a stored reason.
 * Both forms of connect build a context, for TCP or a serial line, and hand it to open, which sets
 * the timeouts before connecting. Reads and writes go through request, which checks the silence
 * before sending and lets answered judge the result. The two checks share lastHeard_: answered
 * moves it on, withinSilence measures from it, and open clears it so that a new connection starts
 * with no silence behind it.
 */
#include "card/modbus_link.h"

#include <modbus/modbus.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace tavelor {

ModbusLink::~ModbusLink() { close(); }

bool ModbusLink::connect(const std::string &host, std::uint16_t port,
                         std::chrono::milliseconds replyTimeout) {
  // open overwrites ctx_, so a context still held here would leak.
  close();
  const std::string service = std::to_string(port);
  return open(modbus_new_tcp_pi(host.c_str(), service.c_str()), replyTimeout);
}

bool ModbusLink::connect(const ModbusTarget &target, int unit,
                         std::chrono::milliseconds replyTimeout) {
  close();
  if (!target.serial) {
    const std::string service = std::to_string(target.tcp.port);
    if (!open(modbus_new_tcp_pi(target.tcp.host.c_str(), service.c_str()), replyTimeout))
      return false;
  } else if (!open(modbus_new_rtu(target.device.c_str(), target.line.baud, target.line.parity,
                                  target.line.dataBits, target.line.stopBits),
                   replyTimeout)) {
    return false;
  }
  if (modbus_set_slave(ctx_, unit) != 0) {
    // The reason is taken before close, whose calls may change errno.
    fail("");
    close();
    return false;
  }
  return true;
}

bool ModbusLink::open(_modbus *ctx, std::chrono::milliseconds replyTimeout) {
  ctx_ = ctx;
  if (!ctx_)
    return fail("cannot set up a Modbus connection");
  const auto us = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(replyTimeout).count());
  // libmodbus takes whole seconds and the remaining microseconds apart: 250 ms goes in as 0 and
  // 250000, 1500 ms as 1 and 500000.
  modbus_set_response_timeout(ctx_, us / 1000000, us % 1000000);
  modbus_set_byte_timeout(ctx_, us / 1000000, us % 1000000);
  lastHeard_.reset();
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

void ModbusLink::setSilenceLimit(std::chrono::milliseconds limit, Now now) {
  silenceLimit_ = limit;
  now_ = std::move(now);
}

template <typename Send> bool ModbusLink::request(int expected, Send send) {
  if (!ctx_)
    return fail("not connected");
  // One time serves both the check and, once answered, lastHeard_, so the wait for the reply
  // counts towards the next silence.
  const Clock::time_point sent = now_();
  if (!withinSilence(sent))
    return false;
  return answered(send(), expected, sent);
}

bool ModbusLink::read(int address, int count, std::uint16_t *dest) {
  return request(count, [&] { return modbus_read_registers(ctx_, address, count, dest); });
}

bool ModbusLink::write(const labjack::RegisterWrite &write) {
  const int count = static_cast<int>(write.values.size());
  return request(count, [&] {
    return modbus_write_registers(ctx_, write.address, count, write.values.data());
  });
}

bool ModbusLink::write(const OutputRequest &out) {
  const int count = static_cast<int>(out.values.size());
  switch (out.kind) {
  case OutputRequest::kCoils: {
    // libmodbus takes coils as one byte each, so the values are copied into bytes first.
    std::vector<std::uint8_t> bits(out.values.begin(), out.values.end());
    return request(count, [&] { return modbus_write_bits(ctx_, out.address, count, bits.data()); });
  }
  case OutputRequest::kRegisters:
    return request(
        count, [&] { return modbus_write_registers(ctx_, out.address, count, out.values.data()); });
  // The device keeps the register bits set in andMask and takes the others from orMask; success
  // returns 1, not a count of values.
  case OutputRequest::kMaskWrite:
    return request(
        1, [&] { return modbus_mask_write_register(ctx_, out.address, out.andMask, out.orMask); });
  }
  return fail("not a request");
}

bool ModbusLink::withinSilence(Clock::time_point sent) {
  using std::chrono::milliseconds;
  // With a limit of 1000 ms a gap of 999 ms passes and one of 1000 ms fails. The first request
  // after a connect has nothing to measure from and passes.
  if (silenceLimit_ <= milliseconds(0) || !lastHeard_ || sent - *lastHeard_ < silenceLimit_)
    return true;
  const auto silent = std::chrono::duration_cast<milliseconds>(sent - *lastHeard_);
  return fail("no request for " + std::to_string(silent.count()) +
              " ms, as long as the device's watchdog waits (" +
              std::to_string(silenceLimit_.count()) + " ms): it has set its safe outputs");
}

bool ModbusLink::answered(int result, int expected, Clock::time_point sent) {
  if (result == expected) {
    lastHeard_ = sent;
    return true;
  }
  // errno is saved before fail builds its text, and refused_ is set after fail, which clears it.
  const int why = errno;
  fail("");
  // An exception reply: the device heard the request and the connection stays in step.
  refused_ = why >= EMBXILFUN && why <= EMBXGTAR;
  if (refused_)
    lastHeard_ = sent;
  return false;
}

bool ModbusLink::fail(const std::string &what) {
  error_ = what.empty() ? modbus_strerror(errno) : what;
  refused_ = false;
  return false;
}

} // namespace tavelor
