#pragma once
// The register map of a Modbus device as a JSON file (docs/modbus-map.schema.json): read and
// checked whole, every refusal naming the file, the field and the reason.  Unknown fields are
// refused too: a mistyped field would otherwise leave a line or a range at its default.
#include <optional>
#include <string>

#include "card/register_map.h"

namespace tavelor {

struct MapReading {
  std::optional<ModbusMap> map; // nullopt: refused, `error` says why
  std::string error;            // "FILE: FIELD: reason"
};

MapReading readModbusMap(const std::string &path);
// `text` as the file `path` holds it.
MapReading parseModbusMap(const std::string &text, const std::string &path);

} // namespace tavelor
