// One long session of an operator played twice, each time on a simulated card and in a folder
// of its own: through the real window with keys, clicks and menu commands, and as the same
// steps called on a bare controller.  Both must make the same card accesses and write the same
// configuration file.
#include "main_window_fixture.h"

#include <QAction>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "helpers/field_text.h"
#include "helpers/recording_view.h"
#include "helpers/stored_table.h"
#include "model/config_file.h"
#include "model/ids.h"

namespace tavelor::testing {
namespace {

constexpr std::uint32_t kSessionStart = 1000; // the fixture's clock at start-up

enum class Do {
  kKey,        // the command's accelerator on the window
  kButton,     // a click on the push button of that number
  kRadio,      // a click on the radio of that number
  kMenu,       // the command chosen from the menu bar
  kType,       // keys typed at the end of an edit field ('\n' a line break)
  kTicksUntil, // cycle ticks every 55 ms until `ms` after the session's start
};

struct Step {
  Do what;
  int id = 0;
  const char *text = "";
  std::uint32_t ms = 0;
};

const Step kSession[] = {
    {Do::kKey, id::kRun},
    {Do::kTicksUntil, 0, "", 3000},
    // Edits typed during the run: a second speed, and a pump time to reach it.
    {Do::kType, id::kSpeedEdit, ",3"},
    {Do::kType, id::kPumpEdit, "0.05"},
    {Do::kTicksUntil, 0, "", 7000},
    {Do::kKey, id::kValve1Next},
    {Do::kKey, id::kValve2Next},
    {Do::kKey, id::kNextSpeed},
    {Do::kKey, id::kFastRotation},
    {Do::kTicksUntil, 0, "", 9000},
    {Do::kRadio, id::kLeftDirection},
    {Do::kType, id::kValve1Edit, ",0.2"},
    {Do::kTicksUntil, 0, "", 14000},
    {Do::kMenu, id::kPumpSpeed}, // the runner goes on by hand
    {Do::kTicksUntil, 0, "", 16000},
    {Do::kButton, id::kValve2Next},
    // Another method, with a cycle of 15 seconds, run through several restarts.
    {Do::kMenu, methodEntryId(0)},
    {Do::kKey, id::kRun},
    {Do::kTicksUntil, 0, "", 40000},
    {Do::kType, id::kDescriptionEdit, "\nrun 2"},
    {Do::kType, id::kCycleEdit, "5"}, // 0.255 minutes
    {Do::kTicksUntil, 0, "", 70000},
    {Do::kKey, id::kStop},
    {Do::kKey, id::kNextSpeed},
    {Do::kButton, id::kNextSpeed},
    {Do::kKey, id::kValve2Next},
    {Do::kMenu, id::kConfigWrite},
};

// Three methods, the middle one current: it opens the session.
void writeStartupFile(const std::string &folder) {
  ControllerRecords records = tableOf({"Rinse", "Load", "Elute"}, 1);
  MethodTable &table = records.image.table;
  // Load is the default method on the right; Rinse is short and busy; Elute sets a speed.
  const struct {
    std::size_t slot;
    MethodText MethodRecord::*text;
    const char *value;
  } texts[] = {{0, &MethodRecord::cycleText, "0.25"},    {0, &MethodRecord::valve1Text, "0.05,0.1"},
               {0, &MethodRecord::valve2Text, "0.2"},    {0, &MethodRecord::pumpText, "0.1,0.2"},
               {0, &MethodRecord::speedText, "1,2,0.5"}, {0, &MethodRecord::description, "Rinse"},
               {2, &MethodRecord::cycleText, "1"},       {2, &MethodRecord::speedText, "3,1"},
               {2, &MethodRecord::pumpText, "0.5"}};
  for (const auto &t : texts)
    (table.methods[t.slot].*t.text).assign(t.value);
  table.methods[1].direction.set(kRight);
  table.methods[2].outputMode.set(kModePumpSpeed);
  ASSERT_TRUE(writeTable(folder, records).ok());
}

std::vector<char> fileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

std::string describe(const std::vector<AccessEntry> &log, std::size_t at) {
  if (at >= log.size())
    return "(end)";
  static const char *const kinds[] = {"outw", "outb", "inb"};
  const AccessEntry &a = log[at];
  char text[48];
  std::snprintf(text, sizeof text, "%s 0x%X 0x%X x%u", kinds[static_cast<int>(a.kind)], a.port,
                a.value, static_cast<unsigned>(a.count));
  return "#" + std::to_string(at) + " " + text;
}

// The session's steps as calls of a bare controller: the operation each command names.
class BareSession {
public:
  BareSession() {
    controller.setView(&view);
    controller.setCycleTimer(&view);
    controller.setCycleTimer(&view);
    controller.setChartRect(chartRectForScreen(800, 600));
  }

  void play(const Step &step) {
    switch (step.what) {
    case Do::kKey:
    case Do::kMenu:
      operate(step.id);
      break;
    case Do::kButton:
      controller.buttonCommand(step.id);
      break;
    case Do::kRadio:
      controller.radioClicked(step.id);
      break;
    case Do::kType:
      type(step.id, step.text);
      break;
    case Do::kTicksUntil:
      while (clock.now() + kCycleTimerMs <= kSessionStart + step.ms) {
        clock.advance(kCycleTimerMs);
        controller.onCycleTick();
      }
      break;
    }
  }

