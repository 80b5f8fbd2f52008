#include "app/headless_run.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/journal_stream.h"
#include "app/station_wiring.h"
#include "cycle/controller.h"
#include "model/latin1_text.h"
#include "runtime/cycle_heartbeat.h"
#include "runtime/headless_view.h"
#include "runtime/service_notifier.h"
#include "station/station.h"

namespace tavelor {

namespace {

// What a box would have told the operator: one line on stderr, then the record's notice and
// the status's entry once the station exists.
class NoticeTeller {
public:
  explicit NoticeTeller(const char *program)
      : program_(program), journal_(streamIsJournal(STDERR_FILENO, std::getenv("JOURNAL_STREAM"))) {
  }

  void tell(MessageKind kind, std::string_view text) {
    const bool error = kind == MessageKind::kCritical;
    const std::string line =
        journalLine(error ? JournalPriority::kError : JournalPriority::kWarning,
                    std::string(program_) + ": " + latin1ToUtf8(text), journal_);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (station_)
      station_->noteNotice(error ? "error" : "warning", text);
  }
  void setStation(Station *station) { station_ = station; }

private:
  const char *program_;
  bool journal_;
  Station *station_ = nullptr;
};

} // namespace

int runHeadless(QCoreApplication &app, AppParts parts) {
  Controller controller({parts.card, parts.clock, captureStartupDirectory()});
  controller.setProber(parts.prober);
  CycleHeartbeat heartbeat(controller, parts.timerPeriodMs);
  if (parts.afterTick)
    QObject::connect(&heartbeat, &CycleHeartbeat::ticked, &app, parts.afterTick);
  NoticeTeller notices(parts.program);
  HeadlessView view(
      [&notices](MessageKind kind, std::string_view text) { notices.tell(kind, text); });
  controller.setView(&view);
  const LoadOutcome loaded = controller.loadConfiguration();
  if (!loaded.result.ok()) {
    // The window's report and its box's text, then the end with the error number.
    std::fprintf(stderr, "%s: cannot read %s: %s\n", parts.program, loaded.result.path.c_str(),
                 loaded.result.reason.c_str());
    notices.tell(MessageKind::kCritical, runtimeErrorText(loaded.result.error, kLoadErrorSite));
    controller.setView(nullptr);
    return loaded.result.error;
  }
  if (parts.beforeCardAccess && !parts.beforeCardAccess(parts.card.portAddress())) {
    controller.setView(nullptr);
    return 1;
  }
  // No dialog of its own is ever open: no request waits for one.
  StationWiring wiring(controller, parts, loaded, [] { return false; });
  notices.setStation(&wiring.station());
  ServiceNotifier service(controller);
  controller.setUp();
  service.ready();
  app.exec();
  service.stopping();
  wiring.finish();
  notices.setStation(nullptr);
  controller.setView(nullptr);
  return 0;
}

} // namespace tavelor
