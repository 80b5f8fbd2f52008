#include "card/labjack_port_io.h"

#include <future>
#include <utility>
#include <vector>

#include "card/labjack_watchdog.h"
#include "card/modbus_link.h"

namespace tavelor {

using namespace std::chrono;
using Clock = steady_clock;

namespace {

constexpr std::uint8_t kValveBits = 0x0C;
constexpr std::uint8_t kNoAnswer = 0xFF;

} // namespace

struct LabJackPortIo::Item {
  enum Kind { kDac, kLines, kProbe } kind;
  std::uint16_t value = 0;
  Clock::time_point queued = Clock::now();
  std::function<void(std::uint8_t)> reply; // kProbe: called once, without the lock
};

// Everything the worker thread alone touches: the connection and what the device holds.
class LabJackPortIo::Worker {
public:
  Worker(LabJackPortIo &io, std::optional<labjack::Lines> lines, Listener listener,
         LabJackTiming timing)
      : io_(io), chosenLines_(lines), listener_(std::move(listener)), timing_(std::move(timing)) {
    link_.setSilenceLimit(seconds(labjack::kWatchdogTimeoutS), timing_.now);
  }

  void run();

private:
  bool connect();
  bool identify(int *model, std::string *why);
  bool forceSafe(int model);
  bool sendWanted();
  bool execute(Item &item);
  bool writeDac(std::uint16_t count);
  bool writeLines(std::uint8_t to);
  bool readTest();
  bool send(const std::vector<labjack::RegisterWrite> &writes);
  bool prepareT4Lines();
  bool settleWatchdog();
  bool readWatchdog(labjack::WatchdogBlock &block);
  void lose();
  void waitForAttempt(std::unique_lock<std::mutex> &lock, Clock::time_point next);
  void answerProbes(std::unique_lock<std::mutex> &lock);
  void report(LinkChange change, const std::string &text);
  std::string where() const { return "the LabJack at " + io_.endpoint_.text(); }

