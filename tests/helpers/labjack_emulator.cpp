/*
 * Emulates a Modbus TCP device with one background thread and a libmodbus register map. The thread
 * polls a wake pipe, the listening socket and one client at a time; a request that is not dropped
 * is decoded, logged and answered from the map. Test threads change the map, the log and the fault
 * settings under the mutex the thread also takes. A byte in the wake pipe ends a sleeping poll, so
 * that a stop or a change of refusal is noticed at once.
 */
#include "helpers/labjack_emulator.h"

#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <condition_variable>
#include <stdexcept>

namespace tavelor::testing {

namespace {

constexpr int kTestRegister = 55100;
constexpr int kProductRegister = 60000;
constexpr int kDacRegister = 1000;
constexpr int kDioRegister = 2000;
constexpr int kWatchdogRegister = 61600;

} // namespace

std::int64_t LabJackEmulator::nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LabJackEmulator::LabJackEmulator(float productId) {
  map_ = modbus_mapping_new(0, 0, 65536, 0);
  if (!map_ || pipe(wakePipe_) != 0)
    throw std::runtime_error("cannot set up the emulated LabJack");
  setRegs(kTestRegister, {0x0011, 0x2233});
  // A float takes two registers, high word first: 7.0f is 0x40E00000, stored as 0x40E0 and 0x0000.
  const auto id = std::bit_cast<std::uint32_t>(productId);
  setRegs(kProductRegister,
          {static_cast<std::uint16_t>(id >> 16), static_cast<std::uint16_t>(id & 0xFFFF)});
  // The listener comes first because it finds the port the context is made with; the thread comes
  // last because it uses everything set up above.
  openListener();
  ctx_ = modbus_new_tcp("127.0.0.1", port_);
  thread_ = std::thread([this] { serve(); });
}

LabJackEmulator::~LabJackEmulator() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  const char wake = 0;
  if (write(wakePipe_[1], &wake, 1) < 0) {
    // the pipe is full: the thread wakes anyway
  }
  // The thread uses the sockets, the context and the map, so it must end before they are closed
  // and freed.
  thread_.join();
  if (listener_ >= 0)
    ::close(listener_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
  modbus_free(ctx_);
  modbus_mapping_free(map_);
}

// The first call lets the kernel choose a port and keeps it in port_; a later call, after a
// refusal ends, binds that same port again, so clients can reconnect where they were.
void LabJackEmulator::openListener() {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port_); // 0 the first time: a free port
  if (bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      listen(listener_, 4) != 0)
    throw std::runtime_error("cannot listen on loopback");
  socklen_t length = sizeof addr;
  getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &length);
  port_ = ntohs(addr.sin_port);
}

void LabJackEmulator::serve() {
  int client = -1;
  while (true) {
    bool refuse = false;
    {
      std::lock_guard lock(mutex_);
      if (stop_)
        break;
      refuse = refuse_;
    }
    if (refuse && listener_ >= 0) {
      ::close(listener_);
      listener_ = -1;
    } else if (!refuse && listener_ < 0) {
      openListener();
    }
    {
      // Set only after the listener was closed or reopened, since refuseConnections returns on
      // this value.
      std::lock_guard lock(mutex_);
      refuseApplied_ = refuse;
    }
    applied_.notify_all();
    // poll skips negative descriptors, so a closed listener or an absent client needs no special
    // case.
    pollfd fds[3] = {{wakePipe_[0], POLLIN, 0}, {listener_, POLLIN, 0}, {client, POLLIN, 0}};
    if (poll(fds, 3, -1) <= 0)
      continue;
    if (fds[0].revents & POLLIN) {
      char drain[16];
      if (read(wakePipe_[0], drain, sizeof drain) < 0) {
        // nothing to drain
      }
    }
    if (listener_ >= 0 && (fds[1].revents & POLLIN)) {
      const int accepted = accept(listener_, nullptr, nullptr);
      if (accepted >= 0) {
        if (client >= 0)
          ::close(client);
        client = accepted;
        std::lock_guard lock(mutex_);
        ++connections_;
      }
      // The third poll result may belong to the client just replaced, so poll again before
      // reading.
      continue;
    }
    if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
      handle(client);
      if (modbus_get_socket(ctx_) < 0)
        client = -1;
    }
  }
  if (client >= 0)
    ::close(client);
}

