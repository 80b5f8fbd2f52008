// A request of the remote control does what its key, button or menu item does: one session
// played once with the keys and once with requests, on the same window, gives the same card
// accesses step by step; while a dialog is open, changing requests are refused.
#include "main_window_fixture.h"

#include <QAction>
#include <QDialog>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "modal_helpers.h"
#include "model/ids.h"
#include "window_request.h"

namespace tavelor::testing {
namespace {

struct Step {
  const char *request; // method and params of the JSON-RPC request
  std::function<void(MainWindow &)> byHand;
};

class RemoteCommandsTest : public MainWindowTest {
protected:
  std::string request(const std::string &methodAndParams) {
    return windowRequest(*controller, methodAndParams);
  }
};

const std::vector<Step> &steps() {
  static const std::vector<Step> all = {
      {R"("method":"run")",
       [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_R, Qt::ControlModifier); }},
      {R"("method":"speed.next")", [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_F9); }},
      {R"("method":"fast")", [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_F10); }},
      {R"("method":"valve.step","params":{"valve":1})",
       [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_F11); }},
      {R"("method":"valve.step","params":{"valve":2})",
       [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_F12); }},
      {R"("method":"method.set","params":{"cycleText":"3"})",
       [](MainWindow &w) {
         w.controls()->cycleEdit->setFocus();
         w.controls()->cycleEdit->selectAll();
         QTest::keyClick(w.controls()->cycleEdit, Qt::Key_3);
         w.canvas()->setFocus();
       }},
      {R"("method":"direction.set","params":{"direction":"right"})",
       [](MainWindow &w) { w.commandMenu()->action(id::kRightDirection)->trigger(); }},
      {R"("method":"output_mode.set","params":{"mode":"pump_speed"})",
       [](MainWindow &w) { w.commandMenu()->action(id::kPumpSpeed)->trigger(); }},
      {R"("method":"rotation.stop")",
       [](MainWindow &w) { w.commandMenu()->action(id::kRotatingStop)->trigger(); }},
      {R"("method":"rotation.start")",
       [](MainWindow &w) { w.commandMenu()->action(id::kRotatingStart)->trigger(); }},
      {R"("method":"stop")", [](MainWindow &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
      {R"("method":"config.write")",
       [](MainWindow &w) { w.commandMenu()->action(id::kConfigWrite)->trigger(); }},
  };
  return all;
}

TEST_F(RemoteCommandsTest, EachRequestMakesTheCardAccessesOfItsKey) {
  std::vector<std::vector<AccessEntry>> byHand, byRequest;
  start();
  takeLog();
  for (const Step &s : steps()) {
    s.byHand(*window);
    byHand.push_back(takeLog());
  }
  // The same start: without the file the keys' Config write stored.
  window.reset();
  std::remove((dir.path() + "/korvent.ini").c_str());
  start();
  takeLog();
  for (const Step &s : steps()) {
    const std::string reply = request(s.request);
    EXPECT_EQ(reply.find("\"error\""), std::string::npos) << s.request << ": " << reply;
    byRequest.push_back(takeLog());
  }
  ASSERT_EQ(byRequest.size(), byHand.size());
  for (std::size_t i = 0; i < byHand.size(); ++i) {
    EXPECT_EQ(byRequest[i], byHand[i]) << steps()[i].request;
    if (i < 11) { // every step but Config write touches the card
      EXPECT_FALSE(byHand[i].empty()) << steps()[i].request;
    }
  }
}

TEST_F(RemoteCommandsTest, WhileADialogIsOpenChangesAreRefusedAndStatusAnswers) {
  start();
  takeLog();
  std::string refused, status;
  auto ran = test::whenModal([&](QWidget *modal) {
    refused = request(R"("method":"run")");
    status = request(R"("method":"status")");
    qobject_cast<QDialog *>(modal)->reject();
  });
  menu().action(id::kWorkingData)->trigger();
  ASSERT_TRUE(*ran);
  EXPECT_NE(refused.find("\"error\""), std::string::npos) << refused;
  EXPECT_NE(status.find("\"result\""), std::string::npos) << status;
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(controller->runState(), kStopped);
}

} // namespace
} // namespace tavelor::testing
