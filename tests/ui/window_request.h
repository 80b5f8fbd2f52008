#pragma once
// One JSON-RPC request to the window's controller, as the control socket hands it over; changing
// requests are refused while a modal widget is open or the controller asks, as in the program.
#include <QApplication>

#include <string>

#include "cycle/controller.h"
#include "remote/controller_target.h"
#include "remote/rpc_dispatcher.h"

namespace tavelor::testing {

// `methodAndParams` is the request's members after its id: "\"method\":\"run\"".
inline std::string windowRequest(Controller &controller, const std::string &methodAndParams) {
  ControllerTarget target(controller, "simulated",
                          [] { return QApplication::activeModalWidget() != nullptr; });
  RpcDispatcher dispatcher(target);
  RpcSession session;
  const std::string line = R"({"jsonrpc":"2.0","id":1,)" + methodAndParams + "}";
  return dispatcher.handle(line, session).value_or("");
}

} // namespace tavelor::testing
