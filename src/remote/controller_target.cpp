/*
 * Turns remote requests into operations on the controller and, where there is one, the station,
 * and gathers their state into plain reply structures. Commands go through request(), which has
 * the controller run them unattended and turns a returned notice into a RemoteFailure; an empty
 * outcome means that no notice came back. Station changes go through asRequest() and answer with
 * text, empty on success. Both pass on the asker's names kept in by_ and claimedBy_, so
 * requestFrom() has to come before the command it belongs to.
 */
#include "remote/controller_target.h"

#include "card/dac_volts.h"
#include "card/interface_card.h"
#include "cycle/chart_geometry.h"
#include "cycle/controller.h"
#include "station/station.h"

namespace tavelor {

// The controller and the station are held but not owned, so both must outlive this object. A null
// station is allowed: the station's requests then answer kNoStation.
ControllerTarget::ControllerTarget(Controller &controller, std::string cardKind,
                                   std::function<bool()> modalOpen, Station *station)
    : controller_(controller), cardKind_(std::move(cardKind)), modalOpen_(std::move(modalOpen)),
      station_(station) {}

bool ControllerTarget::modalOpen() const {
  // The test before the call matters: calling an empty std::function throws, and here an empty one
  // simply counts as no dialog open.
  return controller_.questionOpen() || (modalOpen_ && modalOpen_());
}

RemoteStatus ControllerTarget::status() const {
  const ControllerRecords &records = controller_.records();
  const MethodTable &table = records.image.table;
  // Direction and output mode are read from the working method, while the name comes from the
  // table's current slot.
  const MethodRecord &method = records.workingMethod;
  RemoteStatus s;
  s.runState = controller_.runState();
  s.slot = table.currentIndex;
  s.name = table.names[table.currentIndex].str();
  if (s.runState == kCycleRunning) {
    // One clock reading serves both times, so they cannot disagree by a tick. Outside a running
    // cycle neither is set.
    const std::uint32_t now = controller_.clock().now();
    s.elapsedMinutes = elapsedMinutes(now, controller_.cycleStartTick()).toDouble();
    s.runMinutes = elapsedMinutes(now, controller_.runStartTick()).toDouble();
  }
  s.speedIndex = controller_.schedule().speedIndex;
  s.value = controller_.schedule().currentSpeed().toDouble();
  s.dacCount = controller_.card().dacWord();
  s.volts = dacVolts(static_cast<std::uint16_t>(s.dacCount));
  s.direction = method.direction.get();
  s.outputMode = method.outputMode.get();
  if (station_) {
    const ValvePositions &valves = station_->state().valves;
    s.valvePositions = std::array<int, 2>{valves[0].position, valves[1].position};
    RemoteStationStatus st;
    st.rotating = (controller_.card().latch() & latch::kRotating) != 0;
    // 0 stands for no running cycle.
    st.cycle = s.runState == kCycleRunning ? static_cast<int>(controller_.cycleNumber()) : 0;
    st.runVolumeMl = station_->runVolumeMl();
    st.totalVolumeMl = station_->totalVolumeMl();
    st.positionCounts = {valves[0].positions, valves[1].positions};
    st.notices = station_->notices().lines();
    s.station = std::move(st);
    for (const StationNotice &n : station_->shownNotices())
      s.notices.push_back({n.text, n.time, n.severity});
  }
  s.cardKind = cardKind_;
  s.cardAddress = controller_.card().portAddress();
  s.probeOk = controller_.probeOk();
  s.httpUrl = pageUrl_;
  if (queue_)
    s.queue = queue_->contents();
  // alarms
  if (station_) {
    // Set even when nothing is active: an empty list says that there is a station without active
    // alarms, an unset one that there is no station.
    s.alarms.emplace();
    for (RemoteAlarm &alarm : alarms())
      if (alarm.active)
        s.alarms->push_back(std::move(alarm));
  }
  return s;
}

std::optional<RemoteChart> ControllerTarget::chart(int left, int top, int right, int bottom) const {
  const ControllerRecords &records = controller_.records();
  // The drawing works in 16-bit coordinates, so the corners are expected within -32768 to 32767.
  // The reply carries them as they were given.
  const ChartRect rect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                       static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
  const ChartLevels levels = chartLevels(rect);
  RemoteChart c{
      left,      top,       right,          bottom,
      levels.y1, levels.y2, levels.bandTop, controller_.schedule().cycleMinutes.toDouble(),
      {}};
  // The window's own drawing: the same schedule, mode and factors.
  for (const ChartLine &line :
       plotSchedule(rect, controller_.schedule(), records.workingMethod.outputMode.get(),
                    records.liveSettings))
    c.lines.push_back({line.x0, line.y0, line.x1, line.y1});
  return c;
}

RemoteMethodList ControllerTarget::methods() const {
  const MethodTable &table = controller_.records().image.table;
  RemoteMethodList list;
  // lastIndex is the last slot, not a count: with lastIndex 4 the loop takes slots 0 to 4, five
  // names.
  for (int s = 0; s <= table.lastIndex; ++s)
    list.names.push_back(table.names[static_cast<std::size_t>(s)].str());
  list.current = table.currentIndex;
  return list;
}

std::optional<RemoteMethodFields> ControllerTarget::method(std::optional<int> slot) const {
  const ControllerRecords &records = controller_.records();
  const MethodTable &table = records.image.table;
  if (slot && (*slot < 0 || *slot > table.lastIndex))
    return std::nullopt;
  // Without a slot the answer joins the current slot's name with the working method's fields. With
  // a slot, even the current one's number, the fields come from the table's record instead.
  const int at = slot.value_or(table.currentIndex);
  const MethodRecord &m =
      slot ? table.methods[static_cast<std::size_t>(at)] : records.workingMethod;
  RemoteMethodFields f;
  f.name = table.names[static_cast<std::size_t>(at)].str();
  f.direction = m.direction.get();
  f.outputMode = m.outputMode.get();
  f.cycleText = m.cycleText.str();
  f.valve1Text = m.valve1Text.str();
  f.valve2Text = m.valve2Text.str();
  f.pumpText = m.pumpText.str();
  f.speedText = m.speedText.str();
  f.description = m.description.str();
  return f;
}

RemoteOutcome ControllerTarget::request(const std::function<void()> &command) {
  // The command has to be finished when unattended() returns, because callers capture their
  // arguments and result variables by reference and read the results right after.
  std::optional<ControllerNotice> notice = controller_.unattended(command, by_, claimedBy_);
  if (!notice)
    return std::nullopt;
  return RemoteFailure{std::move(notice->text), notice->error};
}

// Gives back what `change` answered and drops any notice from the controller. The result starts as
// false, so a change that did not run counts as refused.
bool ControllerTarget::asRequest(const std::function<bool()> &change) {
  // The station's changes ask nothing; they run as the request's for the record's `by`.
  bool done = false;
  controller_.unattended([&] { done = change(); }, by_, claimedBy_);
  return done;
}

RemoteOutcome ControllerTarget::selectMethod(int slot) {
  return request([&] { controller_.menuCommand(methodEntryId(slot)); });
}

RemoteOutcome ControllerTarget::setField(RemoteField field, const std::string &text) {
  // The enumerator's number is what typeField() gets, so renumbering RemoteField would send the
  // text to another field.
  return request([&] { controller_.typeField(static_cast<int>(field), text); });
}

RemoteOutcome ControllerTarget::run() { return menuRequest(id::kRun); }
RemoteOutcome ControllerTarget::stop() { return menuRequest(id::kStop); }
RemoteOutcome ControllerTarget::rotationStart() { return menuRequest(id::kRotatingStart); }
RemoteOutcome ControllerTarget::rotationStop() { return menuRequest(id::kRotatingStop); }
// The enumerators of Direction are themselves menu ids and convert to int without a cast, as those
// of OutputMode do in setOutputMode(). Changing their values would run another command.
RemoteOutcome ControllerTarget::setDirection(Direction direction) { return menuRequest(direction); }
RemoteOutcome ControllerTarget::nextSpeed() { return menuRequest(id::kNextSpeed); }
RemoteOutcome ControllerTarget::fastRotation() { return menuRequest(id::kFastRotation); }

RemoteOutcome ControllerTarget::stepValve(int valve) {
  // 2 picks valve 2 and every other number valve 1; nothing is refused here.
  return menuRequest(valve == 2 ? id::kValve2Next : id::kValve1Next);
}

RemoteOutcome ControllerTarget::setOutputMode(OutputMode mode) { return menuRequest(mode); }
RemoteOutcome ControllerTarget::writeConfig() { return menuRequest(id::kConfigWrite); }

RemoteOutcome ControllerTarget::menuRequest(int id) {
  return request([&] { controller_.menuCommand(id); });
}

namespace {

std::string rangeError(const char *what, int last) {
  return std::string(what) + " must be 1 to " + std::to_string(last);
}

} // namespace

std::string ControllerTarget::setValvePosition(int valve, int position) {
  if (!station_)
    return kNoStation;
  // This check has to come before the array is indexed below: requests count valves from 1 and the
  // array from 0, so valve 2 is valves[1], and valve 0 would wrap to a huge index.
  if (valve < 1 || valve > 2)
    return "valve must be 1 or 2";
  // A false from the station is reported as a range error, with this valve's own count as the
  // limit: a valve of 6 positions gives "position must be 1 to 6".
  if (!asRequest([&] { return station_->setValvePosition(valve, position); }))
    return rangeError("position",
                      station_->state().valves[static_cast<std::size_t>(valve - 1)].positions);
  return {};
}

std::string ControllerTarget::setValvePositionCount(int valve, int positions) {
  if (!station_)
    return kNoStation;
  if (valve < 1 || valve > 2)
    return "valve must be 1 or 2";
  // The limit named here is the fixed maximum for any valve, not the count the valve has now.
  if (!asRequest([&] { return station_->setValvePositionCount(valve, positions); }))
    return rangeError("positions", kMaxValvePositions);
  return {};
}

std::string ControllerTarget::resetTotalVolume() {
  if (!station_)
    return kNoStation;
  // The reset gives no result to report; the lambda returns true only to fit asRequest().
  asRequest([&] {
    station_->resetTotalVolume();
    return true;
  });
  return {};
}

} // namespace tavelor
