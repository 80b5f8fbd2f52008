#pragma once
// The card monitor's tail of the access log: a fixed number of lines in a fixed-width font,
// one drawText each, in a widget of fixed size.  A multi-line label lays out its whole block
// at every paint and takes the window's layout with it when its text changes.  The view is
// opaque: it paints the group box's face beneath it from a copy of its own, so that a new tail
// repaints this widget alone and not the box's frame as well.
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

  // Repaints only when the lines differ from those shown.
  void setLines(const std::vector<std::string> &lines);
  const QStringList &lines() const { return lines_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void changeEvent(QEvent *event) override;

private:
  void keepBackground();

  QStringList lines_;
  QPixmap background_; // what the parent paints beneath the view, at backgroundAt_
  QRect backgroundAt_;
};

} // namespace tavelor
