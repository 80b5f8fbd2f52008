#include "ui/event_row.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <array>
#include <string_view>

namespace tavelor {
namespace {

struct KindFields {
  std::string_view kind;
  std::array<const char *, 6> fields; // in the order shown; nullptr ends the list early
};

// What tells an event apart at a glance; the rest (the cycle's due and at minutes, the
// method's texts) is in the tooltip and the record file.
constexpr std::array kShown = {
    KindFields{"start", {"program", "version", "card", "address", "folder"}},
    KindFields{"interface", {"when", "address", "ready"}},
    KindFields{"run", {"number", "name", "direction", "mode"}},
    KindFields{"speed", {"source", "index", "value", "mode", "volts", "late_ms"}},
    KindFields{"valve", {"valve", "position", "source", "late_ms"}},
    KindFields{"restart", {"cycle"}},
    KindFields{"stop", {"how", "cycles", "volume_ml"}},
    KindFields{"rotation", {"rotating"}},
    KindFields{"direction", {"direction"}},
    KindFields{"fast", {"dac", "volts"}},
    KindFields{"edit", {"field", "text"}},
    KindFields{"method", {"action", "number", "name"}},
    KindFields{"save", {"path", "error"}},
    KindFields{"gap", {"lost"}},
};

QString valueText(const QJsonValue &value) {
  switch (value.type()) {
  case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  case QJsonValue::Double:
    return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
  case QJsonValue::String: return value.toString();
  case QJsonValue::Array:
    return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
  case QJsonValue::Object:
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
  default: return QStringLiteral("-"); // null
  }
}

QString fieldText(const QString &key, const QJsonValue &value) {
  return key + QLatin1Char(' ') + valueText(value);
}

} // namespace

EventRow eventRow(std::string_view line) {
  EventRow row;
  row.line = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())));
  const QJsonObject object = document.object();
  const QJsonValue kind = object.value(QLatin1String("event"));
  if (!document.isObject() || !kind.isString()) {
    row.event = row.line;
    return row;
  }
  row.event = kind.toString();
  const QDateTime stamp =
      QDateTime::fromString(object.value(QLatin1String("t")).toString(), Qt::ISODateWithMs);
  if (stamp.isValid())
    row.time = stamp.toLocalTime().toString(QStringLiteral("HH:mm:ss"));

  QStringList parts;
  const std::string kindText = row.event.toStdString();
  const auto known = std::find_if(kShown.begin(), kShown.end(),
                                  [&](const KindFields &k) { return k.kind == kindText; });
  if (known != kShown.end()) {
    for (const char *field : known->fields) {
      if (field == nullptr)
        break;
      const QString key = QString::fromLatin1(field);
      if (const auto found = object.constFind(key); found != object.constEnd())
        parts << fieldText(key, *found);
    }
  } else {
    // An event this table does not know: every field but the stamp.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
      if (it.key() != QLatin1String("t") && it.key() != QLatin1String("ms") &&
          it.key() != QLatin1String("event"))
        parts << fieldText(it.key(), *it);
  }
  row.details = parts.join(QStringLiteral(", "));
  return row;
}

} // namespace tavelor
