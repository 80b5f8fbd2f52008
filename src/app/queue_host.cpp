#include "app/queue_host.h"

#include <cstdio>

#include "cycle/controller.h"
#include "station/station.h"

namespace tavelor {

QueueHost::QueueHost(Controller &controller, Station &station, const char *program, bool keepsFile,
                     const WallClock &clock, std::function<bool()> held)
    : station_(station), program_(program) {
  const std::string &folder = controller.startupDirectory();
  load_ = loadQueueFile(folder);
  if (keepsFile) {
    removeLeftoverSaves(folder, kQueueFileName);
    saver_.emplace(folder, load_.damaged);
  }
  RunQueue::Hooks hooks;
  hooks.record = [&station](RecordEvent event) { station.record().record(std::move(event)); };
  hooks.notice = [this](const std::string &text) { line(text); };
  hooks.changed = [this] { changed(); };
  hooks.held = std::move(held);
  queue_ = std::make_unique<RunQueue>(controller, clock, std::move(hooks));
  timer_.setInterval(kCheckMs);
  QObject::connect(&timer_, &QTimer::timeout, [this] { queue_->check(); });
}

void QueueHost::restore() {
  if (!load_.problem.empty())
    line(load_.problem);
  queue_->restore(std::move(load_.contents));
  timer_.start();
}

QueueHost::~QueueHost() { saveNow(); }

void QueueHost::changed() {
  // Saved from the event loop, not inside the tick or the request that changed it; changes
  // that come together are one save.
  if (saver_ && !savePending_) {
    savePending_ = true;
    QTimer::singleShot(0, &timer_, [this] { saveNow(); });
  }
  for (const auto &listener : listeners_)
    listener();
}

void QueueHost::saveNow() {
  if (!savePending_)
    return;
  savePending_ = false;
  if (const std::optional<ConfigResult> failed = saver_->save(queue_->contents()))
    line("cannot save " + failed->path + ": " + failed->reason);
}

// One line on the error stream and in the station window.
void QueueHost::line(const std::string &text) {
  std::fprintf(stderr, "%s: %s\n", program_, text.c_str());
  station_.noteLine(text);
}

} // namespace tavelor
