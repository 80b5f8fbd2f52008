/*
 * Turns the card's port accesses into work for one thread that owns the Modbus connection. Port
 * writes update the wanted outputs and, while the link is up, queue an item; reads of the control
 * port are answered from the wanted lines, other reads become queued probes. The worker connects,
 * brings the device to the wanted outputs, then runs the queue in order with keep-alive reads in
 * between. After a failure it drops the queue and reconnects with growing pauses. The mutex guards
 * the state shared with callers and is released during device traffic and callbacks.
 */
#include "card/modbus_card_io.h"

#include <future>
#include <utility>
#include <vector>

#include "card/modbus_link.h"

namespace tavelor {

using namespace std::chrono;
using Clock = steady_clock;

namespace {

constexpr std::uint8_t kValveBits = 0x0C;
constexpr std::uint8_t kNoAnswer = 0xFF;

} // namespace

struct ModbusCardIo::Item {
  enum Kind { kDac, kLines, kProbe } kind;
  std::uint16_t value = 0;
  // Start of the item's wait, which execute() holds against the backlog limit.
  Clock::time_point queued = Clock::now();
  std::function<void(std::uint8_t)> reply; // kProbe: called once, without the lock
};

// Everything the worker thread alone touches: the connection and what the device holds.
class ModbusCardIo::Worker {
public:
  Worker(ModbusCardIo &io, std::unique_ptr<ModbusDevice> device, Listener listener,
         CardTiming timing)
      : io_(io), device_(std::move(device)), listener_(std::move(listener)),
        timing_(std::move(timing)) {
    link_.setSilenceLimit(device_->silenceLimit(), timing_.now);
  }

  void run();

private:
  bool connect();
  bool sendWanted();
  bool execute(Item &item);
  bool writeDac(std::uint16_t count);
  bool writeLines(std::uint8_t to);
  bool keepAlive();
  void lose();
  void waitForAttempt(std::unique_lock<std::mutex> &lock, Clock::time_point next);
  void answerProbes(std::unique_lock<std::mutex> &lock);
  void report(LinkChange change, const std::string &text);

