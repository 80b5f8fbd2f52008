#!/usr/bin/env python3
"""The shipped register maps against the JSON Schema in docs/, and a map with a field the
schema does not name refused by it, so that the schema stays as strict as the program."""
import json
import pathlib
import sys

import jsonschema

root = pathlib.Path(sys.argv[1])
schema = json.loads((root / "docs/modbus-map.schema.json").read_text())
validator = jsonschema.Draft202012Validator(schema)
maps = sorted((root / "maps").glob("*.json"))
if len(maps) < 3:
    sys.exit(f"expected the shipped maps in {root / 'maps'}, found {len(maps)}")
for path in maps:
    errors = [e.message for e in validator.iter_errors(json.loads(path.read_text()))]
    if errors:
        sys.exit(f"{path.name}: {errors[0]}")
bad = json.loads(maps[0].read_text())
for change in (("analog", "scale"), ("lines", "valve3")):
    spoiled = json.loads(json.dumps(bad))
    spoiled[change[0]][change[1]] = 1
    if validator.is_valid(spoiled):
        sys.exit(f"the schema takes {change[0]}.{change[1]}")
print(f"{len(maps)} maps follow the schema")
