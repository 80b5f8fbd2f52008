/*
 * Builds the station window and keeps it in step with snapshots of the station. refresh() has the
 * source fill snapshot_, formats it through stationText() and hands each text to a label that
 * ignores one it already shows. What the operator does goes the other way as signals, with valves
 * counted from 1, and the window changes no station itself. Read-outs are settled at the first
 * showing and again after each resize, so that new texts do not lay the window out.
 * openStationWindow() creates the window, places it near its owner and shows it.
 */
#include "ui/station_window.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "station/run_record.h"
#include "ui/event_table.h"
#include "ui/position_field.h"
#include "ui/read_out.h"

namespace tavelor {
namespace {

// The space in pixels between the owner's frame and this window, used both below and above the
// owner.
constexpr int kGapToOwner = 8;

void setText(ReadOut *label, const std::string &text) {
  label->showText(QString::fromStdString(text)); // repaints only on a new text
}

// Clicks and the wheel work it; the keys stay with the main window.
QSpinBox *spinBox(const std::string &name, int low, int high) {
  auto *spin = new QSpinBox;
  spin->setObjectName(QString::fromStdString(name));
  spin->setFocusPolicy(Qt::NoFocus);
  spin->setRange(low, high);
  return spin;
}

QPushButton *button(const char *text, const std::string &name) {
  auto *b = new QPushButton(QString::fromLatin1(text));
  b->setObjectName(QString::fromStdString(name));
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoDefault(false);
  return b;
}

} // namespace

StationWindow::StationWindow(SnapshotSource source, QWidget *owner)
    : ToolWindow(owner, QStringLiteral("Station"), kRefreshMs), source_(std::move(source)) {

  auto *run = new QGroupBox(QStringLiteral("Run"));
  auto *runForm = new QFormLayout(run);
  // readOut() both creates the label and enters it in readOuts_, so a read-out made in another way
  // would be missed by settleReadOuts().
  runForm->addRow(QStringLiteral("State"), runState_ = readOut("runState"));
  runForm->addRow(QStringLiteral("Method"), method_ = readOut("method"));
  runForm->addRow(QStringLiteral("Elapsed"), elapsed_ = readOut("elapsed"));
  runForm->addRow(QStringLiteral("Speed"), speed_ = readOut("speed"));
  runForm->addRow(QStringLiteral("Queue"), queue_ = readOut("queue"));
  // alarms: a read-out of a fixed size, so that a new list never lays the window out again
  runForm->addRow(QStringLiteral("Alarms"), alarms_ = readOut("alarms"));

  auto *valves = new QGroupBox(QStringLiteral("Valves (expected positions)"));
  auto *grid = new QGridLayout(valves);
  grid->addWidget(new QLabel(QStringLiteral("Positions")), 0, 4);
  grid->addWidget(cardCaption_ = new QLabel(QStringLiteral("On the card")), 0, 5);
  cardCaption_->hide();
  // v is the array index, 0 or 1. Object names, captions and signals use v + 1, and so do the grid
  // rows, because row 0 holds the captions: v = 0 gives valve1Position in row 1.
  for (int v = 0; v < 2; ++v) {
    const std::string n = std::to_string(v + 1);
    grid->addWidget(new QLabel(QStringLiteral("Valve %1").arg(v + 1)), v + 1, 0);
    grid->addWidget(position_[v] = readOut(("valve" + n + "Position").c_str()), v + 1, 1);
    setTo_[v] = new PositionField(*this, QString::fromStdString("valve" + n + "SetTo"));
    setTo_[v]->setRange(1, kDefaultValvePositions);
    // Enter in the field and a click on the button lead to the same setPosition().
    connect(setTo_[v], &PositionField::entered, this, [this, v] { setPosition(v); });
    grid->addWidget(setTo_[v], v + 1, 2);
    QPushButton *set = button("Set position", "valve" + n + "SetPosition");
    connect(set, &QPushButton::clicked, this, [this, v] { setPosition(v); });
    grid->addWidget(set, v + 1, 3);
    positions_[v] = spinBox("valve" + n + "Positions", kMinValvePositions, kMaxValvePositions);
    // Set before the connection below is made, so the starting value is not reported as the
    // operator's choice.
    positions_[v]->setValue(kDefaultValvePositions);
    connect(positions_[v], &QSpinBox::valueChanged, this,
            [this, v](int positions) { emit valvePositionCountSet(v + 1, positions); });
    grid->addWidget(positions_[v], v + 1, 4);
    grid->addWidget(cardPosition_[v] = readOut(("valve" + n + "Card").c_str()), v + 1, 5);
    cardPosition_[v]->hide();
  }

  auto *volume = new QGroupBox(QStringLiteral("Volume"));
  auto *volumeForm = new QFormLayout(volume);
  volumeForm->addRow(QStringLiteral("This run"), runVolume_ = readOut("runVolume"));
  volumeForm->addRow(QStringLiteral("In total"), totalVolume_ = readOut("totalVolume"));
  QPushButton *reset = button("Reset total", "resetTotal");
  connect(reset, &QPushButton::clicked, this, &StationWindow::askResetTotal);
  volumeForm->addRow(QString(), reset);

  auto *record = new QGroupBox(QStringLiteral("Record"));
  auto *recordLayout = new QVBoxLayout(record);
  recordLayout->addWidget(recordPath_ = readOut("recordPath"));
  // The notices wrap and come rarely: a label of their own that follows its text.
  notices_ = new QLabel;
  notices_->setObjectName(QStringLiteral("notices"));
  notices_->setTextFormat(Qt::PlainText);
  notices_->setTextInteractionFlags(Qt::NoTextInteraction);
  recordLayout->addWidget(notices_);
  notices_->setWordWrap(true);
  notices_->hide();
  events_ = new EventTable(kRecentEvents);
  events_->setObjectName(QStringLiteral("events"));
  // Room for about 90 digits across and 14 lines down in the table's own font.
  events_->setMinimumSize(events_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 90,
                          events_->fontMetrics().lineSpacing() * 14);
  recordLayout->addWidget(events_);

  auto *top = new QHBoxLayout;
  top->addWidget(run, 1);
  top->addWidget(volume);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(valves);
  layout->addWidget(record, 1);
}

// The list is for settling the sizes; the label gets its parent from the layout it is added to.
ReadOut *StationWindow::readOut(const char *name) {
  return readOuts_.emplace_back(new ReadOut(QString::fromLatin1(name)));
}

void StationWindow::showEvent(QShowEvent *event) {
  ToolWindow::showEvent(event);
  // Until the first showing has set this flag, resizeEvent() leaves the read-outs alone.
  if (settled_)
    return;
  // The window is laid out as its first texts want it, and then stays so: a new text repaints
  // its read-out alone (one that does not fit widens it, once).
  settled_ = true;
  settleReadOuts();
}

// The operator has resized the window: its lines spread as they would without their sizes.
void StationWindow::resizeEvent(QResizeEvent *event) {
  ToolWindow::resizeEvent(event);
  if (settled_)
    settleReadOuts();
}

// Lets the layouts work out the sizes afresh and then fixes the result. All fixed sizes are
// released first, since one left in place would still constrain its row; then the window's layout
// runs before those of the boxes, because a box can place its lines correctly just when its own
// size is known.
void StationWindow::settleReadOuts() {
  for (ReadOut *readOut : readOuts_)
    readOut->unsettle();
  // The window's layout places the group boxes, and each box's own layout its lines.
  layout()->activate();
  for (ReadOut *readOut : readOuts_)
    if (QLayout *box = readOut->parentWidget()->layout())
      box->activate();
  // A hidden read-out, such as the card positions without a source, has been given no place by the
  // layout, so its present size is not worth keeping.
  for (ReadOut *readOut : readOuts_)
    if (readOut->isVisibleTo(this))
      readOut->settle();
}

// Without a source the last snapshot stays and is shown again. The order matters for
// showCardPositions(), which compares with the valves of the snapshot filled here.
void StationWindow::refresh() {
  ++refreshes_;
  if (source_)
    source_(snapshot_);
  const StationText text = stationText(snapshot_);
  setText(runState_, text.runState);
  // The method name is read as Latin-1 with its explicit length, while the other texts are taken
  // as UTF-8.
  method_->showText(QString::fromLatin1(snapshot_.methodName.data(),
                                        static_cast<qsizetype>(snapshot_.methodName.size())));
  setText(elapsed_, text.elapsed);
  setText(speed_, text.speed);
  setText(queue_, snapshot_.queue.empty() ? std::string("-") : snapshot_.queue);
  for (std::size_t v = 0; v < 2; ++v) {
    setText(position_[v], text.position[v]);
    const ValvePosition &valve = snapshot_.valves[v];
    // follow() leaves the value alone while the operator is editing, so a refresh does not
    // overwrite a number half typed.
    setTo_[v]->follow(valve.position, valve.positions);
    // Set only at a change: setting a spin box repaints it even when its value stays.
    if (positions_[v]->value() != valve.positions) {
      // Unblocked, valueChanged would emit valvePositionCountSet and send the station's own number
      // back to it as if the operator had chosen it.
      const QSignalBlocker quiet(positions_[v]);
      positions_[v]->setValue(valve.positions);
    }
  }
  setText(runVolume_, text.runVolume);
  setText(totalVolume_, text.totalVolume);
  setText(alarms_, snapshot_.alarms);
  setText(recordPath_,
          snapshot_.recordPath.empty() ? std::string("no record file") : snapshot_.recordPath);
  QStringList notices;
  for (const std::string &notice : snapshot_.notices)
    notices << QString::fromStdString(notice);
  const QString noticesText = notices.join(QLatin1Char('\n'));
  // The label is shown or hidden along with its text, so without notices it takes no room.
  if (noticesText != notices_->text()) {
    notices_->setText(noticesText);
    notices_->setVisible(!notices.isEmpty());
  }
  showCardPositions();
  const std::uint64_t count = snapshot_.eventsCount;
  if (count != eventsShown_) {
    // The number of events added since the last refresh: with 40 shown and a count of 43, fresh is
    // 3. A count below the one shown, say 5 after 40, cannot be a continuation, so the largest
    // value is passed to mark everything as new.
    const std::uint64_t fresh = count > eventsShown_ ? count - eventsShown_ : UINT64_MAX;
    eventsShown_ = count;
    events_->takeEvents(snapshot_.events, fresh);
  }
}

// An empty source hides the card column and its caption; a new one shows them and fills them at
// once instead of at the next refresh.
void StationWindow::setCardPositions(CardPositionSource source) {
  cardSource_ = std::move(source);
  cardCaption_->setVisible(bool(cardSource_));
  for (ReadOut *label : cardPosition_)
    label->setVisible(bool(cardSource_));
  // -1 equals neither 0 nor 1, so the next showCardPositions() sets the style of both labels
  // whatever it finds.
  disagrees_ = {-1, -1};
  showCardPositions();
}

void StationWindow::showCardPositions() {
  if (!cardSource_)
    return;
  const ValvePositions card = cardSource_();
  for (std::size_t v = 0; v < 2; ++v) {
    // An int and not a bool, to compare with disagrees_, which has -1 as a third value. With 3 of
    // 8 on the card and 5 expected, the text becomes "3 of 8, not where expected". Just the
    // position is compared, not the number of positions.
    const int disagrees = card[v].position != snapshot_.valves[v].position;
    setText(cardPosition_[v], std::to_string(card[v].position) + " of " +
                                  std::to_string(card[v].positions) +
                                  (disagrees ? ", not where expected" : ""));
    if (disagrees != disagrees_[v]) // a style sheet costs a polish: only at a change
      cardPosition_[v]->setStyleSheet(
          disagrees ? QStringLiteral("color: #c00000; font-weight: bold") : QString());
    disagrees_[v] = disagrees;
  }
}

void StationWindow::setPosition(int v) {
  // takeValue() reads in a number typed without Enter and ends the editing, which gives the keys
  // back. When Enter led here, the field's own finishEdit() afterwards finds the editing over and
  // does nothing.
  emit valvePositionSet(v + 1, setTo_[static_cast<std::size_t>(v)]->takeValue());
}

void StationWindow::askResetTotal() {
  // Carries the answer out of the block below. The block destroys the box, and its buttons with
  // it, before the active window is looked up.
  bool confirmed = false;
  {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Reset total"),
                    QStringLiteral("Start the total volume (%1) again from 0?")
                        .arg(QString::fromStdString(stationText(snapshot_).totalVolume)),
                    QMessageBox::NoButton, this);
    QPushButton *reset = box.addButton(QStringLiteral("Reset total"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep); // Enter keeps the total: resetting it is a deliberate click
    box.setEscapeButton(keep);
    box.exec();
    // Cancel, Esc and closing the box all leave this false.
    confirmed = box.clickedButton() == reset;
  }
  // The box had the keys; they go back to the main window, not to whatever the platform picks.
  const QWidget *active = QApplication::activeWindow();
  // Another window of the program that has become active in the meantime keeps the keys.
  if (parentWidget() && (active == nullptr || active == this))
    parentWidget()->activateWindow();
  if (confirmed)
    emit totalVolumeReset();
}

// The owner must not be null, since its frame decides the place. The card source is set before
// adjustSize() so that the size counts the card column, and the move comes before show() so that
// the window appears in its place.
StationWindow *openStationWindow(StationWindow::SnapshotSource source, QWidget *owner,
                                 StationWindow::CardPositionSource cardPositions) {
  auto *station = new StationWindow(std::move(source), owner);
  if (cardPositions)
    station->setCardPositions(std::move(cardPositions));
  station->adjustSize();
  // Below the owner, or above it when the screen has no room there.
  const QRect frame = owner->frameGeometry();
  // QRect::bottom() is the last row inside the rectangle, hence the + 1: a frame at 100 with
  // height 400 ends at 499, and the window starts at 508.
  int y = frame.bottom() + 1 + kGapToOwner;
  if (const QScreen *screen = owner->screen()) {
    const QRect free = screen->availableGeometry();
    const int height = station->frameGeometry().height();
    // With free rows 0 to 1079, an owner from 640 to 1039 and a height of 300, 1048 + 300 exceeds
    // 1080, so the window goes to 640 - 8 - 300 = 332. If there is no room above either, it starts
    // at the top of the free area and may cover the owner.
    if (y + height > free.bottom() + 1)
      y = std::max(free.top(), frame.top() - kGapToOwner - height);
  }
  station->move(frame.left(), y);
  station->show();
  return station;
}

} // namespace tavelor
