#pragma once
// The remote control's target on the program's controller: each request calls the command of
// its key, button or menu item, so a request makes the same card accesses as the key.
#include <functional>
#include <string>

#include "remote/remote_target.h"

namespace tavelor {

class Controller;
class Station;

class ControllerTarget final : public RemoteTarget {
public:
  // A request is refused while the controller asks the operator something, and while
  // `modalOpen` says that another dialog of the program is open (the window's own: About, Help,
  // the station window's questions);
  // `station`, when there is one, gives the expected valve positions and the last DAC count.
  ControllerTarget(Controller &controller, std::string cardKind, std::function<bool()> modalOpen,
                   Station *station = nullptr);

  bool modalOpen() const override;
  RemoteStatus status() const override;
  RemoteMethodList methods() const override;
  std::optional<RemoteMethodFields> method(std::optional<int> slot) const override;
  RemoteOutcome selectMethod(int slot) override;
  RemoteOutcome setField(RemoteField field, const std::string &text) override;
  RemoteOutcome run() override;
  RemoteOutcome stop() override;
  RemoteOutcome rotationStart() override;
  RemoteOutcome rotationStop() override;
  RemoteOutcome setDirection(Direction direction) override;
  RemoteOutcome nextSpeed() override;
  RemoteOutcome fastRotation() override;
  RemoteOutcome stepValve(int valve) override;
  RemoteOutcome setOutputMode(OutputMode mode) override;
  RemoteOutcome writeConfig() override;
  RemoteOutcome insertMethod(const std::string &name) override;
  RemoteOutcome deleteMethod(const std::string &number) override;
  RemoteCalibration calibration() const override;
  RemoteOutcome setCalibration(const std::optional<std::string> &speedFactor,
                               const std::optional<std::string> &volumeFactor,
                               RemoteCalibration &after) override;
  RemoteInterface interface() const override;
  RemoteOutcome setInterface(int address, RemoteInterface &after) override;
  RemoteOutcome setWorkingData(const RemoteWorkingTexts &texts) override;
  std::string setValvePosition(int valve, int position) override;
  std::string setValvePositionCount(int valve, int positions) override;
  std::string resetTotalVolume() override;
  std::optional<RemoteChart> chart(int left, int top, int right, int bottom) const override;
  void requestFrom(std::string_view by, std::string_view claimedBy) override {
    by_ = by;
    claimedBy_ = claimedBy;
  }
  // alarms
  std::vector<RemoteAlarm> alarms() const override;
  std::string setAlarm(const std::string &name, std::optional<bool> enabled,
                       std::optional<double> limit) override;
  std::string acknowledgeAlarm(const std::string &name) override;
  std::string webUrl() const override {
    return pageUrl_.empty() ? std::string() : pageUrl_ + "?token=" + pageToken_;
  }
  std::string queueAdd(QueueEntry entry) override;
  std::string queueSet(std::vector<QueueEntry> entries) override;
  std::string queueRemove(std::size_t index) override;
  std::string queueClear() override;
  std::string queueStart() override;
  std::string queuePause() override;
  std::string queueResume() override;
  std::string queueSkip() override;
  // The run queue the queue requests reach; none: they are refused.
  void setQueue(RunQueue *queue) { queue_ = queue; }
  // Where the program serves its page, and the token that opens it.
  void setWebPage(std::string url, std::string token) {
    pageUrl_ = std::move(url);
    pageToken_ = std::move(token);
  }

private:
  // The command of a key, run as a request: what it would show in a box comes back instead.
  RemoteOutcome request(const std::function<void()> &command);
  RemoteOutcome menuRequest(int id);
  // A station change, as the asker's.
  bool asRequest(const std::function<bool()> &change);

  Controller &controller_;
  std::string cardKind_;
  std::function<bool()> modalOpen_;
  Station *station_;
  std::string by_, claimedBy_;
  RunQueue *queue_ = nullptr;
  std::string pageUrl_, pageToken_;
};

} // namespace tavelor
