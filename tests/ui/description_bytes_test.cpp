// The description as the configuration file gave it: the field shows it, and until the
// operator edits the field the method keeps it byte for byte, whatever its line breaks and
// however much of it the field can show.
#include "main_window_fixture.h"

#include "helpers/file_bytes.h"
#include "helpers/stored_table.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

using DescriptionBytesTest = MainWindowTest;

ControllerRecords describedTable(const std::string &description) {
  ControllerRecords records = tableOf({"Rinse", "Other"}, 0);
  records.image.table.methods[0].description.assign(description);
  return records;
}

TEST_F(DescriptionBytesTest, AnUneditedDescriptionIsWrittenBackAsItWasRead) {
  std::string tenLoneBreaks;
  for (int i = 0; i < 10; ++i)
    tenLoneBreaks += "abcdefghi\n"; // 100 characters; with CR LF breaks they would be 110
  for (const std::string &description :
       {std::string("Rinse\nwait\rdrain"), tenLoneBreaks, std::string("a\r\n\nb\r")}) {
    SCOPED_TRACE(description);
    window.reset();
    ASSERT_TRUE(writeTable(dir.path(), describedTable(description)).ok());
    const std::string stored = fileBytes(configPath(dir.path()));
    start();
    // Focus in and out, another method and back: every way the field reports or is shown.
    controls().descriptionEdit->setFocus();
    QTest::keyClick(controls().descriptionEdit, Qt::Key_End, Qt::ControlModifier);
    controls().cycleEdit->setFocus();
    menu().action(methodEntryId(1))->trigger();
    menu().action(methodEntryId(0))->trigger();
    EXPECT_EQ(controller->records().workingMethod.description.view(), description);
    menu().action(id::kConfigWrite)->trigger();
    EXPECT_TRUE(fileBytes(configPath(dir.path())) == stored);
  }
}

TEST_F(DescriptionBytesTest, OnceEditedTheDescriptionIsWhatTheFieldHoldsEvenAfterAnUndo) {
  ASSERT_TRUE(writeTable(dir.path(), describedTable("Rinse\nwait\rdrain")).ok());
  start();
  DescriptionEdit *edit = controls().descriptionEdit;
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Exclam, Qt::ShiftModifier);
  const MethodText &description = controller->records().workingMethod.description;
  EXPECT_EQ(description.view(), "Rinse\r\nwait\r\ndrain!");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(edit->toPlainText(), QStringLiteral("Rinse\nwait\ndrain"));
  EXPECT_EQ(description.view(), "Rinse\r\nwait\r\ndrain");
}

} // namespace
} // namespace tavelor::testing
