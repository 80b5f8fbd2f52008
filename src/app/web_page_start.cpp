/*
 * Starts the page's server and ties it to the station's other parts. The token comes first, then
 * the server, and only a server that has started is made known to the target and the remote
 * control, so a failure leaves neither with a page that does not exist.
 */
#include "app/web_page_start.h"

#include <sstream>

#include "record_csv.h"
#include "record_lines.h"
#include "remote/controller_target.h"
#include "remote/mqtt_options.h"
#include "remote/remote_control.h"
#include "station/record_output.h"
#include "web/lab_stations.h"
#include "web/web_options.h"
#include "web/web_server.h"
#include "web/web_token.h"

namespace tavelor {

namespace {

// A record as tavelor-record csv writes it; lines it refuses are left out, as there.
std::string recordCsv(const std::string &jsonLines) {
  std::istringstream in(jsonLines);
  // What the reader refuses is written to `refused`, which is dropped.
  std::ostringstream out, refused;
  writeCsvHeader(out);
  readRecordEvents(in, "record", refused,
                   [&](const nlohmann::json &event, std::string_view line, long long) {
                     writeCsvRow(out, event, line);
                   });
  return out.str();
}

} // namespace

std::unique_ptr<WebServer> startWebPage(const WebOptions &options, ControllerTarget &target,
                                        RemoteControl &remote, const std::string &folder,
                                        const std::function<void(const std::string &)> &report,
                                        const MqttOptions *mqtt) {
  // No address is no failure, so nothing is reported.
  if (!options.address)
    return nullptr;
  WebTokenResult token = loadOrMakeWebToken(folder);
  if (token.token.empty()) {
    report("page: " + token.error);
    return nullptr;
  }
  auto server =
      std::make_unique<WebServer>(target, [report](const std::string &line) { report(line); });
  // An empty string means success. The root folder is special so that the path does not begin with
  // two slashes: "/srv/lab" gives "/srv/lab/" and the record folder's name, "/" gives "/" and the
  // name.
  const std::string why =
      server->start(options, std::move(token.token),
                    (folder == "/" ? std::string() : folder) + "/" + kRecordFolderName);
  if (!why.empty()) {
    report("page: " + why);
    return nullptr;
  }
  server->setCsv(recordCsv);
  server->setAfterRequest([&remote] { remote.statusMayHaveChanged(); });
  target.setWebPage(server->url(), server->token());
  if (mqtt && !mqtt->url.empty()) {
    // Shared because the listener is stored as a copyable function; it keeps the stations alive.
    auto lab = std::make_shared<LabStations>(mqtt->prefix);
    // Returning the unique_ptr does not move the server itself, so this pointer still fits after
    // the return.
    WebServer *page = server.get();
    remote.setLabListener([lab, page](const std::string &topic, const std::string &payload) {
      if (lab->take(topic, payload, LabStations::Clock::now()))
        page->setLab(lab->json());
    });
  }
  return server;
}

} // namespace tavelor
