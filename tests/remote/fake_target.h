/*
 * Stands in for the station behind the remote interface, so that tests can see which operations a
 * request led to without a controller. Queries answer from public fields that the test fills in
 * beforehand, and operations append a line of text to `calls` through note(). That helper also
 * runs a one-time hook and hands out a one-time failure, which lets a test act in the middle of an
 * operation or make the next one fail. Apart from the run state, operations do not change what the
 * queries give back.
 */
#pragma once
// A RemoteTarget that writes down every operation called on it, in order, as text.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "remote/remote_target.h"

namespace tavelor::testing {

// Nothing here is locked, so the test and the code that calls the target have to share one thread.
class FakeTarget : public RemoteTarget {
public:
  std::vector<std::string> calls;
  bool dialogOpen = false;
  RemoteStatus state;
  RemoteMethodList list{{"Wash", "Gradient", "Rinse"}, 0};
  // Filled by position, so the values must stay in the order in which RemoteMethodFields declares
  // its members.
  RemoteMethodFields working{"Wash", kRight, kModeVoltage, "2",         "0.5",
                             "1",    "1",    "1.5,2.5",    "first line"};

  bool modalOpen() const override { return dialogOpen; }
  RemoteStatus status() const override { return state; }
  RemoteMethodList methods() const override { return list; }
  // Without a slot the working data is given as it stands. With the three names above, slot 2
  // gives "Rinse" and slot 3 gives nullopt.
  std::optional<RemoteMethodFields> method(std::optional<int> slot) const override {
    if (slot && *slot >= static_cast<int>(list.names.size()))
      return std::nullopt;
    // The slots share the working data's values and differ in name alone.
    RemoteMethodFields fields = working;
    if (slot)
      fields.name = list.names[static_cast<std::size_t>(*slot)];
    return fields;
  }

  RemoteOutcome selectMethod(int slot) override { return note("select " + std::to_string(slot)); }
  // The field is written as its enum value, so reordering RemoteField changes the text that tests
  // compare.
  RemoteOutcome setField(RemoteField field, const std::string &text) override {
    return note("set " + std::to_string(static_cast<int>(field)) + " " + text);
  }
  // The run state is set before note(), so the `during` hook already sees the cycle running. It is
  // set even when note() then returns a failure.
  RemoteOutcome run() override {
    state.runState = kCycleRunning;
    return note("run");
  }
  RemoteOutcome stop() override {
    state.runState = kStopped;
    return note("stop");
  }
  RemoteOutcome rotationStart() override { return note("rotation start"); }
  RemoteOutcome rotationStop() override { return note("rotation stop"); }
  RemoteOutcome setDirection(Direction direction) override {
    return note("direction " + std::to_string(direction));
  }
  RemoteOutcome nextSpeed() override { return note("next speed"); }
  RemoteOutcome fastRotation() override { return note("fast"); }
  RemoteOutcome stepValve(int valve) override { return note("valve " + std::to_string(valve)); }
  RemoteOutcome setOutputMode(OutputMode mode) override {
    return note("mode " + std::to_string(mode));
  }
  RemoteOutcome writeConfig() override { return note("write"); }
  RemoteOutcome insertMethod(const std::string &name) override { return note("insert " + name); }
  RemoteOutcome deleteMethod(const std::string &number) override {
    return note("delete " + number);
  }
  RemoteCalibration factors{"1.0000", "2.5000", {}};
  RemoteCalibration calibration() const override { return factors; }
  // `after` gets the preset factors, whatever was asked for. A factor left out is written as "-":
  // a speed of "2.5" alone gives "calibration 2.5 -".
  RemoteOutcome setCalibration(const std::optional<std::string> &speed,
                               const std::optional<std::string> &volume,
                               RemoteCalibration &after) override {
    after = factors;
    return note("calibration " + speed.value_or("-") + " " + volume.value_or("-"));
  }
  RemoteInterface card{0x23A, {0x222, 0x22A, 0x232, 0x23A, 0x242, 0x24A, 0x282, 0x28A}, true, {}};
  RemoteInterface interface() const override { return card; }
  // The address is logged in decimal, so 0x282 reads "interface 642", and `card` keeps its own
  // address.
  RemoteOutcome setInterface(int address, RemoteInterface &after) override {
    after = card;
    return note("interface " + std::to_string(address));
  }
  RemoteOutcome setWorkingData(const RemoteWorkingTexts &texts) override {
    std::string call = "working data";
    for (const auto &t : texts)
      call += " " + t.value_or("-");
    return note(call);
  }

  // Runs inside the next operation, as a box's own event loop would.
  std::function<void()> during;
  // The next operation fails with this, as its key would have shown it in a box.
  RemoteOutcome failure;
  // The station's operations answer `stationAnswer` ("" is done).
  std::string stationAnswer;
  // This and the two operations below drop what note() returns and answer with stationAnswer. A
  // `failure` set beforehand is still used up by the call, without being reported.
  std::string setValvePosition(int valve, int position) override {
    note("position " + std::to_string(valve) + " " + std::to_string(position));
    return stationAnswer;
  }
  std::string setValvePositionCount(int valve, int positions) override {
    note("positions " + std::to_string(valve) + " " + std::to_string(positions));
    return stationAnswer;
  }
  std::string resetTotalVolume() override {
    note("volume reset");
    return stationAnswer;
  }
  // Who asked for the last operation and the name it claimed; the page's address that
  // `web.url` gives.
  std::string by, claimedBy;
  std::string page;
  // Kept out of `calls`, so tests that compare the list of operations do not see who asked.
  void requestFrom(std::string_view who, std::string_view claimed) override {
    by = who;
    claimedBy = claimed;
  }
  std::string webUrl() const override { return page; }
  // alarms: what `alarm.get` gives
  std::vector<RemoteAlarm> alarmList;
  std::vector<RemoteAlarm> alarms() const override { return alarmList; }

private:
  // The hook is taken out before it runs, so an operation called from inside it does not start it
  // again. The failure is read after the hook, which can therefore set it for this same operation.
  // An operation nested in the hook takes a failure set earlier, and the outer one then succeeds.
  RemoteOutcome note(std::string call) {
    calls.push_back(std::move(call));
    if (auto now = std::exchange(during, {}))
      now();
    return std::exchange(failure, std::nullopt);
  }
};

} // namespace tavelor::testing
