#include "ui/dialog_template_controls.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tavelor {

NotifyingComboBox::NotifyingComboBox(QWidget *parent) : QComboBox(parent) {
  // activated comes from the operator only (mouse, keys, wheel), also for the same entry.
  connect(this, &QComboBox::activated, this, [this] { emit notify(); });
}

void NotifyingComboBox::showPopup() {
  QComboBox::showPopup();
  emit notify();
}

void NotifyingComboBox::hidePopup() {
  QComboBox::hidePopup();
  emit notify();
}

void NotifyingComboBox::focusInEvent(QFocusEvent *e) {
  QComboBox::focusInEvent(e);
  emit notify();
}

void NotifyingComboBox::focusOutEvent(QFocusEvent *e) {
  QComboBox::focusOutEvent(e);
  emit notify();
}

namespace {
// The line edit keeps this many pixels free on either side of its text.
constexpr int kLineEditTextMargin = 2;
constexpr int kCursorWidth = 1;
} // namespace

FitWidthValidator::FitWidthValidator(QLineEdit *edit)
    : QValidator(edit), edit_(edit), shownWidth_(textWidth(edit->text())) {
  connect(edit, &QLineEdit::textChanged, this,
          [this](const QString &text) { shownWidth_ = textWidth(text); });
}

int FitWidthValidator::textWidth(const QString &text) const {
  return edit_->fontMetrics().horizontalAdvance(text);
}

int FitWidthValidator::innerWidth() const {
  // The same frame the line edit lays its text out in.
  QStyleOptionFrame frame;
  frame.initFrom(edit_);
  frame.rect = edit_->contentsRect();
  frame.lineWidth = edit_->hasFrame()
                        ? edit_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit_)
                        : 0;
  frame.midLineWidth = 0;
  frame.state |= QStyle::State_Sunken;
  const QRect contents = edit_->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit_);
  const QMargins margins = edit_->textMargins();
  return contents.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin -
         kCursorWidth;
}

QValidator::State FitWidthValidator::validate(QString &input, int &) const {
  const int width = textWidth(input);
  // Deleting from a text that is already too wide is always allowed.
  if (width <= innerWidth() || width <= shownWidth_)
    return Acceptable;
  return Invalid;
}

} // namespace tavelor
