/*
 * Runs loadConfig and saveConfig against a real korvent.ini in a fresh folder and compares whole
 * records and files byte by byte. Most loads start from records filled with a garbage pattern, so
 * a field the load fails to set shows as a difference; sampleImage gives file contents unlike the
 * defaults, so an old file can be told from a newly saved one. The failure tests take a copy of
 * the system's FileOps, swap one function for a stub and hand the copy to saveConfig. Those stubs
 * share gInjectedErrno and gWriteCalls, which a test has to set before the save. The last tests
 * cover error numbers, path joining and the start-up directory.
 */
#include "model/config_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "helpers/temp_dir.h"

namespace tavelor {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, so the comparison with the expected bytes
// fails instead of this helper.
Bytes readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncating matters where a test writes the same path again: no tail of a longer earlier file
// remains. The stream closes on return, so the bytes are in the file before the caller changes its
// mode or loads it.
void writeFile(const std::string &path, const Bytes &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Copies the object representation, so unused bytes behind a text count in a comparison as well. T
// has to be trivially copyable for this to be valid.
template <typename T> Bytes bytesOf(const T &value) {
  Bytes bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Tests compare the result byte for byte, which relies on every byte having a fixed value once
// buildDefaults is done.
ControllerRecords defaults() {
  ControllerRecords records;
  buildDefaults(records);
  return records;
}

// Fills every byte with 0x5A, so whatever a load leaves untouched stays recognisable. The cast to
// void * tells the compiler that overwriting the object as raw memory is intended.
ControllerRecords garbage() {
  ControllerRecords records;
  std::memset(static_cast<void *>(&records), 0x5A, sizeof records);
  return records;
}

// A file image that differs from the defaults in every part: three methods, slot 1 current,
// other factors and port, and a free slot with its own leftovers.
Bytes sampleImage() {
  ControllerRecords records = defaults();
  MethodTable &table = records.image.table;
  // Slots 0 to 2 are in use. Slot 7, filled below, lies beyond this index, so its text checks that
  // a load and a save carry free slots along unchanged.
  table.lastIndex = 2;
  table.currentIndex = 1;
  table.names[1].assign("Rinse");
  table.names[2].assign("Load");
  table.methods[1].cycleText.assign("5");
  table.methods[1].direction.set(kRight);
  table.methods[2].outputMode.set(kModeVolume);
  table.methods[7].description.assign("left behind in a free slot");
  records.image.settings.port.set(0x2BA);
  records.image.settings.speedFactor = Real6::fromBytes({0x87, 0, 0, 0, 0, 0x48});
  records.image.settings.volumeFactor = Real6::fromBytes({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C});
  return bytesOf(records.image);
}

// Each test works in a fresh directory of its own.
class ConfigFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running. Without it an empty folder path
    // would make temp.file return "/korvent.ini", a file in the root folder.
    ASSERT_TRUE(temp.ok()) << std::strerror(errno);
    dir = temp.path();
    path = temp.file("korvent.ini");
  }

  // Lists whatever the folder holds, so a temporary file left by a save shows as a second name
  // whatever it is called.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
      names.insert(entry.path().filename().string());
    return names;
  }

  // GoogleTest builds a new fixture object for each test, so the folder is created and removed
  // once per test.
  testing::TempDir temp{"tavelor-config"};
  std::string dir;
  std::string path;
};

TEST_F(ConfigFileTest, WithoutFileTheDefaultsAreBuiltAndThePortIsLeftAlone) {
  ControllerRecords records = garbage();
  // The caller's port has to survive: without a file the records get the defaults, but portAddress
  // is not overwritten with the port from them.
  std::uint16_t portAddress = 0x123;
  const LoadOutcome outcome = loadConfig(dir, records, portAddress);
  EXPECT_TRUE(outcome.result.ok());
  EXPECT_FALSE(outcome.found);
  EXPECT_EQ(portAddress, 0x123);
  EXPECT_EQ(bytesOf(records), bytesOf(defaults()));
  EXPECT_TRUE(entries().empty()); // nothing is written on loading
}

TEST_F(ConfigFileTest, DirectoryOfThatNameCountsAsNoFileAndCannotBeWritten) {
  fs::create_directory(path);
  ControllerRecords records = garbage();
  std::uint16_t portAddress = kDefaultPort;
  const LoadOutcome outcome = loadConfig(dir, records, portAddress);
  EXPECT_TRUE(outcome.result.ok());
  EXPECT_FALSE(outcome.found);
  EXPECT_EQ(bytesOf(records), bytesOf(defaults()));

  // The load above has replaced the garbage with the defaults, so the save has good records and
  // fails because of the directory alone. The directory must stay, with no temporary file beside
  // it.
  const ConfigResult saved = saveConfig(dir, records);
  EXPECT_EQ(saved.error, 5);
  EXPECT_EQ(saved.path, path);
  EXPECT_FALSE(saved.reason.empty());
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
}

