#include "ui/event_row.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <array>
#include <chrono>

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

} // namespace

EventRow eventRow(const RecordedEvent &recorded) {
  const RecordEvent &event = recorded.event;
  EventRow row;
  row.line = utf8(recorded.line);
  row.event = utf8(event.kindName());
  const auto ms =
      std::chrono::floor<std::chrono::milliseconds>(recorded.stamp.wall.time_since_epoch());
  row.time =
      QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime().toString(QStringLiteral("HH:mm:ss"));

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