  LabJackPortIo &io_;
  const std::optional<labjack::Lines> chosenLines_;
  const Listener listener_;
  const LabJackTiming timing_;
  ModbusLink link_;
  labjack::Lines lines_;
  std::uint16_t deviceDac_ = 0;
  std::uint8_t deviceLines_ = 0;
  Clock::time_point raiseSeen_;
  Clock::time_point lastTest_;
  milliseconds backoff_{0};
  bool downReported_ = false;
};

LabJackPortIo::LabJackPortIo(LabJackEndpoint endpoint, std::optional<labjack::Lines> lines,
                             Listener listener, LabJackTiming timing)
    : endpoint_(std::move(endpoint)), probeWait_(timing.probeWait),
      worker_(std::make_unique<Worker>(*this, lines, std::move(listener), std::move(timing))) {
  thread_ = std::thread([this] { worker_->run(); });
}

LabJackPortIo::~LabJackPortIo() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void LabJackPortIo::outWord(std::uint16_t, std::uint16_t value) { queueOutput(true, value); }

void LabJackPortIo::outByte(std::uint16_t port, std::uint8_t value) {
  {
    std::lock_guard lock(mutex_);
    controlPort_ = port;
  }
  queueOutput(false, value & 0x0F);
}

void LabJackPortIo::queueOutput(bool dac, std::uint16_t value) {
  {
    std::lock_guard lock(mutex_);
    if (dac) {
      if (wantedDac_ == value)
        return;
      wantedDac_ = value;
    } else {
      if (wantedLines_ == value)
        return;
      wantedLines_ = static_cast<std::uint8_t>(value);
    }
    // While the link is down only the wanted outputs count: a reconnect sends them.
    if (!up_)
      return;
    auto item = std::make_shared<Item>();
    item->kind = dac ? Item::kDac : Item::kLines;
    item->value = value;
    queue_.push_back(std::move(item));
  }
  wake_.notify_all();
}

std::uint8_t LabJackPortIo::inByte(std::uint16_t port) {
  if (const std::optional<std::uint8_t> lines = controlPortAnswer(port))
    return *lines;
  auto answer = std::make_shared<std::promise<std::uint8_t>>();
  std::future<std::uint8_t> future = answer->get_future();
  queueProbe([answer](std::uint8_t byte) { answer->set_value(byte); });
  if (future.wait_for(probeWait_) != std::future_status::ready)
    return kNoAnswer;
  return future.get();
}

void LabJackPortIo::inByteLater(std::uint16_t port, std::function<void(std::uint8_t)> answer) {
  if (const std::optional<std::uint8_t> lines = controlPortAnswer(port)) {
    answer(*lines);
    return;
  }
  queueProbe(std::move(answer));
}

std::optional<std::uint8_t> LabJackPortIo::controlPortAnswer(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  // The pulse itself is timed by the worker.
  if (controlPort_ && port == *controlPort_)
    return wantedLines_;
  return std::nullopt;
}

void LabJackPortIo::queueProbe(std::function<void(std::uint8_t)> reply) {
  {
    std::lock_guard lock(mutex_);
    auto item = std::make_shared<Item>();
    item->kind = Item::kProbe;
    item->reply = std::move(reply);
    queue_.push_back(std::move(item));
    probeWaiting_ = true;
  }
  wake_.notify_all();
}

bool LabJackPortIo::linkUp() const {
  std::lock_guard lock(mutex_);
  return up_;
}

bool LabJackPortIo::waitSettled(milliseconds limit) {
  std::unique_lock lock(mutex_);
  return settled_.wait_for(lock, limit, [this] { return up_ && queue_.empty() && !busy_; });
}

void LabJackPortIo::Worker::run() {
  std::unique_lock lock(io_.mutex_);
  Clock::time_point nextAttempt = Clock::now();
  Clock::time_point drainUntil = Clock::time_point::max();
  while (true) {
    if (!io_.up_) {
      if (io_.stop_)
        break;
      waitForAttempt(lock, nextAttempt);
      if (io_.stop_)
        break;
      lock.unlock();
      const bool connected = connect();
      lock.lock();
      if (!connected) {
        answerProbes(lock);
        backoff_ = backoff_ == milliseconds(0) ? timing_.firstBackoff
                                               : std::min(backoff_ * 2, timing_.lastBackoff);
        nextAttempt = Clock::now() + backoff_;
      } else {
        backoff_ = milliseconds(0);
      }
      io_.settled_.notify_all();
      continue;
    }
    if (io_.stop_ && drainUntil == Clock::time_point::max())
      drainUntil = Clock::now() + timing_.drainOnClose;
    if (io_.stop_ && (io_.queue_.empty() || Clock::now() >= drainUntil))
      break;
    const Clock::time_point keepAliveDue = lastTest_ + timing_.keepAlive;
    if (io_.queue_.empty() && !io_.stop_)
      io_.wake_.wait_until(lock, keepAliveDue, [this] { return !io_.queue_.empty() || io_.stop_; });
    // The keep-alive read goes first when it is due, so a busy queue still feeds the watchdog.
    std::shared_ptr<Item> item;
    if (Clock::now() < keepAliveDue) {
      if (io_.queue_.empty())
        continue;
      item = io_.queue_.front();
      io_.queue_.pop_front();
    }
    io_.busy_ = true;
    lock.unlock();
    const bool ok = item ? execute(*item) : readTest();
    lock.lock();
    io_.busy_ = false;
    if (!ok) {
      lock.unlock();
      lose();
      lock.lock();
      answerProbes(lock);
      nextAttempt = Clock::now() + timing_.firstBackoff;
      backoff_ = timing_.firstBackoff;
    }
    io_.settled_.notify_all();
  }
  lock.unlock();
  link_.close();
}

void LabJackPortIo::Worker::waitForAttempt(std::unique_lock<std::mutex> &lock,
                                           Clock::time_point next) {
  io_.wake_.wait_until(lock, next, [this] { return io_.stop_ || io_.probeWaiting_; });
  io_.probeWaiting_ = false;
}

void LabJackPortIo::Worker::answerProbes(std::unique_lock<std::mutex> &lock) {
  std::deque<std::shared_ptr<Item>> dropped;
  dropped.swap(io_.queue_);
  io_.probeWaiting_ = false;
  // The answers run whatever their askers do with them: not under the lock.
  lock.unlock();
  for (const auto &item : dropped)
    if (item->kind == Item::kProbe)
      item->reply(kNoAnswer);
  lock.lock();
}

bool LabJackPortIo::Worker::connect() {
  int model = 0;
  bool ok = link_.connect(io_.endpoint_.host, io_.endpoint_.port, timing_.reply);
  std::string why = link_.error();
  if (ok) {
    ok = identify(&model, &why);
    if (ok) {
      lines_ = chosenLines_.value_or(labjack::defaultLines(model));
      // The safe state first, before anything the program sent.
      ok = forceSafe(model) && settleWatchdog() && sendWanted();
      if (!ok)
        why = link_.error();
    }
  }
  if (!ok) {
    if (!downReported_)
      report(LinkChange::kUnreachable,
             "cannot connect to " + where() + ": " + why + "; trying again");
    downReported_ = true;
    link_.close();
    return false;
  }
  lastTest_ = Clock::now();
  downReported_ = false;
  report(LinkChange::kUp,
         "connected to the LabJack T" + std::to_string(model) + " at " + io_.endpoint_.text());
  return true;
}

bool LabJackPortIo::Worker::identify(int *model, std::string *why) {
  std::uint16_t test[2] = {};
  std::uint16_t product[2] = {};
  if (!link_.read(labjack::kTest, 2, test) || !link_.read(labjack::kProductId, 2, product)) {
    *why = link_.error();
    return false;
  }
  const labjack::Words productWords{product[0], product[1]};
  // Not ours to write: whatever else listens there keeps its registers.
  if (labjack::probeAnswer({test[0], test[1]}, productWords) != 0x1C) {
    *why = "the device there is not a LabJack T7 or T4";
    return false;
  }
  *model = labjack::productModel(productWords);
  return true;
}

bool LabJackPortIo::Worker::forceSafe(int model) {
  if (!link_.write(labjack::dacWrite(0)))
    return false;
  deviceDac_ = 0;
  if (model == 4 && !prepareT4Lines())
    return false;
  if (!send(labjack::linesLow(lines_)))
    return false;
  deviceLines_ = 0;
  return true;
}

bool LabJackPortIo::Worker::sendWanted() {
  // Until the link counts as up, the program's writes only change the wanted outputs: send
  // them until they stand still, then take the link up in the same breath.
  std::unique_lock lock(io_.mutex_);
  while (true) {
    const std::uint16_t dac = io_.wantedDac_;
    // Without a pulse a loss may have cut.
    const auto lines = static_cast<std::uint8_t>(io_.wantedLines_ & ~kValveBits);
    if (dac == deviceDac_ && lines == deviceLines_) {
      io_.up_ = true;
      return true;
    }
    lock.unlock();
    const bool ok = writeDac(dac) && writeLines(lines);
    lock.lock();
    if (!ok)
      return false;
  }
}

bool LabJackPortIo::Worker::execute(Item &item) {
  if (item.kind != Item::kProbe && Clock::now() - item.queued > timing_.backlog)
    return link_.fail("the device fell more than " +
                      std::to_string(duration_cast<milliseconds>(timing_.backlog).count()) +
                      " ms behind");
  switch (item.kind) {
  case Item::kDac:
    return writeDac(item.value);
  case Item::kLines:
    return writeLines(static_cast<std::uint8_t>(item.value));
  case Item::kProbe: {
    std::uint16_t test[2] = {};
    std::uint16_t product[2] = {};
    const bool ok =
        link_.read(labjack::kTest, 2, test) && link_.read(labjack::kProductId, 2, product);
    if (ok)
      lastTest_ = Clock::now();
    item.reply(ok ? labjack::probeAnswer({test[0], test[1]}, {product[0], product[1]}) : kNoAnswer);
    return ok;
  }
  }
  return false;
}

bool LabJackPortIo::Worker::writeDac(std::uint16_t count) {
  if (count == deviceDac_)
    return true;
  if (!link_.write(labjack::dacWrite(count)))
    return false;
  deviceDac_ = count;
  return true;
}

bool LabJackPortIo::Worker::writeLines(std::uint8_t to) {
  const std::uint8_t from = deviceLines_;
  if (to == from)
    return true;
  // A valve line falls no sooner than 1 ms after the device confirmed its rise.
  if ((from & kValveBits & ~to) != 0)
    std::this_thread::sleep_until(raiseSeen_ + timing_.valveHigh);
  if (!send(labjack::lineWrites(from, to, lines_)))
    return false;
  deviceLines_ = to;
  if ((to & kValveBits & ~from) != 0)
    raiseSeen_ = Clock::now();
  return true;
}

bool LabJackPortIo::Worker::readTest() {
  std::uint16_t test[2] = {};
  if (!link_.read(labjack::kTest, 2, test))
    return false;
  lastTest_ = Clock::now();
  return true;
}

bool LabJackPortIo::Worker::send(const std::vector<labjack::RegisterWrite> &writes) {
  for (const labjack::RegisterWrite &write : writes)
    if (!link_.write(write))
      return false;
  return true;
}

bool LabJackPortIo::Worker::prepareT4Lines() {
  std::uint16_t words[2] = {};
  if (!link_.read(labjack::kDioAnalogEnable, 2, words))
    return false;
  const std::uint32_t analog = labjack::wordsUint32({words[0], words[1]});
  if ((analog & lines_.mask()) == 0)
    return true;
  const labjack::Words digital = labjack::uint32Words(analog & ~lines_.mask());
  return link_.write({labjack::kDioAnalogEnable, {digital[0], digital[1]}});
}

bool LabJackPortIo::Worker::settleWatchdog() {
  labjack::WatchdogBlock block{};
  if (!readWatchdog(block))
    return false;
  const std::vector<labjack::RegisterWrite> writes = labjack::watchdogWrites(block, lines_);
  if (writes.empty())
    return true;
  if (!send(writes))
    return false;
  report(LinkChange::kNote, where() + ": watchdog set to 0 V and the lines low after " +
                                std::to_string(labjack::kWatchdogTimeoutS) +
                                " s without the program");
  return true;
}

bool LabJackPortIo::Worker::readWatchdog(labjack::WatchdogBlock &block) {
  if (link_.read(labjack::kWatchdogFirst, labjack::kWatchdogWords, block.data()))
    return true;
  if (!link_.refused())
    return false;
  // Not every address in the block is documented, and a device may refuse the whole block for
  // one of them: then the settings the card needs, one at a time.  The rest stay 0 unread.
  for (const int offset : labjack::watchdog::kSettings) {
    const int address = labjack::kWatchdogFirst + offset;
    if (!link_.read(address, 2, block.data() + offset))
      return link_.refused() ? link_.fail("the device refuses its watchdog setting at " +
                                          std::to_string(address) + ": " + link_.error())
                             : false;
  }
  return true;
}

void LabJackPortIo::Worker::lose() {
  const std::string why = link_.error();
  link_.close();
  {
    std::lock_guard lock(io_.mutex_);
    io_.up_ = false;
  }
  downReported_ = true;
  report(LinkChange::kLost, "lost the connection to " + where() + ": " + why);
}

void LabJackPortIo::Worker::report(LinkChange change, const std::string &text) {
  if (listener_)
    listener_({change, "tavelor: " + text});
}

} // namespace tavelor
