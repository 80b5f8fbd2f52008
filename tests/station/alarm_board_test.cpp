// An alarm is raised once when its cause comes, and is cleared only when its cause has gone
// and someone has acknowledged it, in either order; each step is one record event.
#include "station/alarm_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavelor {
namespace {

// Owns a board and collects what its hooks report: records as text, raises as kinds. The hooks
// capture this, so a Board must stay where it was built and not be copied or moved.
struct Board {
  explicit Board(AlarmSettings settings = {}) {
    AlarmBoardHooks hooks;
    hooks.record = [this](const RecordEvent &e) {
      // The fields bring their own leading comma, so kind and fields join without a separator, as
      // in the expected texts below.
      std::string text(e.kindName());
      text += e.fields();
      events.push_back(text);
    };
    hooks.raised = [this](AlarmKind kind, const std::string &) { raises.push_back(kind); };
    board = AlarmBoard(std::move(settings), std::move(hooks));
  }
  // Hands over the events and leaves the list empty, so each check sees only what came since the
  // last one.
  std::vector<std::string> take() { return std::exchange(events, {}); }
  AlarmBoard board;
  std::vector<std::string> events;
  std::vector<AlarmKind> raises;
};

const std::string kRaised =
    R"(alarm,"action":"raised","name":"card_lost","text":"the card is lost")";
const std::string kAcked =
    R"(alarm,"action":"acknowledged","name":"card_lost","text":"the card is lost","by":"socket:ada")";
const std::string kCleared =
    R"(alarm,"action":"cleared","name":"card_lost","text":"the card is lost")";

// A step: "+" the cause comes, "-" it goes, "ack" someone acknowledges.
struct Step {
  const char *what;
  // The events of this step alone, in order; empty means the step must record nothing.
  std::vector<std::string> events;
  // Whether the board still finds the alarm. It stays active after its cause has gone until
  // someone acknowledges it.
  bool activeAfter;
};

struct Case {
  const char *name;
  std::vector<Step> steps;
};

TEST(AlarmBoard, RaisedOnceAndClearedWhenGoneAndAcknowledged) {
  const std::vector<Case> cases = {
      {"gone, then acknowledged",
       {{"+", {kRaised}, true}, {"-", {}, true}, {"ack", {kAcked, kCleared}, false}}},
      {"acknowledged, then gone",
       {{"+", {kRaised}, true}, {"ack", {kAcked}, true}, {"-", {kCleared}, false}}},
      {"the cause again while active is the same alarm",
       {{"+", {kRaised}, true},
        {"+", {}, true},
        {"-", {}, true},
        {"+", {}, true},
        {"ack", {kAcked}, true},
        {"-", {kCleared}, false}}},
      {"raised again after it was cleared",
       {{"+", {kRaised}, true},
        {"ack", {kAcked}, true},
        {"-", {kCleared}, false},
        {"+", {kRaised}, true}}},
      {"nothing to acknowledge", {{"ack", {}, false}, {"-", {}, false}}},
  };
  for (const Case &c : cases) {
    // A fresh board for each case, so no alarm carries over from the one before.
    Board b;
    for (const Step &step : c.steps) {
      const std::string what = step.what;
      if (what == "ack")
        b.board.acknowledge(AlarmKind::kCardLost, "socket:ada");
      else
        b.board.setCondition(AlarmKind::kCardLost, what == "+", "the card is lost");
      EXPECT_EQ(b.take(), step.events) << c.name << ", at " << what;
      EXPECT_EQ(b.board.find(AlarmKind::kCardLost) != nullptr, step.activeAfter)
          << c.name << ", at " << what;
    }
  }
}

TEST(AlarmBoard, AcknowledgingTellsWhetherThereWasSomethingToAcknowledge) {
  Board b;
  // This leaves no event either: the take() below holds only the card_lost pair.
  EXPECT_EQ(b.board.acknowledge(AlarmKind::kVolume, "web"), AckResult::kNotActive);
  b.board.setCondition(AlarmKind::kCardLost, true, "the card is lost");
  EXPECT_EQ(b.board.acknowledge(AlarmKind::kCardLost, "socket:ada"), AckResult::kAcknowledged);
  // The second acknowledgement changes nothing, whoever sends it; the record keeps the first one's
  // name.
  EXPECT_EQ(b.board.acknowledge(AlarmKind::kCardLost, "mqtt"), AckResult::kAlreadyAcknowledged);
  EXPECT_EQ(b.take(), (std::vector<std::string>{kRaised, kAcked})) << "acknowledged once";
  ASSERT_EQ(b.board.active().size(), 1u);
  EXPECT_TRUE(b.board.active()[0].acknowledged);
  EXPECT_EQ(b.raises, std::vector<AlarmKind>{AlarmKind::kCardLost});
}

TEST(AlarmBoard, AnAlarmTurnedOffIsClearedAndOneTurnedOnIsRaisedForAPresentCause) {
  AlarmSettings off;
  // Turned off, the alarm is neither recorded nor raised, but the board still remembers the cause
  // and its text.
  off[AlarmKind::kCardLost].enabled = false;
  Board b(off);
  b.board.setCondition(AlarmKind::kCardLost, true, "the card is lost");
  EXPECT_TRUE(b.take().empty());
  EXPECT_TRUE(b.raises.empty());

  // No new setCondition() call comes here: the raised event, text included, is built from the
  // remembered cause.
  b.board.setSettings(AlarmSettings{});
  EXPECT_EQ(b.take(), std::vector<std::string>{kRaised});
  // Turning the alarm off clears it at once, though the cause is still present and nobody has
  // acknowledged it.
  b.board.setSettings(off);
  EXPECT_EQ(b.take(), std::vector<std::string>{kCleared});
  EXPECT_TRUE(b.board.active().empty());
}

} // namespace
} // namespace tavelor
