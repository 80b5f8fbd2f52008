// Config write through the real window writes the file that "korvent.ini" reaches: through a
// link, keeping its owner, never a FIFO, and in place when the folder refuses a new file.
#include "main_window_fixture.h"

#include <QMessageBox>

#include <filesystem>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "helpers/file_bytes.h"
#include "helpers/file_owners.h"
#include "modal_helpers.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

namespace fs = std::filesystem;

class ConfigWriteTargetTest : public MainWindowTest {
protected:
  void SetUp() override {
    ::chmod(dir.path().c_str(), 0755); // the unprivileged saver works in it too
    path = dir.path() + "/korvent.ini";
  }
  void TearDown() override {
    ::chmod(dir.path().c_str(), 0755);
    MainWindowTest::TearDown();
  }

  // A first file, written by the window itself; then an edit that only the next write holds.
  void startWithAFileAndAnEdit() {
    start();
    window->command(id::kConfigWrite, CommandSource::kMenu);
    ASSERT_EQ(fileBytes(path).size(), kConfigImageSize);
    QTest::keyClicks(controls().valve1Edit, ",1.5");
  }

  // Config write from the menu; the text of the message box it shows, empty without one.
  // The handler looks a few times only and is used up before the next test opens anything.
  QString configWrite() {
    QString text;
    auto ran = test::whenModal(
        [&](QWidget *modal) {
          if (auto *box = qobject_cast<QMessageBox *>(modal))
            text = box->text();
          modal->close();
        },
        3);
    window->command(id::kConfigWrite, CommandSource::kMenu);
    for (int round = 0; round < 6; ++round)
      QApplication::processEvents();
    return *ran ? text : QString();
  }

  bool holdsTheEdit(const std::string &file) {
    const std::string bytes = fileBytes(file);
    return bytes.size() == kConfigImageSize && bytes.find("0.1,1.5") != std::string::npos;
  }

  std::string path;
};

TEST_F(ConfigWriteTargetTest, ALinkStaysAndTheFileItLeadsToIsWritten) {
  fs::create_directory(dir.path() + "/store");
  const std::string real = dir.path() + "/store/real.ini";
  startWithAFileAndAnEdit();
  fs::rename(path, real);
  fs::create_symlink("store/real.ini", path);

  EXPECT_EQ(configWrite(), QString());
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), "store/real.ini");
  EXPECT_TRUE(holdsTheEdit(real));
}

TEST_F(ConfigWriteTargetTest, AFifoOfThatNameIsRefusedWithError5AndTheWindowRunsOn) {
  startWithAFileAndAnEdit();
  controller->startCycle();
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);

  const QString text = configWrite();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Runtime error 5 at ")));
  EXPECT_TRUE(text.endsWith(QString::fromStdString(path) + QStringLiteral(": not a regular file")))
      << text.toStdString();
  EXPECT_TRUE(fs::is_fifo(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(controller->runState(), kCycleRunning);
}

TEST_F(ConfigWriteTargetTest, TheFileKeepsItsOwnerAndGroup) {
  if (!runAsSuperuser())
    GTEST_SKIP() << "another user's file needs the superuser";
  startWithAFileAndAnEdit();
  ASSERT_EQ(::chown(path.c_str(), kOtherUid, kOtherGid), 0);

  EXPECT_EQ(configWrite(), QString());
  EXPECT_EQ(statusOf(path).st_uid, kOtherUid);
  EXPECT_EQ(statusOf(path).st_gid, kOtherGid);
  EXPECT_TRUE(holdsTheEdit(path));
}

TEST_F(ConfigWriteTargetTest, AFolderThatRefusesANewFileHasTheFileWrittenInPlace) {
  startWithAFileAndAnEdit();
  ASSERT_EQ(::chown(path.c_str(), UnprivilegedSaver::uid(), UnprivilegedSaver::gid()), 0);
  if (!runAsSuperuser())
    ::chmod(dir.path().c_str(), 0555);
  const ino_t inode = statusOf(path).st_ino;

  QString text;
  {
    UnprivilegedSaver saver;
    text = configWrite();
  }
  EXPECT_EQ(text, QString());
  EXPECT_EQ(statusOf(path).st_ino, inode);
  EXPECT_TRUE(holdsTheEdit(path));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace tavelor::testing
