#pragma once
// A RemoteTarget that writes down every operation called on it, in order, as text.
#include <string>
#include <vector>

#include "remote/remote_target.h"

namespace tavelor::testing {

class FakeTarget : public RemoteTarget {
public:
  std::vector<std::string> calls;
  bool dialogOpen = false;
  RemoteStatus state;
  RemoteMethodList list{{"Wash", "Gradient", "Rinse"}, 0};
  RemoteMethodFields working{"Wash", kRight, kModeVoltage, "2", "0.5", "1", "1", "1.5,2.5", "first line"};

  bool modalOpen() const override { return dialogOpen; }
  RemoteStatus status() const override { return state; }
  RemoteMethodList methods() const override { return list; }
  std::optional<RemoteMethodFields> method(std::optional<int> slot) const override {
    if (slot && *slot >= static_cast<int>(list.names.size()))
      return std::nullopt;
    RemoteMethodFields fields = working;
    if (slot)
      fields.name = list.names[static_cast<std::size_t>(*slot)];
    return fields;
  }

  void selectMethod(int slot) override { note("select " + std::to_string(slot)); }
  void setField(RemoteField field, const std::string &text) override {
    note("set " + std::to_string(static_cast<int>(field)) + " " + text);
  }
  void run() override {
    note("run");
    state.runState = kCycleRunning;
  }
  void stop() override {
    note("stop");
    state.runState = kStopped;
  }
  void rotationStart() override { note("rotation start"); }
  void rotationStop() override { note("rotation stop"); }
  void setDirection(Direction direction) override { note("direction " + std::to_string(direction)); }
  void nextSpeed() override { note("next speed"); }
  void fastRotation() override { note("fast"); }
  void stepValve(int valve) override { note("valve " + std::to_string(valve)); }
  void setOutputMode(OutputMode mode) override { note("mode " + std::to_string(mode)); }
  void writeConfig() override { note("write"); }
  // The station's operations answer `stationAnswer` ("" is done).
  std::string stationAnswer;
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

private:
  void note(std::string call) { calls.push_back(std::move(call)); }
};

} // namespace tavelor::testing