TEST_F(ConfigFileTest, ShortFileIsError100AndChangesNothing) {
  // An empty file, a single byte and one byte too few, which is 6325 of 6326.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kConfigImageSize - 1}) {
    SCOPED_TRACE(size);
    Bytes image = sampleImage();
    image.resize(size);
    writeFile(path, image);
    ControllerRecords records = garbage();
    const Bytes before = bytesOf(records);
    std::uint16_t portAddress = kDefaultPort;
    const LoadOutcome outcome = loadConfig(dir, records, portAddress);
    // A short file still counts as found, so the caller can tell it from a missing one and does
    // not get the defaults in its place.
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.result.error, 100);
    EXPECT_EQ(outcome.result.path, path);
    EXPECT_EQ(bytesOf(records), before);
    EXPECT_EQ(portAddress, kDefaultPort);
  }
}

TEST_F(ConfigFileTest, LongerFileIsReadAsFarAsItsFirstImage) {
  Bytes file = sampleImage();
  // The 500 extra bytes come after the image and must neither cause an error nor reach the
  // records.
  file.insert(file.end(), 500, 0xEE);
  writeFile(path, file);
  ControllerRecords records = garbage();
  std::uint16_t portAddress = kDefaultPort;
  const LoadOutcome outcome = loadConfig(dir, records, portAddress);
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.reason;
  EXPECT_TRUE(outcome.found);
  EXPECT_EQ(bytesOf(records.image), sampleImage());
}

TEST_F(ConfigFileTest, LoadingFillsWorkingMethodLiveSettingsAndPort) {
  writeFile(path, sampleImage());
  ::chmod(path.c_str(), 0444); // a write-protected file loads all the same
  ControllerRecords records = garbage();
  std::uint16_t portAddress = kDefaultPort;
  const LoadOutcome outcome = loadConfig(dir, records, portAddress);
  ASSERT_TRUE(outcome.result.ok()) << outcome.result.reason;
  EXPECT_EQ(bytesOf(records.image), sampleImage());
  // The sample has currentIndex 1, so the working method is a copy of slot 1, whose cycle text "5"
  // is checked next. The live settings are likewise a copy of the settings in the image, and the
  // port comes from there too.
  EXPECT_EQ(bytesOf(records.workingMethod), bytesOf(records.image.table.methods[1]));
  EXPECT_EQ(records.workingMethod.cycleText.view(), "5");
  EXPECT_EQ(bytesOf(records.liveSettings), bytesOf(records.image.settings));
  EXPECT_EQ(portAddress, 0x2BA);
}

TEST_F(ConfigFileTest, IndexesBeyondTheTableAreBroughtIntoRange) {
  struct Case {
    std::uint8_t lastIndex, currentIndex;
    std::uint8_t expectedLast, expectedCurrent;
  };
  // The last index is limited to 9 first, then the current index to the limited last one. For
  // {200, 250} that gives 9 and then 9; in the reverse order the current index would stop at 200.
  // For {3, 7} the last index is fine and only the current one drops, to 3.
  const Case cases[] = {
      {9, 9, 9, 9}, {3, 7, 3, 3}, {10, 0, 9, 0}, {200, 250, 9, 9}, {255, 12, 9, 9}, {0, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.lastIndex} << "/" << int{c.currentIndex});
    Bytes file = sampleImage();
    // Ten methods of 610 bytes and ten names of 21 bytes come before the two indexes: 6100 + 210 =
    // 6310. The name damaged below is the tenth, at 6289 to 6309, right in front of them.
    file[6310] = c.lastIndex;
    file[6311] = c.currentIndex;
    // A name without its zero, as a damaged file may hold.
    std::memset(file.data() + 6100 + 21 * 9, 'z', 21);
    writeFile(path, file);

    ControllerRecords records = garbage();
    std::uint16_t portAddress = kDefaultPort;
    ASSERT_TRUE(loadConfig(dir, records, portAddress).result.ok());
    const MethodTable &table = records.image.table;
    EXPECT_EQ(table.lastIndex, c.expectedLast);
    EXPECT_EQ(table.currentIndex, c.expectedCurrent);
    EXPECT_EQ(bytesOf(records.workingMethod), bytesOf(table.methods[c.expectedCurrent]));
    // The field has 21 bytes but the view ends after 20, so a name without its zero does not run
    // on into the index bytes.
    EXPECT_EQ(table.names[9].view(), std::string(20, 'z'));

    // Apart from the two indexes the bytes stay as the file holds them.
    Bytes loaded = bytesOf(records.image);
    // Putting the raw indexes back into the copy lets the comparison cover all other bytes, so a
    // load that tidied up the damaged name would fail here.
    loaded[6310] = c.lastIndex;
    loaded[6311] = c.currentIndex;
    EXPECT_EQ(loaded, file);
  }
}

