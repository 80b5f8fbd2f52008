// The dialogs' requests against the dialogs themselves: one session played once through the
// window's dialogs and once with requests, on the same window, gives the same card accesses
// step by step and the same configuration file after Config write.
#include "main_window_fixture.h"

#include <QAction>
#include <QComboBox>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialog_driver.h"
#include "helpers/file_bytes.h"
#include "model/ids.h"
#include "resources/dialog_templates.h"
#include "window_request.h"

namespace tavelor::testing {
namespace {

struct Step {
  const char *request; // method and params of the JSON-RPC request
  int command;         // the menu command that opens the dialog
  std::function<void(TemplateDialog &)> drive;
};

void retype(TemplateDialog &d, int field, const char *text) {
  d.edit(field)->selectAll();
  QTest::keyClicks(d.edit(field), QString::fromLatin1(text));
}
void ok(TemplateDialog &d) { QTest::keyClick(&d, Qt::Key_Return); }

const std::vector<Step> &steps() {
  static const std::vector<Step> all = {
      {R"("method":"method.insert","params":{"name":"Rinse"})", id::kInsertMethod,
       [](TemplateDialog &d) {
         retype(d, dialog_id::kMethodName, "Rinse");
         ok(d);
       }},
      {R"("method":"working_data.set","params":{"pumpText":"0.5","speedText":"1,2.5"})",
       id::kWorkingData,
       [](TemplateDialog &d) {
         retype(d, dialog_id::kPumpField, "0.5");
         retype(d, dialog_id::kSpeedField, "1,2.5");
         ok(d);
       }},
      {R"("method":"calibration.set","params":{"speed_factor":"2.5","volume_factor":"0"})",
       id::kCalibration,
       [](TemplateDialog &d) {
         retype(d, dialog_id::kSpeedFactor, "2.5");
         retype(d, dialog_id::kVolumeFactor, "0");
         ok(d);
       }},
      {R"("method":"interface.set","params":{"address":"$242"})", id::kInterfaceSetup,
       [](TemplateDialog &d) {
         QTest::keyClick(d.control(dialog_id::kAddressList), Qt::Key_Down);
         ok(d);
       }},
      {R"("method":"method.insert","params":{"name":""})", id::kInsertMethod, ok},
      {R"("method":"method.delete","params":{"number":" 1"})", id::kDeleteMethod,
       [](TemplateDialog &d) {
         retype(d, dialog_id::kMethodNumber, " 1");
         ok(d);
       }},
      {R"("method":"method.delete","params":{"number":"7"})", id::kDeleteMethod,
       [](TemplateDialog &d) {
         retype(d, dialog_id::kMethodNumber, "7");
         ok(d);
       }},
  };
  return all;
}

class DialogRequestsTest : public MainWindowTest {
protected:
  std::string request(const std::string &methodAndParams) {
    return windowRequest(*controller, methodAndParams);
  }
  std::string writtenFile() {
    request(R"("method":"config.write")");
    return fileBytes(dir.file("korvent.ini"));
  }
};

TEST_F(DialogRequestsTest, EachRequestMakesTheCardAccessesOfItsDialogsOk) {
  std::vector<std::vector<AccessEntry>> byDialog, byRequest;
  start();
  takeLog();
  for (const Step &s : steps()) {
    test::withTemplateDialog(menu().action(s.command), s.drive);
    byDialog.push_back(takeLog());
  }
  const std::string dialogFile = writtenFile();

  window.reset();
  std::remove(dir.file("korvent.ini").c_str());
  start();
  takeLog();
  std::vector<std::string> replies;
  for (const Step &s : steps()) {
    replies.push_back(request(s.request));
    byRequest.push_back(takeLog());
  }
  ASSERT_EQ(byRequest.size(), byDialog.size());
  for (std::size_t i = 0; i < byDialog.size(); ++i) {
    EXPECT_EQ(byRequest[i], byDialog[i]) << steps()[i].request;
    // Only the delete of a number that is not there deletes nothing; it is told as an error.
    EXPECT_EQ(replies[i].find("\"error\"") != std::string::npos, i + 1 == steps().size())
        << replies[i];
  }
  EXPECT_FALSE(byDialog[3].empty()); // the address dialog reads the card
  EXPECT_TRUE(writtenFile() == dialogFile) << "korvent.ini differs";
  EXPECT_EQ(card->portAddress(), 0x242);
}

} // namespace
} // namespace tavelor::testing
