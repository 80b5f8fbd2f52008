#pragma once
// Text from a record as it goes into a page or a drawing (HTML and SVG alike): it stays text
// whatever it holds.  &, <, >, " and ' become references, so that nothing in it can open an
// element or leave an attribute; a control character, which XML does not allow even as a
// reference, is shown as \xNN.
#include <string>
#include <string_view>

namespace tavelor {

std::string markupText(std::string_view text);

} // namespace tavelor
