/*
 * Adds up a record's events into totals and prints them. RecordSummary::take needs the events in
 * their order, because openRun_ and lastTime_ carry over from one to the next: a run or start
 * event that finds a run open notes it as unstopped, and a gap is dated by the event before it.
 * printSummary only reads the result. RecordRuns keeps one summary for each run as well.
 */
#include "record_summary.h"

#include <cstdio>
#include <ostream>
#include <string>

#include "model/message_text.h"
#include "model/run_names.h"

namespace tavelor {
namespace {

using F = RecordField;

std::string key(RecordField field) { return std::string(recordFieldName(field)); }

std::optional<double> numberOf(const nlohmann::json &event, RecordField field) {
  const auto it = event.find(key(field));
  if (it == event.end() || !it->is_number())
    return std::nullopt;
  return it->get<double>();
}

std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

} // namespace

void RecordSummary::take(const nlohmann::json &event, long long line) {
  ++events;
  const std::optional<EventKind> kind =
      eventKindNamed(event[key(F::kEvent)].get_ref<const std::string &>());
  const std::string &t = event[key(F::kT)].get_ref<const std::string &>();
  if (kind == EventKind::kRun) {
    ++runs;
    if (openRun_)
      unstopped_.push_back(*openRun_);
    // Holds the start time until a stop or a new start clears it; a further run replaces it after
    // noting the old one.
    openRun_ = t;
  } else if (kind == EventKind::kStart) {
    // A program that started again did not end its run.
    if (openRun_)
      unstopped_.push_back(*openRun_);
    openRun_.reset();
  } else if (kind == EventKind::kSpeed) {
    ++speedChanges;
  } else if (kind == EventKind::kValve) {
    const std::optional<double> valve = numberOf(event, F::kValve);
    if (valve && (*valve == 1 || *valve == 2)) {
      const int v = static_cast<int>(*valve) - 1;
      // Counts every step, by hand or not; manualValveSteps counts a part of these, which
      // printSummary relies on when it subtracts.
      ++valveSteps[v];
      const auto source = event.find(key(F::kSource));
      if (source != event.end() && *source == "manual")
        ++manualValveSteps[v];
    }
  } else if (kind == EventKind::kStop) {
    // Cycles and run volume are added only here, so a run without a stop adds nothing to either.
    volumeMl += numberOf(event, F::kVolumeMl).value_or(0);
    cyclesCompleted += event.value(key(F::kCycles), 0ULL);
    openRun_.reset();
  } else if (kind == EventKind::kGap) {
    const unsigned long long n = event.value(key(F::kLost), 0ULL);
    // The builtin stores the wrapped sum and reports the overflow; the count is then held at the
    // largest value instead of starting again near 0.
    if (__builtin_add_overflow(lost, n, &lost))
      lost = ~0ULL;
    // lastTime_ is still the time of the event before this one, or empty if the gap comes first.
    gaps.push_back({n, lastTime_, line});
  }
  // Pumped outside a run: told where the turning by hand ended or Run took it over.
  handVolumeMl += numberOf(event, F::kHandMl).value_or(0);
  // Must stay after the gap branch, or a gap would name its own time.
  lastTime_ = t;
  if (const std::optional<double> late = numberOf(event, F::kLateMs)) {
    // Latenesses of 12, 30 and 5 leave 5 as the latest and 30 as the largest.
    latestLateMs = late;
    if (!largestLateMs || *late > *largestLateMs)
      largestLateMs = late;
  }
}

std::vector<std::string> RecordSummary::runsWithoutStop() const {
  // Works on a copy, so it can be asked before the last event; a run still open counts as
  // unstopped.
  std::vector<std::string> runs = unstopped_;
  if (openRun_)
    runs.push_back(*openRun_);
  return runs;
}

void printSummary(std::ostream &out, const RecordSummary &s, long long refused) {
  out << "events: " << s.events << '\n';
  out << "damaged lines: " << refused << '\n';
  out << "runs: " << s.runs << '\n';
  out << "cycles completed: " << s.cyclesCompleted << '\n';
  // With 12 steps, 2 of them manual, the line says 10 by the cycle and 2 by hand.
  for (int v = 0; v < 2; ++v)
    out << "valve " << v + 1 << " steps: " << s.valveSteps[v] << " ("
        << s.valveSteps[v] - s.manualValveSteps[v] << " by the cycle, " << s.manualValveSteps[v]
        << " by hand)\n";
  out << "speed changes: " << s.speedChanges << '\n';
  const auto late = [](const std::optional<double> &ms) {
    return ms ? fixed(*ms, 1) + " ms" : std::string("none");
  };
  out << "latest lateness: " << late(s.latestLateMs) << '\n';
  out << "largest lateness: " << late(s.largestLateMs) << '\n';
  // The total includes the volume by hand: 10.5 in runs and 0.25 by hand print as 10.750 and
  // 0.250.
  out << "volume: " << fixed(s.volumeMl + s.handVolumeMl, 3) << " ml\n";
  out << "volume by hand: " << fixed(s.handVolumeMl, 3) << " ml\n";
  out << "events lost: " << s.lost << '\n';
  for (const RecordSummary::Gap &gap : s.gaps)
    out << "incomplete: " << gap.lost << " events lost "
        << (gap.after.empty() ? std::string("before the first event")
                              : "after " + messageText(gap.after))
        << " (line " << gap.line << ")\n";
  for (const std::string &t : s.runsWithoutStop())
    out << "incomplete: the run started at " << messageText(t)
        << " has no stop; its cycles are not counted\n";
}

} // namespace tavelor
