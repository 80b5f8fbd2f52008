#pragma once
// The card monitor's strip chart: the output voltage of the last minutes as a staircase, with
// a mark for every valve step, valve 1 along the top and valve 2 along the bottom.  What to
// draw comes from stripChart(); this widget only paints it.  The grid and the labels do not
// change with the card, so they are drawn once per size into a picture of their own, and a
// new view repaints the plot only when its pixels move (about once a second over a span of
// minutes).
#include <QPixmap>
#include <QWidget>

#include "card/card_monitor_model.h"

namespace tavelor {

class StripChartView : public QWidget {
  Q_OBJECT

public:
  static const QColor kVoltageColor;
  static const QColor kValveColors[2];

  explicit StripChartView(QWidget *parent = nullptr);

  // Keeps `view` for the next paint and asks for one when the chart it draws has changed.
  void setView(CardMonitorView view);
  // Where the plot lies inside the widget, clear of the axis labels.
  QRect plotRect() const;
  // Paints of the widget so far, for tests and measurements.
  int paintCount() const { return paintCount_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void drawBackground(QPainter &p) const;
  const QPixmap &background();

  CardMonitorView view_;
  StripChart shown_; // what the last paint of the plot drew
  bool shownValid_ = false;
  QPixmap background_; // the grid and the labels at the widget's size
  int paintCount_ = 0;
};

} // namespace tavelor