  TempDir dir{"tavelor-bare-session"};
  SimulatedCard simulated{kDefaultPort};
  InterfaceCard card{simulated, kDefaultPort};
  ManualTickClock clock{kSessionStart};
  RecordingView view;
  Controller controller{{card, clock, dir.path()}};

private:
  void operate(int command) {
    switch (command) {
    case id::kRun:
      controller.startCycle();
      return;
    case id::kStop:
      controller.stopCycle();
      return;
    case id::kNextSpeed:
      controller.nextSpeed();
      return;
    case id::kFastRotation:
      controller.fastRotation();
      return;
    case id::kValve1Next:
      controller.stepValves(true, false);
      return;
    case id::kValve2Next:
      controller.stepValves(false, true);
      return;
    case id::kConfigWrite:
      controller.writeConfiguration();
      return;
    case id::kOutputVoltage:
    case id::kPumpSpeed:
    case id::kVolumePerMinute:
      controller.setOutputMode(static_cast<OutputMode>(command));
      return;
    default:
      break;
    }
    if (command >= id::kMethodEntryLast && command <= id::kMethodEntryFirst)
      controller.selectMethod(slotOfMethodEntry(command));
    else
      controller.menuCommand(command);
  }

  // Every key is a report of the field's whole text, changed by the operator.
  void type(int fieldId, std::string_view keys) {
    std::string held = boundFieldText(controller.records().workingMethod, fieldId).str();
    for (char c : keys) {
      held += c == '\n' ? std::string("\r\n") : std::string(1, c);
      controller.fieldNotified(fieldId, held, true);
    }
  }
};

class SessionReplayTest : public MainWindowTest {
protected:
  void play(const Step &step) {
    switch (step.what) {
    case Do::kKey: {
      const auto [key, ctrl] = keyOf(step.id);
      QTest::keyClick(window.get(), key, ctrl ? Qt::ControlModifier : Qt::NoModifier);
      break;
    }
    case Do::kButton:
    case Do::kRadio:
      QTest::mouseClick(controls().byId(step.id), Qt::LeftButton);
      break;
    case Do::kMenu:
      menu().action(step.id)->trigger();
      break;
    case Do::kType:
      type(step.id, step.text);
      break;
    case Do::kTicksUntil:
      while (clock.now() + kCycleTimerMs <= kSessionStart + step.ms) {
        clock.advance(kCycleTimerMs);
        controller->onCycleTick();
      }
      break;
    }
  }

private:
  static std::pair<Qt::Key, bool> keyOf(int command) {
    switch (command) {
    case id::kRun:
      return {Qt::Key_R, true};
    case id::kStop:
      return {Qt::Key_Escape, false};
    case id::kNextSpeed:
      return {Qt::Key_F9, false};
    case id::kFastRotation:
      return {Qt::Key_F10, false};
    case id::kValve1Next:
      return {Qt::Key_F11, false};
    default:
      return {Qt::Key_F12, false};
    }
  }

  void type(int fieldId, const char *keys) {
    QWidget *field = controls().byId(fieldId);
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    for (const char *k = keys; *k; ++k) {
      if (*k == '\n')
        QTest::keyClick(field, Qt::Key_Return);
      else
        QTest::keyClicks(field, QString(QLatin1Char(*k)));
    }
  }
};

TEST_F(SessionReplayTest, TheWindowAndTheBareControllerMakeTheSameAccessesAndTheSameFile) {
  BareSession bare;
  writeStartupFile(dir.path());
  writeStartupFile(bare.dir.path());

  start();
  for (const Step &step : kSession)
    play(step);

  ASSERT_TRUE(bare.controller.loadConfiguration().result.ok());
  bare.controller.setUp();
  for (const Step &step : kSession)
    bare.play(step);

  const std::vector<AccessEntry> windowLog = takeLog();
  const std::vector<AccessEntry> bareLog(bare.simulated.log().begin(), bare.simulated.log().end());
  // Nothing dropped from either log, and a session that did real work.
  ASSERT_LT(windowLog.size(), SimulatedCard::kDefaultLogCapacity);
  EXPECT_GT(windowLog.size(), 5000u);
  EXPECT_EQ(simulated->accessCount(), bare.simulated.accessCount());
  std::size_t same = 0;
  while (same < windowLog.size() && same < bareLog.size() && windowLog[same] == bareLog[same])
    ++same;
  EXPECT_EQ(same, windowLog.size())
      << "window: " << describe(windowLog, same) << ", controller: " << describe(bareLog, same);
  EXPECT_EQ(windowLog.size(), bareLog.size());
  EXPECT_GE(simulated->valvePulses(1), 8u);
  EXPECT_EQ(simulated->valvePulses(1), bare.simulated.valvePulses(1));
  EXPECT_EQ(simulated->valvePulses(2), bare.simulated.valvePulses(2));

  const std::vector<char> windowFile = fileBytes(configPath(dir.path()));
  ASSERT_EQ(windowFile.size(), kConfigImageSize);
  EXPECT_TRUE(windowFile == fileBytes(configPath(bare.dir.path())));
  const ControllerRecords &records = bare.controller.records();
  EXPECT_EQ(std::memcmp(&records, &controller->records(), sizeof records), 0);
  // The session's edits reached the file: Load with its click, mode and texts, and Rinse,
  // current, with its own.
  const MethodTable &table = records.image.table;
  EXPECT_EQ(table.methods[1].direction.get(), kLeft);
  EXPECT_EQ(table.methods[1].outputMode.get(), kModePumpSpeed);
  EXPECT_EQ(table.methods[1].valve1Text.view(), "0.1,0.2");
  EXPECT_EQ(table.methods[1].speedText.view(), "1.5,3");
  EXPECT_EQ(table.currentIndex, 0);
  EXPECT_EQ(table.methods[0].description.view(), "Rinse\r\nrun 2");
  EXPECT_EQ(table.methods[0].cycleText.view(), "0.255");
  EXPECT_TRUE(bare.view.of("critical").empty());
}

} // namespace
} // namespace tavelor::testing
