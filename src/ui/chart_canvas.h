#pragma once
// The main window's client area: the time chart, kept as the boxes and labels it draws and
// painted from them into the window's own buffer, and the time cursor, an inverted column of
// it.  The window's controls are children of the canvas and paint above it.
#include <cstdint>
#include <functional>
#include <limits>

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

#include "cycle/chart_geometry.h"
#include "cycle/schedule.h"
#include "model/ids.h"
#include "model/records.h"
#include "ui/chart_scene.h"

namespace tavelor {

// What the chart shows, read at each drawing.  A missing schedule draws the chart without
// valve marks and profile; missing settings read as factors of 0.
struct ChartInput {
  const Schedule *schedule = nullptr;
  OutputMode mode = kModeVoltage;
  const DeviceSettings *live = nullptr;
};

class ChartCanvas : public QWidget {
  Q_OBJECT

public:
  using ChartSource = std::function<ChartInput()>;

  // cursorX before the first move: no column the cycle tick computes.
  static constexpr std::int16_t kNoColumn = std::numeric_limits<std::int16_t>::min();
  static constexpr std::int16_t kHiddenLeft = -2;
  static constexpr std::int16_t kHiddenRight = -1;

  explicit ChartCanvas(QWidget *parent = nullptr);

  // Set once, before the first drawing; the cursor spans the chart's inside rows.
  void setChartRect(const ChartRect &r);
  ChartRect chartRect() const { return chartRect_; }
  void setSource(ChartSource source);

  // Makes the chart anew from its source, hides the cursor and repaints the canvas.
  void drawChart();
  // Shows the cursor at column x, restoring the column it left; nothing when x is cursorX.
  void moveCursor(std::int16_t x);
  void eraseCursor();

  std::int16_t cursorX() const { return cursorX_; }
  // The cursor's pixels: column left, rows top to bottom - 1 (x = -2 when hidden).
  QRect cursorRect() const;
  // The cursor rectangle's four 16-bit fields, right and bottom exclusive.
  ChartRect cursorBounds() const { return cursor_; }
  bool cursorShown() const;
  // The canvas's pixels as a paint shows them, cursor included, at the size of the chart's
  // last making (a null image when that was empty).  Made on demand, for tests and
  // measurements: the program itself never asks, so it never holds a whole image of the chart.
  const QImage &image() const;

  // Counters for tests and measurements.
  int renderCount() const { return renderCount_; }
  int stripRepaintCount() const { return stripRepaints_; }
  int paintCount() const { return paintCount_; }

protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void showEvent(QShowEvent *event) override;
  void focusInEvent(QFocusEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void render();
  // A new size or an uncovering: the chart anew, with the cursor where it stood.
  void renderKeepingCursor();
  void addLabels(const ChartLevels &levels);
  // Repaints the cursor's column, where it lies on the canvas.
  void showCursorColumn();
  void requestRepaint(const QRect &r);
  // The chart and the cursor inside `area`, into `target` (its pixel (0, 0) at area's corner).
  void paintArea(QImage &target, const QRect &area) const;

  ChartRect chartRect_;
  ChartRect cursor_{kHiddenLeft, 0, kHiddenRight, 0};
  std::int16_t cursorX_ = kNoColumn;
  ChartSource source_;
  ChartScene scene_;
  mutable QImage shown_;           // what image() made last
  mutable bool shownStale_ = true; // the chart or the cursor changed since
  // The window whose uncoverings render the chart anew.
  QPointer<QWindow> exposeSource_;
  bool windowExposed_ = false;
  bool renderPending_ = false;
  int renderCount_ = 0;
  int stripRepaints_ = 0;
  int paintCount_ = 0;
};

} // namespace tavelor
