/*
 * Builds the window that shows the simulated card and lets the operator set its valves. Data comes
 * in through refresh(), which takes one view from the model, turns it into text and hands the
 * parts to the read-outs, the fields, the log and the chart. Changes go the other way: a spin box
 * or a Set button writes to the model and then calls refresh() itself, so the result shows without
 * waiting for the timer. Valves are indexed from 0 in the arrays here but numbered from 1 in calls
 * to the model.
 */
#include "ui/card_monitor.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/card_monitor_chart.h"
#include "ui/card_monitor_log.h"
#include "ui/main_window.h"
#include "ui/position_field.h"
#include "ui/read_out.h"
#include "ui/window_cover_watch.h"

namespace tavelor {

namespace {

constexpr int kGapToWindow = 8;
constexpr int kLogColumns = 36; // "123456.000 inb 0x023B 0xFF x1001" and room to spare

// A read-out repaints only when its text changes.
void setText(ReadOut *label, const std::string &text) {
  label->showText(QString::fromStdString(text));
}

} // namespace

// The group boxes and their contents are made without a parent; the layouts at the end hand them
// to this window, which then deletes them with itself.
CardMonitor::CardMonitor(CardMonitorModel &model, QWidget *owner)
    : ToolWindow(owner, QStringLiteral("XLD-48 card (simulated)"), kRefreshMs), model_(model) {

  auto *pump = new QGroupBox(QStringLiteral("Pump"));
  auto *pumpForm = new QFormLayout(pump);
  const auto pumpRow = [this, pumpForm](const char *caption, const char *name, const char *widest) {
    ReadOut *label = readOut(name, widest);
    pumpForm->addRow(QString::fromLatin1(caption), label);
    return label;
  };
  dacCount_ = pumpRow("DAC count", "dacCount", "4095");
  volts_ = pumpRow("Output", "volts", "5.000 V");
  rotation_ = pumpRow("Rotation", "rotation", "rotating");
  direction_ = pumpRow("Direction", "direction", "right");

  auto *valves = new QGroupBox(QStringLiteral("Valves"));
  auto *valveGrid = new QGridLayout(valves);
  valveGrid->addWidget(new QLabel(QStringLiteral("Positions")), 0, 3);
  valveGrid->addWidget(new QLabel(QStringLiteral("Stands at")), 0, 4);
  // One index serves three counts: v = 1 is array slot 1, valve 2 for the model and the object
  // names, and grid row 2, because row 0 holds the captions.
  for (int v = 0; v < 2; ++v) {
    const std::string n = std::to_string(v + 1);
    valveGrid->addWidget(new QLabel(QStringLiteral("Valve %1").arg(v + 1)), v + 1, 0);
    // The joined string is a temporary that lives until the call returns, which is enough because
    // readOut() copies the characters into a QString.
    position_[v] = readOut(("valve" + n + "Position").c_str(), "position 99 of 99");
    pulses_[v] = readOut(("valve" + n + "Pulses").c_str(), "00000000 pulses");
    valveGrid->addWidget(position_[v], v + 1, 1);
    valveGrid->addWidget(pulses_[v], v + 1, 2);
    // Clicks on the arrows and the wheel set it; the keys stay with the main window.
    QSpinBox *spin = positions_[v] = new QSpinBox;
    spin->setObjectName(QString::fromStdString("valve" + n + "Positions"));
    spin->setFocusPolicy(Qt::NoFocus);
    // The range must be set before the value, since a spin box clamps what it is given to its
    // current range.
    spin->setRange(1, kMaxPositionsPerValve);
    spin->setValue(model_.valvePositions(v + 1));
    // Connected only after setValue, so that filling in the model's own number is not written back
    // to it as a change.
    connect(spin, &QSpinBox::valueChanged, this, [this, v](int positions) {
      model_.setValvePositions(v + 1, positions);
      refresh();
    });
    valveGrid->addWidget(spin, v + 1, 3);
    // Where the valve truly stands, for a step it missed: typed, or by the arrows, then Set.
    PositionField *field = standsAt_[v] =
        new PositionField(*this, QString::fromStdString("valve" + n + "StandsAt"));
    field->setRange(1, kMaxPositionsPerValve);
    connect(field, &PositionField::entered, this, [this, v] { moveValve(v); });
    valveGrid->addWidget(field, v + 1, 4);
    auto *set = new QPushButton(QStringLiteral("Set"));
    set->setObjectName(QString::fromStdString("valve" + n + "MoveTo"));
    set->setFocusPolicy(Qt::NoFocus);
    // Inside a dialog an auto-default button is pressed by Enter, which would then act on a valve
    // from a key meant for something else.
    set->setAutoDefault(false);
    connect(set, &QPushButton::clicked, this, [this, v] { moveValve(v); });
    valveGrid->addWidget(set, v + 1, 5);
  }

  // Whole minutes by integer division: a span of 150000 ms would read as 2.
  auto *chartBox =
      new QGroupBox(QStringLiteral("Output voltage, last %1 minutes").arg(kMonitorSpanMs / 60000));
  auto *chartLayout = new QVBoxLayout(chartBox);
  chart_ = new StripChartView;
  chart_->setObjectName(QStringLiteral("stripChart"));
  chartLayout->addWidget(chart_);

  auto *logBox = new QGroupBox(QStringLiteral("Card accesses"));
  auto *logLayout = new QVBoxLayout(logBox);
  log_ = new AccessLogView(kLogColumns, static_cast<int>(CardMonitorModel::kTailEntries));
  log_->setObjectName(QStringLiteral("accessLog"));
  logLayout->addWidget(log_);

  auto *top = new QHBoxLayout;
  top->addWidget(pump);
  top->addWidget(valves);
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // The stretch of 1 gives the chart the spare height when the window grows; the log below it has
  // a fixed size.
  layout->addWidget(chartBox, 1);
  layout->addWidget(logBox);
}

ReadOut *CardMonitor::readOut(const char *name, const char *widest) {
  return new ReadOut(QString::fromLatin1(name), QString::fromLatin1(widest));
}

// All parts are filled from the same view, so the texts, the log and the chart agree on one moment
// of the card.
void CardMonitor::refresh() {
  CardMonitorView view = model_.view();
  const CardMonitorText text = monitorText(view);
  setText(dacCount_, text.dacCount);
  setText(volts_, text.volts);
  setText(rotation_, text.rotation);
  setText(direction_, text.direction);
  for (std::size_t v = 0; v < 2; ++v) {
    setText(position_[v], text.position[v]);
    setText(pulses_[v], text.pulses[v]);
    // The card counts from 0.
    standsAt_[v]->follow(view.valves[v].position + 1, view.valves[v].positions);
  }
  log_->setLines(text.tail);
  // Moved, not copied, so this has to stay the last use of the view; the loop above still reads
  // its valves.
  chart_->setView(std::move(view));
}

// Shared by Set and by the field's own entered signal, so both ways of confirming a number behave
// alike.
void CardMonitor::moveValve(int v) {
  model_.setValvePosition(v + 1, standsAt_[static_cast<std::size_t>(v)]->takeValue());
  refresh();
}

ValvePositions cardValvePositions(const CardMonitorModel &model) {
  ValvePositions valves;
  for (int v = 1; v <= 2; ++v)
    valves[static_cast<std::size_t>(v - 1)] = {model.valvePositions(v), model.valvePosition(v)};
  return valves;
}

// The width is measured after adjustSize(), as the side is chosen from it. With the main window's
// frame at 600 and 800 wide, x is 1399 + 1 + 8 = 1408; a monitor 500 wide would end at 1908, so on
// a screen 1900 wide it goes left, to 600 - 8 - 500 = 92. If neither side has room it stays on the
// right.
CardMonitor *openCardMonitor(MainWindow &window, CardMonitorModel &model) {
  auto *monitor = new CardMonitor(model, &window);
  monitor->adjustSize();
  // To the right of the main window, or to its left when the screen has no room there.
  const QRect frame = window.frameGeometry();
  const int width = monitor->frameGeometry().width();
  int x = frame.right() + 1 + kGapToWindow;
  if (const QScreen *screen = window.screen()) {
    const QRect free = screen->availableGeometry();
    const int left = frame.left() - kGapToWindow - width;
    if (x + width > free.right() + 1 && left >= free.left())
      x = left;
  }
  monitor->move(x, frame.top());
  monitor->show();
  return monitor;
}

} // namespace tavelor

// Compiled here, not with the library's other meta-objects, so that a program that never
// opens the monitor links none of it.
#include "moc_card_monitor.cpp"
