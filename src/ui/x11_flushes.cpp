/*
 * Sets QT_XCB_NO_MITSHM to 1 unless the environment already holds it, even empty.
 */
#include "ui/x11_flushes.h"

#include <QByteArray>
#include <QtGlobal>

namespace tavelor {

void copyPixelsToTheXServer() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
    qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
}

} // namespace tavelor
