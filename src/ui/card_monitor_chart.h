#pragma once
// The card monitor's strip chart: the output voltage of the last minutes as a staircase, with
// a mark for every valve step, valve 1 along the top and valve 2 along the bottom.  What to
// draw comes from stripChart(); this widget only paints it.
#include <QWidget>

#include "sim/card_monitor_model.h"

namespace tavelor {

class StripChartView : public QWidget {
  Q_OBJECT

public:
  static const QColor kVoltageColor;
  static const QColor kValveColors[2];

  explicit StripChartView(QWidget *parent = nullptr);

  // Keeps `view` for the next paint and asks for one.
  void setView(CardMonitorView view);
  // Where the plot lies inside the widget, clear of the axis labels.
  QRect plotRect() const;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  CardMonitorView view_;
};

} // namespace tavelor
