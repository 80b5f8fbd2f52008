#pragma once
// The main window's edit fields. Each reports every focus change and every change of its text,
// whether the user or the program made it, as notify(id); the window reads the text back on
// each report. The user-modified flag is set only by the user's edits.
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>
#include <string_view>

class QMimeData;

namespace tavelor {

// Size of an edit field's text buffer: 100 characters and the terminating zero.
inline constexpr int kEditCapacity = 101;

// Texts go between a field and its 8-bit buffer one character per byte (Latin-1); a character
// that has no byte becomes '?'.
std::string toRecordBytes(const QString &text);
QString fromRecordBytes(std::string_view bytes);

class CommandLineEdit : public QLineEdit {
  Q_OBJECT

public:
  explicit CommandLineEdit(int id, QWidget *parent = nullptr, int capacity = kEditCapacity);

  int id() const { return id_; }

  std::string recordText() const { return toRecordBytes(text()); }
  void setRecordText(std::string_view text) { setText(fromRecordBytes(text)); }

signals:
  void notify(int id);

protected:
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;

private:
  int id_;
};

// The multi-line description. Its text in record form has every line break as CR LF, and the
// input limit counts that form: a line break takes two of the 100 characters.
class DescriptionEdit : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit DescriptionEdit(int id, QWidget *parent = nullptr, int capacity = kEditCapacity);

  int id() const { return id_; }
  int limit() const { return limit_; }

  // The text with every line break as CR LF.
  std::string recordText() const;
  // Takes CR LF, a lone CR or a lone LF as a line break. A text longer than the limit is cut
  // at the limit, never between the CR and the LF. Clears the modified flag.
  void setRecordText(std::string_view text);

  // The length of the text in record form.
  int recordLength() const;

  // Set by the operator's first change after the program last showed a text, and kept when
  // an undo takes the text back: the field has been edited all the same.
  bool isModified() const { return modified_; }
  void setModified(bool modified);

signals:
  void notify(int id);

protected:
  void focusInEvent(QFocusEvent *e) override;
  void focusOutEvent(QFocusEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void inputMethodEvent(QInputMethodEvent *e) override;
  void insertFromMimeData(const QMimeData *source) override;

private:
  // Characters of record form that an insertion may add in place of the current selection.
  int room() const;

  int id_;
  int limit_;
  bool modified_ = false;
};

} // namespace tavelor
