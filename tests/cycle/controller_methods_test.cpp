// The Methods menu on the bare controller: inserting, deleting and selecting methods, with the
// menu entries and the check mark the view is told of, the records and the card.
#include "controller_fixture.h"

#include <cstring>

namespace tavelor::testing {
namespace {

class ControllerMethodsTest : public ControllerTest {
protected:
  // The calls that change the method entries, and the dialogs asked.
  Calls menuCalls() {
    return callsOf(view.take(), {"ask", "insert", "remove", "label", "mark 41"});
  }

  void insert(const std::string &name) {
    view.methodNames.push_back(name);
    ctl().menuCommand(id::kInsertMethod);
  }
  void remove(const std::string &number) {
    view.methodNumbers.push_back(number);
    ctl().menuCommand(id::kDeleteMethod);
  }
  void select(int slot) { ctl().menuCommand(methodEntryId(slot)); }
  std::string valve1(int slot) {
    return table().methods[static_cast<std::size_t>(slot)].valve1Text.str();
  }
};

TEST_F(ControllerMethodsTest, InsertPutsTheNewEntryOnTopAndLabelsAndMarksEveryEntry) {
  startQuietly();
  insert("B");
  EXPECT_EQ(menuCalls(), (Calls{"ask name", "insert 418 419 B", "label 419 &1 - B", "mark 419 0",
                                "label 418 &0 - Standard", "mark 418 0", "mark 419 1"}));
  // The control refresh and the schedule write the card, at the speed in force.
  EXPECT_EQ(takeLog(), Accesses().repeat(5, kDac15, 0x01).entries);
  insert("C");
  EXPECT_EQ(menuCalls(), (Calls{"ask name", "insert 417 418 C", "label 419 &2 - C", "mark 419 0",
                                "label 418 &1 - B", "mark 418 0", "label 417 &0 - Standard",
                                "mark 417 0", "mark 419 1"}));
  EXPECT_EQ(table().lastIndex, 2);
  EXPECT_EQ(table().currentIndex, 0);
  EXPECT_EQ(table().names[0].view(), "C");
  EXPECT_EQ(table().names[2].view(), "Standard");
  EXPECT_TRUE(ctl().menuChecked(419));
  EXPECT_FALSE(ctl().menuChecked(418));
}

TEST_F(ControllerMethodsTest, InsertCancelledOrOnAFullTableChangesNothing) {
  startQuietly();
  ctl().menuCommand(id::kInsertMethod); // no name: the dialog was cancelled
  EXPECT_EQ(view.take(), Calls{"ask name"});
  EXPECT_TRUE(takeLog().empty());
  for (int i = 1; i <= 9; ++i)
    insert("M" + std::to_string(i));
  ASSERT_EQ(table().lastIndex, 9);
  view.take();
  takeLog();
  insert("X");
  EXPECT_EQ(view.take(), Calls{"warning Too many methods"});
  EXPECT_TRUE(takeLog().empty());
  EXPECT_EQ(table().lastIndex, 9);
  EXPECT_EQ(table().names[0].view(), "M9");
  view.methodNames.clear();
}

TEST_F(ControllerMethodsTest, SelectStoresTheEditsOfTheMethodOnScreenAndDrawsTheChart) {
  startQuietly();
  insert("B");
  insert("C");
  view.take();
  select(1); // B
  const Calls calls = view.take();
  EXPECT_EQ(callsOf(calls, {"mark 41"}),
            (Calls{"mark 419 0", "mark 418 0", "mark 417 0", "mark 418 1"}));
  EXPECT_EQ(calls.back(), "draw");
  type(id::kValve1Edit, ",0.5");
  // B, with its edit not yet stored, is copied into a new method D.
  insert("D");
  EXPECT_EQ(table().names[0].view(), "D");
  EXPECT_EQ(valve1(0), "0.1,0.5");
  EXPECT_EQ(valve1(2), "0.1,0.5"); // B kept its edit
  EXPECT_EQ(valve1(1), "0.1");     // C
  EXPECT_EQ(table().currentIndex, 0);

  // Selecting the method on screen keeps its edit and draws the chart again.
  type(id::kValve2Edit, ",1");
  view.take();
  select(0);
  EXPECT_EQ(working().valve2Text.view(), "0.1,1");
  EXPECT_EQ(callsOf(view.take(), {"field 964", "draw"}), (Calls{"field 964 0.1,1", "draw"}));
}

TEST_F(ControllerMethodsTest, EntriesBeyondTheTableSelectNothing) {
  startQuietly();
  insert("B");
  view.take();
  takeLog();
  for (int entry : {methodEntryId(2), methodEntryId(9)}) {
    SCOPED_TRACE(entry);
    ctl().menuCommand(entry);
    EXPECT_TRUE(view.take().empty());
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(table().currentIndex, 0);
  }
}

TEST_F(ControllerMethodsTest, DeleteByTheVisibleNumberRemovesTheTopEntryAndKeepsTheEditsOnScreen) {
  startQuietly();
  insert("B");
  insert("C");
  insert("D");
  select(2); // B
  type(id::kValve1Edit, ",0.7");
  view.take();

  // D goes; slot 2 now holds the first method, which becomes current as it was stored.
  remove("3");
  const Calls calls = view.take();
  EXPECT_EQ(callsOf(calls, {"ask", "remove", "label", "mark 41"}),
            (Calls{"ask number", "remove 416", "label 419 &2 - C", "mark 419 0", "label 418 &1 - B",
                   "mark 418 0", "label 417 &0 - Standard", "mark 417 0", "mark 417 1"}));
  EXPECT_EQ(calls.back(), "draw");
  EXPECT_EQ(table().currentIndex, 2);
  EXPECT_EQ(working().valve1Text.view(), "0.1");
  select(1);
  EXPECT_EQ(working().valve1Text.view(), "0.1,0.7"); // B's edit survived the delete

  // Number 0 while the top method is current: the next one down becomes current.
  select(2);
  view.take();
  remove(" 0");
  EXPECT_EQ(menuCalls(), (Calls{"ask number", "remove 417", "label 419 &1 - C", "mark 419 0",
                                "label 418 &0 - B", "mark 418 0", "mark 418 1"}));
  EXPECT_EQ(table().lastIndex, 1);
  EXPECT_EQ(working().valve1Text.view(), "0.1,0.7");
}

TEST_F(ControllerMethodsTest, RefusedDeletesChangeNothingAndOneMethodAsksNothing) {
  startQuietly();
  remove("0");
  EXPECT_TRUE(view.take().empty()); // a single method: no dialog at all
  EXPECT_EQ(view.methodNumbers.size(), 1u);
  view.methodNumbers.clear();

  insert("B");
  insert("C");
  type(id::kValve1Edit, ",2");
  view.take();
  takeLog();
  const ControllerRecords before = ctl().records();
  const std::optional<std::string> refused[] = {"1 ", "x", "3", "-1", "", "1.0", std::nullopt};
  for (const auto &number : refused) {
    SCOPED_TRACE(number.value_or("(cancelled)"));
    view.methodNumbers.push_back(number);
    ctl().menuCommand(id::kDeleteMethod);
    EXPECT_EQ(view.take(), Calls{"ask number"});
    EXPECT_TRUE(takeLog().empty());
    EXPECT_EQ(std::memcmp(&ctl().records(), &before, sizeof before), 0);
  }
}

} // namespace
} // namespace tavelor::testing
