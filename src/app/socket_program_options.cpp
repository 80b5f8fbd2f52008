/*
 * Adds the control socket's two entries to a program's option list. Their callbacks store the text
 * as given and refuse nothing, so whether path and group fit together is not decided while
 * reading, and the two may come in either order.
 */
#include "app/socket_program_options.h"

#include <string>

namespace tavelor {

// The entries hold a reference to socket, which must still be there when the command line is
// parsed.
void addSocketOptions(std::vector<ProgramOption> &options, SocketOptions &socket) {
  options.push_back({"socket", "PATH",
                     "listen for requests at PATH instead of the folder's own socket",
                     [&socket](const std::string &value) -> std::optional<std::string> {
                       socket.path = value;
                       return std::nullopt;
                     }});
  options.push_back({"socket-group", "GROUP",
                     "let the members of GROUP drive the program too (needs --socket in a folder "
                     "of the program's own)",
                     [&socket](const std::string &value) -> std::optional<std::string> {
                       socket.groupName = value;
                       return std::nullopt;
                     }});
}

} // namespace tavelor