void LabJackEmulator::handle(int socket) {
  std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  modbus_set_socket(ctx_, socket);
  const int length = modbus_receive(ctx_, query);
  std::chrono::milliseconds delay{0};
  bool drop = length <= 0;
  {
    std::lock_guard lock(mutex_);
    delay = delay_;
    // After dropAfter(2) the next two requests take the counter to 1 and 0 and are answered; the
    // third finds 0, is dropped and sets -1, which turns the countdown off. A dropped request is
    // neither logged nor applied.
    if (!drop && dropAfter_ == 0) {
      drop = true;
      dropAfter_ = -1;
    } else if (dropAfter_ > 0) {
      --dropAfter_;
    }
  }
  if (drop) {
    ::close(socket);
    modbus_set_socket(ctx_, -1);
    return;
  }
  // Sleeps without the mutex, so tests can still use the log and the registers; the log time is
  // taken afterwards.
  if (delay.count() > 0)
    std::this_thread::sleep_for(delay);

  const int at = modbus_get_header_length(ctx_);
  ModbusRequest request;
  const int function = query[at];
  request.address = (query[at + 1] << 8) | query[at + 2];
  request.count =
      function == MODBUS_FC_WRITE_SINGLE_REGISTER ? 1 : (query[at + 3] << 8) | query[at + 4];
  request.write =
      function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS || function == MODBUS_FC_WRITE_SINGLE_REGISTER;
  if (function == MODBUS_FC_WRITE_SINGLE_REGISTER)
    request.values.push_back(static_cast<std::uint16_t>((query[at + 3] << 8) | query[at + 4]));
  // Values start six bytes after the function code, and the length test stops at the end of the
  // received frame.
  if (function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
    for (int i = 0; i < request.count && at + 6 + 2 * i + 1 < length; ++i)
      request.values.push_back(
          static_cast<std::uint16_t>((query[at + 6 + 2 * i] << 8) | query[at + 7 + 2 * i]));
  // Logging and replying share one lock, so a test that sees a write in the log also finds its
  // values in the map.
  std::lock_guard lock(mutex_);
  request.us = nowUs();
  log_.push_back(request);
  const bool refused = !request.write && request.address <= refusedLast_ &&
                       request.address + request.count - 1 >= refusedFirst_;
  if (refused)
    modbus_reply_exception(ctx_, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
  else
    modbus_reply(ctx_, query, length, map_);
}

std::vector<ModbusRequest> LabJackEmulator::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

std::vector<ModbusRequest> LabJackEmulator::writes() const {
  std::vector<ModbusRequest> all = log();
  std::erase_if(all, [](const ModbusRequest &r) { return !r.write; });
  return all;
}

void LabJackEmulator::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

bool LabJackEmulator::waitForWrites(std::size_t count, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (writes().size() < count) {
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int LabJackEmulator::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::uint16_t LabJackEmulator::reg(int address) const {
  std::lock_guard lock(mutex_);
  return map_->tab_registers[address];
}

void LabJackEmulator::setReg(int address, std::uint16_t value) { setRegs(address, {value}); }

// One lock covers all the values, so a request never sees a value of several registers half
// changed. The range must fit in the map's 65536 registers.
void LabJackEmulator::setRegs(int address, std::vector<std::uint16_t> values) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < values.size(); ++i)
    map_->tab_registers[static_cast<std::size_t>(address) + i] = values[i];
}

void LabJackEmulator::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void LabJackEmulator::dropAfter(int requests) {
  std::lock_guard lock(mutex_);
  dropAfter_ = requests;
}

void LabJackEmulator::refuseConnections(bool refuse) {
  {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
  }
  const char wake = 0;
  if (write(wakePipe_[1], &wake, 1) < 0) {
    // the pipe is full: the thread wakes anyway
  }
  // The wait gives up the mutex so that the woken thread can take it, apply the change and report
  // back.
  std::unique_lock lock(mutex_);
  applied_.wait(lock, [&] { return refuseApplied_ == refuse; });
}

void LabJackEmulator::refuseReads(int first, int last) {
  std::lock_guard lock(mutex_);
  refusedFirst_ = first;
  refusedLast_ = last;
}

void LabJackEmulator::fireWatchdog() {
  std::lock_guard lock(mutex_);
  const std::uint16_t *regs = map_->tab_registers;
  auto u32 = [regs](int address) {
    return (static_cast<std::uint32_t>(regs[address]) << 16) | regs[address + 1];
  };
  if (u32(kWatchdogRegister + 30) != 0) { // the digital lines
    const std::uint32_t state = u32(kWatchdogRegister + 32);
    const std::uint32_t outputs = u32(kWatchdogRegister + 34);
    for (int line = 0; line < 23; ++line)
      if ((outputs >> line) & 1u)
        map_->tab_registers[kDioRegister + line] = (state >> line) & 1u;
  }
  if (u32(kWatchdogRegister + 40) != 0) { // DAC0
    map_->tab_registers[kDacRegister] = regs[kWatchdogRegister + 42];
    map_->tab_registers[kDacRegister + 1] = regs[kWatchdogRegister + 43];
  }
}

} // namespace tavelor::testing
