#pragma once
// The toolkit's application, made only where a graphical display can be reached.  Without
// one the toolkit would abort with a screenful about platform plugins; the operator gets one
// line instead, and the program ends with exit code 1.
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace tavelor {

// Null after the line on stderr, "<program>: a graphical display is needed ...".  The
// command line is the program's own: the toolkit is given only `toolkitArgs`.
std::unique_ptr<QApplication> openDisplay(const char *program, char *argv0,
                                          const std::vector<std::string> &toolkitArgs = {});

} // namespace tavelor
