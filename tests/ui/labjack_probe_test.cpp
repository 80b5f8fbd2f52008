// The LabJack's probe from the window: set-up and the address dialog never wait for the
// device; the answer comes as an event, and only "no card" or a wait that runs out warns.
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <chrono>

#include "dialog_driver.h"
#include "labjack_window_fixture.h"
#include "model/ids.h"
#include "resources/dialog_templates.h"
#include "ui/address_dialog.h"
#include "ui/command_menu.h"

namespace tavelor::testing {
namespace {

using namespace std::chrono_literals;

using LabJackProbeTest = LabJackWindowTest;

TEST_F(LabJackProbeTest, StartUpGoesOnAtOnceAndWarnsOnlyForNoCardOrAWaitThatRunsOut) {
  struct Case {
    const char *what;
    float product;
    bool refuse;
    std::chrono::milliseconds delay;
    std::chrono::milliseconds wait;
    bool answers;
  };
  for (const Case c : {Case{"a slow T7", 7.0f, false, 50ms, 3000ms, true},
                       Case{"no device", 7.0f, true, 0ms, 3000ms, false},
                       Case{"another product", 8.0f, false, 0ms, 3000ms, false},
                       Case{"slower than the wait", 7.0f, false, 100ms, 50ms, false}}) {
    stop();
    device = std::make_unique<LabJackEmulator>(c.product);
    device->refuseConnections(c.refuse);
    device->setReplyDelay(c.delay);
    closeBoxes();
    LabJackTiming timing = quickTiming();
    timing.probeWait = c.wait;
    start(timing);
    EXPECT_TRUE(probes.empty()) << c.what << ": set-up waited for the answer";
    EXPECT_TRUE(boxTexts.empty()) << c.what;
    ASSERT_TRUE(runUntil([&] { return !probes.empty(); })) << c.what;
    if (!c.refuse && c.product == 7.0f) {
      ASSERT_TRUE(io->waitSettled(3s)) << c.what; // a late answer has come and is dropped
    }
    ASSERT_TRUE(runUntil([&] { return c.answers || !boxTexts.empty(); })) << c.what;
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    EXPECT_EQ(probes, std::vector<bool>{c.answers}) << c.what;
    EXPECT_EQ(controller->probeOk(), c.answers) << c.what;
    EXPECT_EQ(boxTexts,
              c.answers ? std::vector<QString>{} : std::vector<QString>{"Interface XLD-48 error"})
        << c.what;
  }
}

TEST_F(LabJackProbeTest, TheAddressDialogsStatusLineKeepsItsTextUntilTheAnswerComes) {
  start();
  ASSERT_TRUE(runUntil([&] { return !probes.empty(); }));
  auto status = [](TemplateDialog &d) {
    return static_cast<QLabel *>(d.control(dialog_id::kAddressStatus))->text();
  };
  std::vector<QString> seen;
  auto ran = test::whenTemplateDialog([&](TemplateDialog &d) {
    seen.push_back(status(d)); // the template's own text: nothing has answered yet
    EXPECT_TRUE(runUntil([&] { return status(d) != QStringLiteral("Text"); }));
    seen.push_back(status(d));
    // The device goes: the next pick's answer is "no card", the old text stays until then.
    device->refuseConnections(true);
    device->dropAfter(0);
    QTest::keyClick(d.control(dialog_id::kAddressList), Qt::Key_Down);
    seen.push_back(status(d));
    EXPECT_TRUE(runUntil([&] { return status(d) == QStringLiteral("not ready"); }));
    seen.push_back(status(d));
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  window->commandMenu()->action(id::kInterfaceSetup)->trigger();
  ASSERT_TRUE(*ran);
  EXPECT_EQ(seen, (std::vector<QString>{"Text", "interface OK", "interface OK", "not ready"}));
  EXPECT_EQ(probes, (std::vector<bool>{true, true})) << "the address in force answered";
}

} // namespace
} // namespace tavelor::testing
