#pragma once
// What the controller shows and asks: everything visible goes through this interface, in the
// order the controller calls it.  The main window implements it with widgets; tests implement
// it with a recorder.  Texts are the records' own bytes (one character per byte).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavelor {

enum class MessageKind { kWarning, kCritical };

// The five schedule texts of the working-data dialog, in its field order: cycle, valve 1,
// valve 2, pump times, speeds.
using WorkingTexts = std::array<std::string, 5>;

class ControllerView {
public:
  // Control texts.
  virtual void setStatusText(std::string_view text) = 0;
  virtual void setTimeText(std::string_view text) = 0;
  // Shows an edit field's text without reporting it back as an edit; returns the text the field
  // holds afterwards, which the binding keeps for a schedule field (a field may take less than
  // it is given).  The description keeps the text it was given until the operator edits it.
  virtual std::string showFieldText(int fieldId, std::string_view text) = 0;
  // A radio's check as the controller holds it.
  virtual void showRadioCheck(int radioId, bool checked) = 0;

  // The menu's marks and the method entries.
  virtual void setMenuChecked(int itemId, bool checked) = 0;
  virtual void setMenuText(int itemId, std::string_view text) = 0;
  virtual void insertMenuItem(int newId, int beforeId, std::string_view text) = 0;
  virtual void removeMenuItem(int itemId) = 0;

  // The time chart and its cursor.
  virtual void drawChart() = 0;
  virtual void moveCursor(std::int16_t x) = 0;
  virtual void eraseCursor() = 0;

  // A message box with the program's caption; returns when the operator has closed it.  While
  // a box or a dialog is open the controller asks nothing else: what it has to say then waits
  // until the question is closed.
  virtual void showMessage(MessageKind kind, std::string_view text) = 0;

  // The modal dialogs.  Each returns nothing (or false) when the operator cancels.
  virtual std::optional<std::string> askMethodName() = 0;
  virtual std::optional<std::string> askMethodNumber() = 0;
  virtual bool editWorkingTexts(WorkingTexts &texts) = 0;
  // The address dialog only asks: it opens on `current` and calls `picked` with the address it
  // shows, at once and after each choice in its list; the controller probes there and tells
  // the status line through showAddressStatus.  Returns the address taken with OK; nothing
  // when the operator cancels.
  using AddressPicked = std::function<void(std::uint16_t address)>;
  virtual std::optional<std::uint16_t> askAddress(std::uint16_t current,
                                                  const AddressPicked &picked) = 0;
  // The open address dialog's status line: whether a card answers at the address last picked.
  virtual void showAddressStatus(bool answers) = 0;
  virtual bool editCalibrationTexts(std::string &speedFactor, std::string &volumeFactor) = 0;

protected:
  ~ControllerView() = default;
};

} // namespace tavelor
