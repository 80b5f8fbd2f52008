// Config write on the bare controller: the bytes of the file on disk, the next start from it,
// and a failed write reported while everything goes on.
#include "controller_fixture.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/config_file.h"
#include "model/number_text.h"

namespace tavelor::testing {
namespace {

using ControllerConfigTest = ControllerTest;

std::vector<char> fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ControllerConfigTest, ConfigWriteStoresTheMethodOnScreenAndTheLiveSettings) {
  startQuietly();
  type(id::kValve2Edit, ",0.5");
  ctl().menuCommand(id::kRightDirection);
  view.addressDialog = [](std::uint16_t, const ControllerView::AddressPicked &) {
    return std::optional<std::uint16_t>(0x282);
  };
  ctl().interfaceSetup();
  view.calibrationTexts.push_back(std::pair<std::string, std::string>{"2.5", "1.0000"});
  ctl().calibration();
  view.take();
  takeLog();

  ctl().menuCommand(id::kConfigWrite);
  EXPECT_TRUE(view.take().empty());
  EXPECT_TRUE(takeLog().empty());

  ControllerRecords expected{};
  buildDefaults(expected);
  MethodRecord &m = expected.image.table.methods[0];
  m.valve2Text.assign("0.1,0.5");
  m.direction.set(kRight);
  expected.image.settings.port.set(0x282);
  expected.image.settings.speedFactor = textToReal("2.5").value;
  std::vector<char> image(kConfigImageSize);
  std::memcpy(image.data(), &expected.image, kConfigImageSize);
  EXPECT_EQ(fileBytes(configPath(dir.path())), image);
  EXPECT_EQ(std::memcmp(&ctl().records().image, &expected.image, kConfigImageSize), 0);

  // The next start gives the method back as it was on screen, at the stored address.
  start(0x282);
  EXPECT_EQ(card->portAddress(), 0x282);
  EXPECT_TRUE(ctl().radioChecked(id::kRightDirection));
  EXPECT_EQ(callsOf(view.take(), {"field 964", "warning"}), Calls{"field 964 0.1,0.5"});
}

TEST_F(ControllerConfigTest, AFailedWriteIsReportedAndTheProgramRunsOnWithNothingLost) {
  const std::string blocker = configPath(dir.path());
  ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0); // a directory of that name counts as no file
  startQuietly();
  ctl().startCycle();
  type(id::kValve1Edit, ",1");
  view.take();
  takeLog();
  const ConfigResult result = ctl().writeConfiguration();
  EXPECT_EQ(result.error, 5);
  EXPECT_EQ(result.path, blocker);
  const Calls calls = view.take();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "critical Runtime error 5 at 0001:0F12.\n" + blocker + ": " + result.reason);
  EXPECT_FALSE(result.reason.empty());
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(ctl().runState(), kCycleRunning);
  EXPECT_EQ(working().valve1Text.view(), "0.1,1");
  EXPECT_TRUE(std::filesystem::is_directory(blocker));
}

// A command from outside runs as its key does, but each box it would show comes back to the
// caller instead; the window's own commands still show theirs.
TEST_F(ControllerConfigTest, AnUnattendedCommandHandsBackItsBoxAndShowsNone) {
  startQuietly();
  const std::string fifo = configPath(dir.path());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ctl().startCycle();
  view.take();
  takeLog();

  const auto written = ctl().unattended([&] { ctl().menuCommand(id::kConfigWrite); }, "mqtt");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->kind, MessageKind::kCritical);
  EXPECT_EQ(written->error, 5);
  EXPECT_EQ(written->text.rfind("Runtime error 5 at 0001:0F12.\n" + fifo + ": ", 0), 0u)
      << written->text;
  EXPECT_TRUE(view.take().empty());
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(ctl().runState(), kCycleRunning);
  EXPECT_FALSE(ctl().inUnattended());

  const auto lost = ctl().unattended([&] { ctl().stopForLostCard("Connection lost"); }, "mqtt");
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->text, "Connection lost");
  EXPECT_EQ(lost->error, std::nullopt);
  EXPECT_EQ(callsOf(view.take(), {"warning", "critical"}), Calls{});
  EXPECT_EQ(ctl().runState(), kStopped);

  // A command that shows no box hands nothing back, and the window's write shows its box.
  EXPECT_EQ(ctl().unattended([&] { ctl().menuCommand(id::kNextSpeed); }, "mqtt"), std::nullopt);
  view.take();
  ctl().menuCommand(id::kConfigWrite);
  const Calls shown = view.take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "critical " + written->text);
}

} // namespace
} // namespace tavelor::testing
