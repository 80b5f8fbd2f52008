#pragma once
// The card monitor's tail of the access log: a fixed number of lines in a fixed-width font,
// one drawText each, in a widget of fixed size.  A multi-line label lays out its whole block
// at every paint and takes the window's layout with it when its text changes.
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

private:
  QStringList lines_;
};

} // namespace tavelor
