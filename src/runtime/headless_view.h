#pragma once
// The controller's view in a program without a screen: nothing is drawn, every message box is
// handed on as a notice (the program goes on as the window's does after OK), and every dialog
// answers as the operator's Cancel, so that no question ever stays open.
#include <functional>
#include <string_view>

#include "cycle/silent_view.h"

namespace tavelor {

class HeadlessView final : public SilentView {
public:
  using Notice = std::function<void(MessageKind kind, std::string_view text)>;
  explicit HeadlessView(Notice notice) : notice_(std::move(notice)) {}

  void showMessage(MessageKind kind, std::string_view text) override;

private:
  Notice notice_;
};

} // namespace tavelor
