#pragma once
// A key pressed with Alt held is a system key, which an edit field never takes as text. The
// window's shortcuts see such a key first: the menu bar opens the popup whose mnemonic it is, a
// dialog's button with that mnemonic is pressed. Whatever is left does nothing in the field.
// AltGr still types: it arrives without Alt, or with Ctrl and Alt together as some keyboards
// send it, and neither is a system key.
class QKeyEvent;
class QWidget;

namespace tavelor {

bool isSystemKey(const QKeyEvent &e);

// Keeps the system keys from `field`; the filter ends with the field.
void refuseSystemKeys(QWidget *field);

} // namespace tavelor
