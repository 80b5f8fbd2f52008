#pragma once
// Controls of template dialogs that behave unlike the toolkit's own.
#include <QComboBox>
#include <QValidator>

class QLineEdit;

namespace tavelor {

// A drop-down list that reports every notification the operator causes as notify(): a choice
// (also of the entry already selected), the list opening or closing, and the focus entering or
// leaving. Selections made by the program report nothing.
class NotifyingComboBox : public QComboBox {
  Q_OBJECT

public:
  explicit NotifyingComboBox(QWidget *parent = nullptr);

  void showPopup() override;
  void hidePopup() override;

signals:
  void notify();

protected:
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
};

// Keeps an edit field from taking text beyond its right border: a change that would make the
// text wider than the field's inside is refused unless it makes the text narrower. A text the
// program puts in is taken as it is.
class FitWidthValidator : public QValidator {
  Q_OBJECT

public:
  explicit FitWidthValidator(QLineEdit *edit);

  State validate(QString &input, int &pos) const override;

  // The widest text in pixels that the field shows without scrolling.
  int innerWidth() const;
  int textWidth(const QString &text) const;

private:
  QLineEdit *edit_;
  int shownWidth_ = 0; // width of the text the field holds now
};

} // namespace tavelor
