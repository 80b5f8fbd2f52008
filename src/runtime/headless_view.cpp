/*
 * Hands each message on to the notice, when one was given.
 */
#include "runtime/headless_view.h"

namespace tavelor {

void HeadlessView::showMessage(MessageKind kind, std::string_view text) {
  if (notice_)
    notice_(kind, text);
}

} // namespace tavelor
