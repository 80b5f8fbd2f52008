#pragma once
// The card monitor's tail of the access log: a fixed number of lines in a fixed-width font,
// one drawText each, in a widget of fixed size.  A multi-line label lays out its whole block
// at every paint and takes the window's layout with it when its text changes.  The view is
// opaque: it paints the group box's face beneath it from a copy of its own, so that a new tail
// repaints this widget alone and not the box's frame as well.  A tail that has moved on by a
// few accesses scrolls the lines it still shows and paints only the new ones.  A line's glyphs
// are looked up once, when it comes, and kept: a paint draws them without shaping the text
// again (the lines are ASCII in a fixed-width font, where shaping finds nothing more).
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/parent_face.h"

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
  QRect lineRect(int first, int count) const;
  QGlyphRun shaped(const QString &line) const;

  QStringList lines_;
  QRawFont rawFont_;
  std::vector<QGlyphRun> shaped_; // lines_ as glyphs, each found once when it comes
  ParentFace face_;
  int paintCount_ = 0;
  int linesPainted_ = 0;
};

} // namespace tavelor