TEST_F(ConfigFileTest, WritingThenLoadingGivesBackEveryByteAndTheUnsavedEdits) {
  writeFile(path, sampleImage());
  ControllerRecords records = garbage();
  std::uint16_t portAddress = kDefaultPort;
  ASSERT_TRUE(loadConfig(dir, records, portAddress).result.ok());

  // The edits go into the working method and the live settings, not into the image. saveConfig has
  // to copy them into slot 1 and the image's settings before it writes, or the file would hold the
  // old values.
  records.workingMethod.description.assign("edited, not stored yet");
  records.workingMethod.speedText.assign("1,2,3");
  records.liveSettings.port.set(0x33A);
  records.liveSettings.speedFactor = kReal6One;
  const Bytes edited = bytesOf(records.workingMethod);

  const ConfigResult saved = saveConfig(dir, records);
  ASSERT_TRUE(saved.ok()) << saved.reason;
  EXPECT_EQ(saved.path, path);
  EXPECT_EQ(bytesOf(records.image.table.methods[1]), edited);
  EXPECT_EQ(bytesOf(records.image.settings), bytesOf(records.liveSettings));
  EXPECT_EQ(readFile(path), bytesOf(records.image));
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});

  // Starting from garbage proves that the values come from the file and not from the records just
  // saved.
  ControllerRecords again = garbage();
  std::uint16_t portAgain = kDefaultPort;
  ASSERT_TRUE(loadConfig(dir, again, portAgain).result.ok());
  EXPECT_EQ(bytesOf(again.image), bytesOf(records.image));
  EXPECT_EQ(bytesOf(again.workingMethod), edited);
  EXPECT_EQ(bytesOf(again.liveSettings), bytesOf(records.liveSettings));
  EXPECT_EQ(portAgain, 0x33A);
}

TEST_F(ConfigFileTest, FirstWriteAfterAStartWithoutFileHoldsTheDefaults) {
  ControllerRecords records = garbage();
  std::uint16_t portAddress = kDefaultPort;
  ASSERT_FALSE(loadConfig(dir, records, portAddress).found);
  ASSERT_TRUE(saveConfig(dir, records).ok());

  const Bytes file = readFile(path);
  ASSERT_EQ(file.size(), kConfigImageSize);
  const Bytes slot = bytesOf(defaults().workingMethod);
  // Slot i starts at byte 610 * i, and all ten slots hold the default method, not just the one in
  // use.
  for (std::size_t i = 0; i < kMethodSlots; ++i)
    EXPECT_TRUE(std::equal(slot.begin(), slot.end(), file.begin() + 610 * i)) << "slot " << i;
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&file[6100])), "Standard");
  // "Standard" takes 8 bytes, so from 6108 on the rest of the first name and the nine other names
  // must be zero. The comparison after the loop adds the indexes and settings.
  for (std::size_t i = 6100 + 8; i < 6310; ++i)
    EXPECT_EQ(file[i], 0) << "names byte " << i - 6100;
  EXPECT_EQ(file, bytesOf(defaults().image));
}

TEST_F(ConfigFileTest, WriteProtectedFileIsRefusedAndLeftAlone) {
  writeFile(path, sampleImage());
  ::chmod(path.c_str(), 0444);
  ControllerRecords records = defaults();
  // Renaming a new file over this one needs write permission on the folder only, so the refusal
  // depends on the save respecting the mode of the old file.
  const ConfigResult saved = saveConfig(dir, records);
  EXPECT_EQ(saved.error, 5);
  EXPECT_EQ(readFile(path), sampleImage());
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
}

