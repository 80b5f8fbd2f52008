#pragma once
// The card monitor's tail of the access log: a fixed number of lines in a fixed-width font,
// one drawText each, in a widget of fixed size.  A multi-line label lays out its whole block
// at every paint and takes the window's layout with it when its text changes.  The view is
// opaque: it paints the group box's face beneath it from a copy of its own, so that a new tail
// repaints this widget alone and not the box's frame as well.  A tail that has moved on by a
// few accesses scrolls the lines it still shows and paints only the new ones.
#include <QPixmap>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

namespace tavelor {

class AccessLogView : public QWidget {
  Q_OBJECT

public:
  AccessLogView(int columns, int lines, QWidget *parent = nullptr);

  // Repaints only the lines that differ from those shown.
  void setLines(const std::vector<std::string> &lines);
  // Paints of the widget so far, and the lines they drew, for tests and measurements.
  int paintCount() const { return paintCount_; }
  int linesPainted() const { return linesPainted_; }
  const QStringList &lines() const { return lines_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void keepBackground();
  QRect lineRect(int first, int count) const;

  QStringList lines_;
  QPixmap background_; // what the parent paints beneath the view, at backgroundAt_
  QRect backgroundAt_;
  int paintCount_ = 0;
  int linesPainted_ = 0;
};

} // namespace tavelor
