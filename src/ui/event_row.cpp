#include "ui/event_row.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace tavelor {
namespace {

using F = RecordField;

struct KindFields {
  EventKind kind;
  std::array<F, 6> fields; // in the order shown; the first kT ends the list early
};

// What tells an event apart at a glance; the rest (the cycle's due and at minutes, the
// method's texts) is in the tooltip and the record file.  Other kinds show all their fields.
constexpr std::array kShown = {
    KindFields{EventKind::kStart, {F::kProgram, F::kVersion, F::kCard, F::kAddress, F::kFolder}},
    KindFields{EventKind::kInterface, {F::kWhen, F::kAddress, F::kReady}},
    KindFields{EventKind::kRun, {F::kNumber, F::kName, F::kDirection, F::kMode}},
    KindFields{EventKind::kSpeed,
               {F::kSource, F::kIndex, F::kValue, F::kMode, F::kVolts, F::kLateMs}},
    KindFields{EventKind::kValve, {F::kValve, F::kPosition, F::kSource, F::kLateMs}},
    KindFields{EventKind::kRestart, {F::kCycle}},
    KindFields{EventKind::kStop, {F::kHow, F::kCycles, F::kVolumeMl}},
    KindFields{EventKind::kRotation, {F::kRotating}},
    KindFields{EventKind::kDirection, {F::kDirection}},
    KindFields{EventKind::kFast, {F::kDac, F::kVolts}},
    KindFields{EventKind::kEdit, {F::kField, F::kText}},
    KindFields{EventKind::kMethod, {F::kAction, F::kNumber, F::kName}},
    KindFields{EventKind::kSave, {F::kPath, F::kError}},
    KindFields{EventKind::kGap, {F::kLost}},
    // The record's chain: the seal's place; its signature is for the reader, not the eye.
    KindFields{EventKind::kSeal, {F::kLine}},
};

QString utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString fieldText(const RecordValue &value) {
  // A number that is not finite is written as null.
  const bool none = value.type == ValueType::kNumber && value.text == "null";
  return utf8(recordFieldName(value.key)) + QLatin1Char(' ') +
         (none ? QStringLiteral("-") : utf8(value.text));
}

// The time of day in the local zone, "18:31:22".  localtime_r keeps the zone the program has
// loaded, where a local conversion of QDateTime (and localtime, mktime) looks at
// /etc/localtime again every time; its rules still tell summer time from winter time for
// every instant.
QString localTimeOfDay(std::chrono::system_clock::time_point at) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(at));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr)
    return QString(); // beyond what the zone can tell, as an invalid time shows
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return QString::fromLatin1(text);
}

} // namespace

EventRow eventRow(const RecordedEvent &recorded) {
  const RecordEvent &event = recorded.event;
  EventRow row;
  row.line = utf8(recorded.line);
  row.event = utf8(event.kindName());
  row.time = localTimeOfDay(recorded.stamp.wall);

  QStringList parts;
  const auto known = std::find_if(kShown.begin(), kShown.end(),
                                  [&](const KindFields &k) { return k.kind == event.kind(); });
  if (known != kShown.end()) {
    for (const F field : known->fields) {
      if (field == F::kT)
        break;
      if (const RecordValue *value = event.find(field))
        parts << fieldText(*value);
    }
  } else {
    for (const RecordValue &value : event.values())
      parts << fieldText(value);
  }
  row.details = parts.join(QStringLiteral(", "));
  return row;
}

} // namespace tavelor
