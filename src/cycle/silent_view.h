#pragma once
// A view that shows nothing and answers every dialog as Cancel: the controller's own before a
// view is attached, and the base of a view that only hears its messages.
#include <string>

#include "cycle/controller_view.h"

namespace tavelor {

class SilentView : public ControllerView {
public:
  void showMessage(MessageKind, std::string_view) override {}
  void setStatusText(std::string_view) override {}
  void setTimeText(std::string_view) override {}
  std::string showFieldText(int, std::string_view text) override { return std::string(text); }
  void showRadioCheck(int, bool) override {}
  void setMenuChecked(int, bool) override {}
  void setMenuText(int, std::string_view) override {}
  void insertMenuItem(int, int, std::string_view) override {}
  void removeMenuItem(int) override {}
  void drawChart() override {}
  void moveCursor(std::int16_t) override {}
  void eraseCursor() override {}
  std::optional<std::string> askMethodName() override { return std::nullopt; }
  std::optional<std::string> askMethodNumber() override { return std::nullopt; }
  bool editWorkingTexts(WorkingTexts &) override { return false; }
  std::optional<std::uint16_t> askAddress(std::uint16_t, const AddressPicked &) override {
    return std::nullopt;
  }
  void showAddressStatus(bool) override {}
  bool editCalibrationTexts(std::string &, std::string &) override { return false; }
};

} // namespace tavelor