TEST_F(ConfigFileTest, NewFileKeepsTheOldPermissionsOrFollowsTheUmask) {
  // The umask belongs to the whole process. The destructor restores it even when an ASSERT leaves
  // the test early, so later tests do not inherit 027.
  struct UmaskGuard {
    mode_t old = ::umask(027);
    ~UmaskGuard() { ::umask(old); }
  } guard;
  ControllerRecords records = defaults();
  ASSERT_TRUE(saveConfig(dir, records).ok());
  // With no old file the mode follows the umask: 0666 without the bits of 027 is 0640.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0640));

  ::chmod(path.c_str(), 0604);
  // The umask would give 0640 again, so 0604 can only have been taken over from the old file.
  ASSERT_TRUE(saveConfig(dir, records).ok());
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0604));
}

// Failures injected through the seam: the errno a step reports, or none for a step that
// writes fewer bytes than asked.
int gInjectedErrno = 0;
// Counts the calls of the write stubs that treat the first call differently. It must be 0 before
// each save, or the stub fails at once and no partial file comes about.
int gWriteCalls = 0;

int failOpenTemp(char *) {
  errno = gInjectedErrno;
  return -1;
}
// Writes a first part for real, so that a half-written temporary file exists, then fails.
ssize_t failSecondWrite(int fd, const void *buf, std::size_t count) {
  // The first call passes on at most 1000 bytes of the 6326, so the save has to call again and
  // meets the error with its temporary file part written.
  if (gWriteCalls++ == 0)
    return ::write(fd, buf, count < 1000 ? count : 1000);
  errno = gInjectedErrno;
  return -1;
}
int failFchmod(int, mode_t) {
  errno = gInjectedErrno;
  return -1;
}
int failFsync(int) {
  errno = gInjectedErrno;
  return -1;
}
// Closes the descriptor for real, so the repeated saves do not leak one each. errno is set
// afterwards because the real close may change it.
int failClose(int fd) {
  ::close(fd);
  errno = gInjectedErrno;
  return -1;
}
int failRename(const char *, const char *) {
  errno = gInjectedErrno;
  return -1;
}

TEST_F(ConfigFileTest, FailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
  struct Step {
    const char *name;
    void (*inject)(FileOps &);
  };
  // The lambdas capture nothing, which lets them convert to plain function pointers; the skip in
  // the loop compares such a pointer to recognise the first step.
  const Step steps[] = {
      {"temporary file", [](FileOps &ops) { ops.openTemp = failOpenTemp; }},
      {"write", [](FileOps &ops) { ops.write = failSecondWrite; }},
      {"permissions", [](FileOps &ops) { ops.fchmod = failFchmod; }},
      {"fsync", [](FileOps &ops) { ops.fsync = failFsync; }},
      {"close", [](FileOps &ops) { ops.close = failClose; }},
      {"rename", [](FileOps &ops) { ops.rename = failRename; }},
  };
  struct Failure {
    int systemError;
    int expected;
  };
  // A full disk and an exhausted quota share 101, and refused access and a read-only file system
  // share 5. EIO gives 29 here because this is a write; on a read it would be 30.
  const Failure failures[] = {{ENOSPC, 101}, {EDQUOT, 101}, {EIO, 29}, {EACCES, 5}, {EROFS, 5}};

  // Written once for all 29 saves: six steps times five errors, less the skipped pair. As each of
  // them must fail, the file has to hold these bytes after every round.
  writeFile(path, sampleImage());
  for (const Step &step : steps) {
    for (const Failure &failure : failures) {
      // A folder that refuses the temporary file has the file written in place instead
      // (config_save_target_test).
      if (step.inject == steps[0].inject && failure.systemError == EACCES)
        continue;
      SCOPED_TRACE(::testing::Message() << step.name << ", errno " << failure.systemError);
      FileOps ops = systemFileOps();
      step.inject(ops);
      gInjectedErrno = failure.systemError;
      gWriteCalls = 0;

      ControllerRecords records = defaults();
      const ConfigResult saved = saveConfig(dir, records, ops);
      EXPECT_EQ(saved.error, failure.expected);
      // The path reported is that of the configuration file, even when the step that failed worked
      // on the temporary one.
      EXPECT_EQ(saved.path, path);
      // The error text must belong to the step that failed, so the save has to keep errno before
      // its clean-up calls can change it.
      EXPECT_EQ(saved.reason, std::strerror(failure.systemError));
      EXPECT_EQ(readFile(path), sampleImage());
      EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
    }
  }
}

// At 700 bytes a call the 6326 bytes need ten writes, nine full ones and a last one of 26.
ssize_t writeInSmallPieces(int fd, const void *buf, std::size_t count) {
  return ::write(fd, buf, count < 700 ? count : 700);
}
// A return of 0 sets no errno. The save has to take it as a failure of its own, since repeating
// the call would never get further.
ssize_t writeStopsAfterAPiece(int fd, const void *buf, std::size_t count) {
  if (gWriteCalls++ == 0)
    return ::write(fd, buf, count < 700 ? count : 700);
  return 0;
}

