#pragma once
// The events of the run record, one builder each, with their fields in a fixed order.  They
// take plain values; the controller calls them where the event happens.  Times within the
// cycle are minutes, lateness milliseconds.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cycle/controller_observer.h"
#include "model/address_text.h"
#include "model/records.h"
#include "model/run_names.h"
#include "station/record_event.h"

namespace tavelor {

// Where a speed change or a valve step came from.
using RecordSource = EventSource;
// "cycle", "manual", "typed", "fast", "fast_end", "mode", "method", "rotation", "calibration",
// "setup".
std::string_view sourceName(RecordSource source);

// A step of the cycle: the time it was due at and the time it was made at, both in minutes
// since the cycle started.  late_ms is their difference.
struct CycleTiming {
  double dueMinutes = 0;
  double atMinutes = 0;
};

struct StartInfo {
  std::string_view program; // "tavelor" or "tavelor-sim"
  std::string_view version;
  std::string_view card;     // "ports", "simulated", "labjack" ...
  std::uint16_t address = 0; // the card's base port
  std::string_view folder;   // the start-up folder, that of korvent.ini
  bool configFound = false;  // false: no korvent.ini, the defaults were built
  int loadError = 0;         // the load's error number, 0 when it worked
  unsigned timeFactor = 1;   // how much faster than the wall clock the cycle runs (--speed)
  const std::vector<std::string> *arguments = nullptr; // the command line after the program
  std::string_view user = {};
  std::string_view host = {};
  std::string_view utcOffset = {}; // the local time zone's offset now: "+0100"
  OutputMode mode = kModeVoltage;
  double speedFactor = 0;
  double volumeFactor = 0;
};

enum class InterfaceCheck { kStart, kSetup };
enum class StopHow { kStop, kRotatingStop, kExit };
enum class MethodAction { kSelect, kInsert, kDelete };

RecordEvent startEvent(const StartInfo &info);
RecordEvent interfaceEvent(InterfaceCheck when, std::uint16_t address, bool ready);
// `number` is the method's number as the Methods menu shows it.
// `handMl` as for rotationEvent: the rotation by hand that Run took over.
RecordEvent runEvent(int slot, int number, std::string_view name, const MethodRecord &method,
                     const DeviceSettings &live, double handMl);
// The speed list's entry `index` (0-based), `value` in the unit of `mode`.
RecordEvent speedEvent(RecordSource source, int index, double value, OutputMode mode,
                       std::uint16_t dacCount, const std::optional<CycleTiming> &timing);
// `position`: the valve's expected position after the step.
RecordEvent valveEvent(int valve, RecordSource source, const std::optional<CycleTiming> &timing,
                       int position);
// `cycle` counts from 1 for the first cycle of a run.
RecordEvent restartEvent(int cycle);
// `runMinutes`: from Run to the stop.
RecordEvent stopEvent(StopHow how, int cyclesCompleted, double runVolumeMl, double runMinutes);
// `handMl`: what was pumped outside a run since the last event that gave it, on the end of
// rotation by hand.
RecordEvent rotationEvent(bool rotating, double handMl);
RecordEvent directionEvent(Direction direction);
RecordEvent fastEvent(std::uint16_t dacCount);
// `text`: the field's text now; `old`: before the edit.
RecordEvent editEvent(int editId, std::string_view text, std::string_view old);
RecordEvent methodEvent(MethodAction action, int slot, int number, std::string_view name);
RecordEvent saveEvent(std::string_view path, int error);
// How the program came to end, for its exit event: nothing, or the signal that asked for it
// ("SIGTERM"); `safeOutputs` when 0 V and every line low were written on the way out.
struct ExitCause {
  std::string signal; // empty: Exit or the window's close
  bool safeOutputs = false;
};
// `handMl` as for rotationEvent, left out when nothing was pumped by hand.
RecordEvent exitEvent(double handMl = 0, const ExitCause &cause = {});
// What a message box would have told the operator, in a program without a screen:
// `severity` "error", "warning" or "info"; `text` the box's own bytes.
RecordEvent noticeEvent(std::string_view severity, std::string_view text);
// The operator's changes to the station: a valve's expected position or its count of
// positions (`position` after the change), the total volume's reset, and the defaults taken
// for a state file that is missing ("missing") or cannot be read ("damaged", with why).
RecordEvent positionSetEvent(int valve, int oldPosition, int newPosition);
RecordEvent positionsEvent(int valve, int oldPositions, int newPositions, int position);
RecordEvent volumeResetEvent(double oldMl);
RecordEvent stateResetEvent(std::string_view reason, std::string_view problem);
// The settings: the output mode, the calibration factors, the card's address.
RecordEvent outputModeEvent(OutputMode oldMode, OutputMode newMode);
RecordEvent calibrationEvent(double oldSpeed, double oldVolume, double newSpeed, double newVolume);
RecordEvent addressEvent(std::uint16_t oldAddress, std::uint16_t newAddress);
// A network card's link: "lost", "up" (connected again) or "unreachable", with the card's
// name ("labjack:HOST:PORT").
RecordEvent cardEvent(CardLink state, std::string_view card);
// `lost` events that a failing disk took; `error`, when known, the system's number of the
// failure, and `problem` what it was ("No space left on device").
RecordEvent gapEvent(std::uint64_t lost, int error = 0, std::string_view problem = {});

// The record's chain: the seal at line `line` of its file, with its signature.
RecordEvent sealEvent(std::uint64_t line, std::string_view signatureHex);

// Who caused an event: `by` and, when the sender claimed a name of its own, `claimed_by`, after
// the event's other fields.  Nothing for nobody (an empty `by`).
struct Origin {
  std::string_view by;
  std::string_view claimedBy;
};
RecordEvent &addOrigin(RecordEvent &event, const Origin &origin);

} // namespace tavelor
