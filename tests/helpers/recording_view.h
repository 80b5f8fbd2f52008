#pragma once
// A view of the controller for tests without a window: it writes down every call, in order,
// as a short line, and answers the dialogs with what the test queued (cancel when nothing is).
// It is the controller's cycle timer as well: the timer's start and stop are written down among
// the view's calls, and the test delivers the ticks itself.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cycle/controller_view.h"
#include "cycle/cycle_timer.h"

namespace tavelor::testing {

class RecordingView final : public ControllerView, public CycleTimer {
public:
  // Off: nothing is written down (for runs of millions of ticks).
  bool recording = true;
  std::vector<std::string> calls;

  std::deque<std::optional<std::string>> methodNames;
  std::deque<std::optional<std::string>> methodNumbers;
  std::deque<std::optional<WorkingTexts>> workingTexts;
  std::deque<std::optional<std::pair<std::string, std::string>>> calibrationTexts;
  // The address dialog: gets the address it opens on and the controller's pick handler;
  // returns the address taken with OK.  None: the dialog is cancelled at once.
  std::function<std::optional<std::uint16_t>(std::uint16_t, const AddressPicked &)> addressDialog;

  // Runs inside every question (a dialog or a message box) once it is written down, with the
  // question's line: what happens while the operator looks at it.
  std::function<void(const std::string &question)> whileAsking;

  std::vector<std::string> take() {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }
  // The calls of one kind (the first word of each line).
  std::vector<std::string> of(const std::string &kind) const {
    std::vector<std::string> found;
    for (const std::string &c : calls)
      if (c.compare(0, kind.size() + 1, kind + " ") == 0 || c == kind)
        found.push_back(c);
    return found;
  }

  void setStatusText(std::string_view text) override { note("status", text); }
  void setTimeText(std::string_view text) override { note("time", text); }
  std::string showFieldText(int fieldId, std::string_view text) override {
    note("field " + std::to_string(fieldId), text);
    return std::string(text);
  }
  void showRadioCheck(int radioId, bool checked) override {
    note("radio " + std::to_string(radioId), checked ? "1" : "0");
  }
  void setMenuChecked(int itemId, bool checked) override {
    note("mark " + std::to_string(itemId), checked ? "1" : "0");
  }
  void setMenuText(int itemId, std::string_view text) override {
    note("label " + std::to_string(itemId), text);
  }
  void insertMenuItem(int newId, int beforeId, std::string_view text) override {
    note("insert " + std::to_string(newId) + " " + std::to_string(beforeId), text);
  }
  void removeMenuItem(int itemId) override { note("remove", std::to_string(itemId)); }
  void drawChart() override { note("draw"); }
  void moveCursor(std::int16_t x) override { note("cursor", std::to_string(x)); }
  void eraseCursor() override { note("erase"); }
  void start() override { note("timer", "start"); }
  void stop() override { note("timer", "stop"); }
  void showMessage(MessageKind kind, std::string_view text) override {
    asking(kind == MessageKind::kCritical ? "critical" : "warning", text);
  }
  std::optional<std::string> askMethodName() override {
    asking("ask", "name");
    return next(methodNames);
  }
  std::optional<std::string> askMethodNumber() override {
    asking("ask", "number");
    return next(methodNumbers);
  }
  bool editWorkingTexts(WorkingTexts &texts) override {
    asking("ask", "working data");
    const auto answer = next(workingTexts);
    if (answer)
      texts = *answer;
    return answer.has_value();
  }
  std::optional<std::uint16_t> askAddress(std::uint16_t current,
                                          const AddressPicked &picked) override {
    asking("ask", "address");
    if (addressDialog)
      return addressDialog(current, picked);
    return std::nullopt;
  }
  void showAddressStatus(bool answers) override { note("address status", answers ? "1" : "0"); }
  bool editCalibrationTexts(std::string &speedFactor, std::string &volumeFactor) override {
    asking("ask", "calibration");
    const auto answer = next(calibrationTexts);
    if (answer) {
      speedFactor = answer->first;
      volumeFactor = answer->second;
    }
    return answer.has_value();
  }

private:
  template <typename T> static std::optional<T> next(std::deque<std::optional<T>> &queue) {
    if (queue.empty())
      return std::nullopt;
    std::optional<T> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
  void asking(const std::string &what, std::string_view text) {
    note(what, text);
    if (whileAsking)
      whileAsking(what + " " + std::string(text));
  }
  void note(const std::string &what, std::string_view text = {}) {
    if (!recording)
      return;
    calls.push_back(text.empty() ? what : what + " " + std::string(text));
  }
};

} // namespace tavelor::testing
