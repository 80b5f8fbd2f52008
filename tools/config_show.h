#pragma once
// A configuration image for people: the methods in the Methods menu's numbering, top entry
// first, with their names, texts, direction and output mode, and the card's settings.
#include <string>
#include <string_view>

#include "model/records.h"

namespace tavelor {

// `title` heads the text as it is (the file's name).  Control characters of the stored texts
// are written as \xNN so that a damaged file cannot steer the terminal.
std::string showConfig(const ConfigImage &image, std::string_view title);

} // namespace tavelor