  ModbusCardIo &io_;
  const std::unique_ptr<ModbusDevice> device_;
  const Listener listener_;
  const CardTiming timing_;
  ModbusLink link_;
  // The last outputs the device confirmed, or zero after a fresh start; writes that match them are
  // skipped.
  std::uint16_t deviceDac_ = 0;
  std::uint8_t deviceLines_ = 0;
  // When the latest valve rise was confirmed; the valve's fall is timed from here.
  Clock::time_point raiseSeen_;
  Clock::time_point lastTest_;
  milliseconds backoff_{0};
  // Limits an outage to one message: set by the first failed connect or by a loss, cleared once
  // connected.
  bool downReported_ = false;
};

ModbusCardIo::ModbusCardIo(std::unique_ptr<ModbusDevice> device, Listener listener,
                           CardTiming timing)
    : probeWait_(timing.probeWait),
      worker_(std::make_unique<Worker>(*this, std::move(device), std::move(listener),
                                       std::move(timing))) {
  // Started last, since the thread uses worker_ at once.
  thread_ = std::thread([this] { worker_->run(); });
}

// The join waits while the worker finishes the queue, for which it has drainOnClose; a request
// already under way can add to that.
ModbusCardIo::~ModbusCardIo() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ModbusCardIo::outWord(std::uint16_t, std::uint16_t value) { queueOutput(true, value); }

void ModbusCardIo::outByte(std::uint16_t port, std::uint8_t value) {
  {
    std::lock_guard lock(mutex_);
    controlPort_ = port;
  }
  queueOutput(false, value & 0x0F);
}

// Repeats of the wanted value are dropped, but each change gets its own item: lines going 0x00,
// 0x04, 0x00 reach the device as a rise and a fall instead of cancelling out.
void ModbusCardIo::queueOutput(bool dac, std::uint16_t value) {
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

std::uint8_t ModbusCardIo::inByte(std::uint16_t port) {
  if (const std::optional<std::uint8_t> lines = controlPortAnswer(port))
    return *lines;
  // Shared with the queued reply, because the worker may answer after this call has timed out and
  // returned.
  auto answer = std::make_shared<std::promise<std::uint8_t>>();
  std::future<std::uint8_t> future = answer->get_future();
  queueProbe([answer](std::uint8_t byte) { answer->set_value(byte); });
  if (future.wait_for(probeWait_) != std::future_status::ready)
    return kNoAnswer;
  return future.get();
}

// The answer runs on the caller's thread for the control port, otherwise later on the worker's
// thread.
void ModbusCardIo::inByteLater(std::uint16_t port, std::function<void(std::uint8_t)> answer) {
  if (const std::optional<std::uint8_t> lines = controlPortAnswer(port)) {
    answer(*lines);
    return;
  }
  queueProbe(std::move(answer));
}

std::optional<std::uint8_t> ModbusCardIo::controlPortAnswer(std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  // The pulse itself is timed by the worker.
  if (controlPort_ && port == *controlPort_)
    return wantedLines_;
  return std::nullopt;
}

void ModbusCardIo::queueProbe(std::function<void(std::uint8_t)> reply) {
  {
    std::lock_guard lock(mutex_);
    auto item = std::make_shared<Item>();
    item->kind = Item::kProbe;
    item->reply = std::move(reply);
    queue_.push_back(std::move(item));
    // Cuts a pause between connection attempts short, so the asker need not sit out the backoff.
    probeWaiting_ = true;
  }
  wake_.notify_all();
}

bool ModbusCardIo::linkUp() const {
  std::lock_guard lock(mutex_);
  return up_;
}

bool ModbusCardIo::waitSettled(milliseconds limit) {
  std::unique_lock lock(mutex_);
  // An item being carried out has already left the queue, so busy_ has to be checked as well.
  return settled_.wait_for(lock, limit, [this] { return up_ && queue_.empty() && !busy_; });
}

// Entered and left without the lock, which is held between steps and released around connecting,
// device requests and lose().
void ModbusCardIo::Worker::run() {
  std::unique_lock lock(io_.mutex_);
  Clock::time_point nextAttempt = Clock::now();
  // The maximum means that no drain has begun; the first pass that sees stop_ fixes the deadline
  // once.
  Clock::time_point drainUntil = Clock::time_point::max();
  while (true) {
    if (!io_.up_) {
      // Stopping while the link is down ends the loop without another attempt, so waiting outputs
      // are not sent.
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
        // Doubles up to the limit: a first pause of 1 s and a last of 5 s would give 1, 2, 4, 5, 5
        // s.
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
      // Woken early with nothing to do, as when stopping; the top of the loop decides again.
      if (io_.queue_.empty())
        continue;
      item = io_.queue_.front();
      io_.queue_.pop_front();
    }
    io_.busy_ = true;
    lock.unlock();
    // No item means the keep-alive is due; the queue stays as it is for the next pass.
    const bool ok = item ? execute(*item) : keepAlive();
    lock.lock();
    io_.busy_ = false;
    if (!ok) {
      lock.unlock();
      lose();
      lock.lock();
      answerProbes(lock);
      nextAttempt = Clock::now() + timing_.firstBackoff;
      // If the attempt after this pause fails too, the next pause is already doubled.
      backoff_ = timing_.firstBackoff;
    }
    io_.settled_.notify_all();
  }
  lock.unlock();
  link_.close();
}

void ModbusCardIo::Worker::waitForAttempt(std::unique_lock<std::mutex> &lock,
                                          Clock::time_point next) {
  io_.wake_.wait_until(lock, next, [this] { return io_.stop_ || io_.probeWaiting_; });
  // Cleared here, so one probe shortens one pause.
  io_.probeWaiting_ = false;
}

// Empties the whole queue, answering probes with 0xFF. Queued outputs can go, because the wanted
// values already hold their latest state and are sent on reconnect. The lock is held on entry and
// on return.
void ModbusCardIo::Worker::answerProbes(std::unique_lock<std::mutex> &lock) {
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

bool ModbusCardIo::Worker::connect() {
  bool ok = device_->open(link_, timing_.reply);
  std::string why = link_.error();
  std::string connected;
  if (ok) {
    ok = device_->start(link_, &why, &connected,
                        [this](const std::string &line) { report(LinkChange::kNote, line); });
    if (ok) {
      // A successful start leaves the device with the output and all lines at zero; sendWanted()
      // brings it from there to the wanted state.
      deviceDac_ = 0;
      deviceLines_ = 0;
      ok = sendWanted();
      if (!ok)
        why = link_.error();
    }
  }
  if (!ok) {
    if (!downReported_)
      report(LinkChange::kUnreachable,
             "cannot connect to " + device_->where() + ": " + why + "; trying again");
    downReported_ = true;
    link_.close();
    return false;
  }
  // Start and the writes have just been answered, so the keep-alive interval counts from now.
  lastTest_ = Clock::now();
  downReported_ = false;
  report(LinkChange::kUp, connected);
  return true;
}

bool ModbusCardIo::Worker::sendWanted() {
  // Until the link counts as up, the program's writes only change the wanted outputs: send
  // them until they stand still, then take the link up in the same breath.
  std::unique_lock lock(io_.mutex_);
  while (true) {
    // Both values are copied under the lock, which is released while they are sent; the next round
    // catches whatever changed meanwhile. Wanted lines of 0x05 go out as 0x01, leaving the valve
    // bit out.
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

bool ModbusCardIo::Worker::execute(Item &item) {
  // Failing the link here drops the late items, and the reconnect sends just the latest outputs.
  // Probes are exempt, since they change nothing on the device.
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
    const std::optional<std::uint8_t> answer = device_->probe(link_);
    // An answered probe is a request too, so it puts off the next keep-alive.
    if (answer)
      lastTest_ = Clock::now();
    item.reply(answer.value_or(kNoAnswer));
    return answer.has_value();
  }
  }
  return false;
}

bool ModbusCardIo::Worker::writeDac(std::uint16_t count) {
  if (count == deviceDac_)
    return true;
  if (!device_->writeDac(link_, count))
    return false;
  // Recorded only after success; a failed write leads to a reconnect, which starts again from
  // zero.
  deviceDac_ = count;
  return true;
}

// Going from 0x04 to 0x00 waits out the valve time, while 0x01 to 0x03 goes at once. Both valves
// share one rise time: after 0x04 and then 0x0C, either fall counts from the second rise. The
// sleep holds up this thread alone, as the lock is not held.
bool ModbusCardIo::Worker::writeLines(std::uint8_t to) {
  const std::uint8_t from = deviceLines_;
  if (to == from)
    return true;
  // A valve line falls no sooner than `valveHigh` after the device confirmed its rise.
  if ((from & kValveBits & ~to) != 0)
    std::this_thread::sleep_until(raiseSeen_ + timing_.valveHigh);
  if (!device_->writeLines(link_, from, to))
    return false;
  deviceLines_ = to;
  if ((to & kValveBits & ~from) != 0)
    raiseSeen_ = Clock::now();
  return true;
}

bool ModbusCardIo::Worker::keepAlive() {
  if (!device_->keepAlive(link_))
    return false;
  lastTest_ = Clock::now();
  return true;
}

// Call without the lock: it takes the mutex itself to clear up_, and the listener is then called
// outside it.
void ModbusCardIo::Worker::lose() {
  const std::string why = link_.error();
  link_.close();
  {
    std::lock_guard lock(io_.mutex_);
    io_.up_ = false;
  }
  // The loss is reported just below, so failed reconnects stay silent until the link has been up
  // again.
  downReported_ = true;
  report(LinkChange::kLost, "lost the connection to " + device_->where() + ": " + why);
}

// The listener runs on the worker's thread, so a slow one delays the device's requests and
// keep-alive.
void ModbusCardIo::Worker::report(LinkChange change, const std::string &text) {
  if (listener_)
    listener_({change, "tavelor: " + text});
}

} // namespace tavelor