TEST_F(ConfigFileTest, PartialWritesAreContinuedAndAWriteThatStopsIs101) {
  writeFile(path, sampleImage());
  FileOps ops = systemFileOps();
  ops.write = writeInSmallPieces;
  ControllerRecords records = defaults();
  ASSERT_TRUE(saveConfig(dir, records, ops).ok());
  EXPECT_EQ(readFile(path), bytesOf(defaults().image));

  writeFile(path, sampleImage());
  ops.write = writeStopsAfterAPiece;
  gWriteCalls = 0;
  const ConfigResult saved = saveConfig(dir, records, ops);
  EXPECT_EQ(saved.error, 101);
  EXPECT_EQ(readFile(path), sampleImage());
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
}

int failSyncDirectory(const char *) {
  errno = EIO;
  return -1;
}

TEST_F(ConfigFileTest, FailedDirectorySyncIsReportedAfterTheRename) {
  writeFile(path, sampleImage());
  FileOps ops = systemFileOps();
  ops.syncDirectory = failSyncDirectory;
  ControllerRecords records = defaults();
  EXPECT_EQ(saveConfig(dir, records, ops).error, 29);
  // Unlike the earlier steps, this one fails when the new file is already in place, so error 29
  // does not mean here that the old contents are still there.
  EXPECT_EQ(readFile(path), bytesOf(defaults().image));
  EXPECT_EQ(entries(), std::set<std::string>{"korvent.ini"});
}

TEST(ConfigErrorNumber, SystemErrorsMapToTheFileErrorNumbers) {
  struct Case {
    int systemError;
    int onRead, onWrite;
  };
  // EIO is the one entry that depends on the access. Errors without a number of their own give
  // 199, and so does 0, so a failure that left no errno is still reported as one.
  const Case cases[] = {
      {ENOENT, 2, 2},     {ENOTDIR, 3, 3},    {ENAMETOOLONG, 3, 3}, {ELOOP, 3, 3},
      {EMFILE, 4, 4},     {ENFILE, 4, 4},     {EACCES, 5, 5},       {EPERM, 5, 5},
      {EISDIR, 5, 5},     {EROFS, 5, 5},      {ETXTBSY, 5, 5},      {EIO, 30, 29},
      {ENOSPC, 101, 101}, {EDQUOT, 101, 101}, {EINVAL, 199, 199},   {EBADF, 199, 199},
      {0, 199, 199},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.systemError);
    EXPECT_EQ(configErrorNumber(c.systemError, FileAccess::kRead), c.onRead);
    EXPECT_EQ(configErrorNumber(c.systemError, FileAccess::kWrite), c.onWrite);
  }
}

TEST(ConfigPath, FileNameIsJoinedWithOneSlash) {
  EXPECT_EQ(configPath("/home/lab"), "/home/lab/korvent.ini");
  EXPECT_EQ(configPath("/home/lab/"), "/home/lab/korvent.ini");
  EXPECT_EQ(configPath("/"), "/korvent.ini");
}

// The start-up directory is the whole current directory, however long, and "." when the
// system cannot say which it is.
TEST_F(ConfigFileTest, StartupDirectoryIsTheFullCurrentDirectory) {
  // The current directory belongs to the whole process, so it is kept here and restored after each
  // capture, before the checks.
  const fs::path home = fs::current_path();
  // The system reports the current directory with links resolved, so the expected path must be
  // resolved too in case the temporary folder is reached through a link.
  fs::path deep = fs::canonical(dir);
  // Eight names of 60 characters with their slashes add 488 characters, enough for the check on
  // more than 480 below.
  for (int i = 0; i < 8; ++i)
    deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  fs::current_path(deep);
  const std::string captured = captureStartupDirectory();
  fs::current_path(home);
  EXPECT_GT(captured.size(), 480u);
  EXPECT_EQ(captured, deep.string());

  const fs::path gone = fs::path(dir) / "gone";
  fs::create_directory(gone);
  fs::current_path(gone);
  // Linux lets a process remove its own current directory, after which asking for its path fails.
  // That produces the case the fallback is for.
  fs::remove(gone);
  const std::string fallback = captureStartupDirectory();
  fs::current_path(home);
  EXPECT_EQ(fallback, ".");
}

} // namespace
} // namespace tavelor
