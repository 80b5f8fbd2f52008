// The dialogs' operations as requests: each menu command runs with the dialog's answer given,
// so the code after the dialog's OK, its card accesses and its record events are the dialog's.
#include "card/card_addresses.h"
#include "card/interface_card.h"
#include "cycle/controller.h"
#include "model/calibration_factor.h"
#include "model/number_text.h"
#include "remote/controller_target.h"

namespace tavelor {

RemoteOutcome ControllerTarget::insertMethod(const std::string &name) {
  return request([&] { controller_.insertMethod(name); });
}

RemoteOutcome ControllerTarget::deleteMethod(const std::string &number) {
  const int last = controller_.records().image.table.lastIndex;
  MethodDeletion deletion = MethodDeletion::kDeleted;
  // A notice from the controller goes first; the deletion result is looked at only when there was
  // none.
  if (RemoteOutcome box = request([&] { deletion = controller_.deleteMethod(number); }))
    return box;
  // The dialog says nothing when it deletes nothing; a script is told why.
  switch (deletion) {
  case MethodDeletion::kDeleted:
    return std::nullopt;
  case MethodDeletion::kSingleMethod:
    return RemoteFailure{"Nothing deleted: the only method is never deleted", std::nullopt};
  case MethodDeletion::kNotANumber:
    return RemoteFailure{"Nothing deleted: the number is not a whole number", std::nullopt};
  default:
    break;
  }
  // What remains is a number that belongs to no method. With lastIndex 4 and the text "7" the
  // answer ends "no method has the number 7 (the methods are 0 to 4)".
  return RemoteFailure{"Nothing deleted: no method has the number " +
                           std::to_string(textToInteger(number).value) + " (the methods are 0 to " +
                           std::to_string(last) + ")",
                       std::nullopt};
}

// Reads the factors in force, as text. The list of kept factors starts empty; setCalibration()
// fills it.
RemoteCalibration ControllerTarget::calibration() const {
  const DeviceSettings &live = controller_.records().liveSettings;
  return {factorText(live.speedFactor).text, factorText(live.volumeFactor).text, {}};
}

RemoteOutcome ControllerTarget::setCalibration(const std::optional<std::string> &speedFactor,
                                               const std::optional<std::string> &volumeFactor,
                                               RemoteCalibration &after) {
  // Stays empty when the calibration did not run, and then no factor is listed as kept.
  std::optional<CalibrationTaken> taken;
  RemoteOutcome box = request([&] {
    taken = controller_.calibration(CalibrationAnswers{speedFactor, volumeFactor});
  });
  // Read back after the command, so the caller sees the factors now in force even when a notice is
  // returned. This assignment replaces the whole structure, so the kept names must be added after
  // it: if only the speed factor was taken, the list holds just "volume_factor".
  after = calibration();
  if (taken && !taken->speedFactor)
    after.kept.emplace_back("speed_factor");
  if (taken && !taken->volumeFactor)
    after.kept.emplace_back("volume_factor");
  return box;
}

RemoteInterface ControllerTarget::interface() const {
  RemoteInterface shown;
  shown.address = controller_.card().portAddress();
  shown.addresses.assign(kCardAddresses.begin(), kCardAddresses.end());
  shown.probeOk = controller_.probeOk();
  return shown;
}

RemoteOutcome ControllerTarget::setInterface(int address, RemoteInterface &after) {
  // Separate from the outcome: it holds what interfaceSetup() returned and stays empty if that was
  // not reached.
  std::optional<bool> answered;
  RemoteOutcome box =
      request([&] { answered = controller_.interfaceSetup(static_cast<std::uint16_t>(address)); });
  // The address and probe result are read back from the controller, so they show what is in force,
  // not what was asked for. `answered` is set afterwards because this assignment overwrites all of
  // `after`.
  after = interface();
  after.answered = answered;
  return box;
}

RemoteOutcome ControllerTarget::setWorkingData(const RemoteWorkingTexts &texts) {
  return request([&] { controller_.workingData(WorkingAnswers{texts}); });
}

} // namespace tavelor
