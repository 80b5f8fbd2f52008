#pragma once
// The program's icons, drawn here: ICON_1 (the program) and LOGO.
#include <QIcon>
#include <QPixmap>

namespace tavelor {

QPixmap programIconPixmap(); // ICON_1, 32 x 32
QIcon programIcon();
QPixmap logoPixmap(); // LOGO, 32 x 32

} // namespace tavelor
