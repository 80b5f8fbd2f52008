#pragma once
// The station's page started for a program: the folder's token, the server on the address
// of --http, the record's events to its pages, and its address for `tavelor-ctl web-url`;
// with a broker, the lab's stations under its prefix. Before the broker is joined.
#include <functional>
#include <memory>
#include <string>

namespace tavelor {

class ControllerTarget;
class RemoteControl;
class WebServer;
struct MqttOptions;
struct WebOptions;

// Nothing, after one reported line, when the page cannot be served; the program goes on.
std::unique_ptr<WebServer> startWebPage(const WebOptions &options, ControllerTarget &target,
                                        RemoteControl &remote, const std::string &folder,
                                        const std::function<void(const std::string &)> &report,
                                        const MqttOptions *mqtt);

} // namespace tavelor
