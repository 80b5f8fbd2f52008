/*
 * Turns command-line entries into writes on the caller's WebOptions, through one callback per
 * option that returns the reason for refusing a value, or nothing to accept it. A callback sees a
 * single value, so whether the options fit together can be judged only once the whole command line
 * is read, by webOptionsUsable.
 */
#include "app/http_program_options.h"

#include <cstdio>
#include <string>

namespace tavelor {

// The callbacks keep a reference to `web`, so it must outlive `options`.
void addHttpOptions(std::vector<ProgramOption> &options, WebOptions &web) {
  options.push_back({"http", "ADDR:PORT",
                     "serve the station's page at ADDR:PORT (loopback unless ADDR says otherwise; "
                     "tavelor-ctl web-url prints its address)",
                     [&web](const std::string &value) -> std::optional<std::string> {
                       HttpAddressParse parsed = parseHttpAddress(value);
                       if (!parsed.address)
                         return parsed.error;
                       web.address = std::move(parsed.address);
                       return std::nullopt;
                     }});
  options.push_back({"http-cert", "FILE", "serve the page over HTTPS with this PEM certificate",
                     [&web](const std::string &value) -> std::optional<std::string> {
                       // The path is stored unopened; a missing file is not noticed here.
                       web.certFile = value;
                       return std::nullopt;
                     }});
  options.push_back({"http-key", "FILE", "the certificate's PEM key",
                     [&web](const std::string &value) -> std::optional<std::string> {
                       web.keyFile = value;
                       return std::nullopt;
                     }});
}

bool webOptionsUsable(const WebOptions &web, const char *program) {
  const std::string wrong = checkWebOptions(web);
  if (wrong.empty())
    return true;
  std::fprintf(stderr, "%s: %s\n", program, wrong.c_str());
  return false;
}

} // namespace tavelor
