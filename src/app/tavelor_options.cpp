#include "app/tavelor_options.h"

namespace tavelor {

ProgramInfo tavelorProgram(TavelorOptions &) {
  return {"tavelor",
          "Tavelor on the XLD-48 card's real I/O ports, in the current folder's korvent.ini.",
          {}};
}

} // namespace tavelor
