/*
 * Converts between the fields' Unicode text and the 8-bit record form, and holds both fields to a
 * capacity that includes the terminating zero. The one-line field leaves its limit to the toolkit.
 * The multi-line one counts a line break as two characters, so each way in (typing, input method,
 * paste or drop, program text) is measured here against the space left before the base class sees
 * it. Breaks are first normalized to LF, then counted and cut in that form, and written as CR LF
 * only when the record text is built.
 */
#include "ui/edit_fields.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "ui/system_keys.h"

namespace tavelor {

// The length goes along explicitly, so a zero character inside the text does not end the string
// early.
std::string toRecordBytes(const QString &text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Reads exactly the view's length; the bytes need no terminating zero.
QString fromRecordBytes(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

CommandLineEdit::CommandLineEdit(int id, QWidget *parent, int capacity)
    : QLineEdit(parent), id_(id) {
  // One place of the buffer belongs to the terminating zero: a capacity of 101 admits 100
  // characters, and 0 or less admits none.
  setMaxLength(std::max(0, capacity - 1));
  refuseSystemKeys(this);
  // textChanged, unlike textEdited, also fires for setText, so texts set by the program are
  // reported too.
  connect(this, &QLineEdit::textChanged, this, [this] { emit notify(id_); });
}

void CommandLineEdit::focusInEvent(QFocusEvent *e) {
  QLineEdit::focusInEvent(e);
  emit notify(id_);
}

void CommandLineEdit::focusOutEvent(QFocusEvent *e) {
  QLineEdit::focusOutEvent(e);
  emit notify(id_);
}

namespace {

constexpr int kBreakLength = 2; // CR LF

// QTextCursor::selectedText() separates blocks with U+2029, and a soft break inside a block is
// U+2028, so both count along with CR and LF.
bool isBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

// Every kind of line break becomes a single LF; CR LF counts as one break.
QString normalizeBreaks(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The CR of a pair is dropped and the LF after it gets appended in the next round; a lone CR
    // falls through and becomes LF.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
      continue;
    out.append(isBreak(c) ? QChar(u'\n') : c);
  }
  return out;
}

// Expects normalized text: a CR LF pair left in it would count as two breaks, 4 instead of 2.
int recordLengthOf(const QString &normalized) {
  int n = 0;
  for (QChar c : normalized)
    n += isBreak(c) ? kBreakLength : 1;
  return n;
}

// The longest start of `normalized` whose record form fits into `room` characters; a line
// break that does not fit whole is left out with everything after it.
QString cutToRoom(const QString &normalized, int room) {
  int used = 0;
  qsizetype keep = 0;
  for (; keep < normalized.size(); ++keep) {
    const int cost = isBreak(normalized[keep]) ? kBreakLength : 1;
    // With "ab", a break and "cd", room 4 keeps "ab" and the break (1 + 1 + 2); room 3 stops
    // before the break and keeps only "ab".
    if (used + cost > room)
      break;
    used += cost;
  }
  return normalized.left(keep);
}

} // namespace

DescriptionEdit::DescriptionEdit(int id, QWidget *parent, int capacity)
    : QPlainTextEdit(parent), id_(id), limit_(std::max(0, capacity - 1)) {
  // Lines are not wrapped; both scroll bars are always there.
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  refuseSystemKeys(this);
  // Only the change to modified is taken over. An undo back to the unmodified state signals false,
  // which is ignored, so modified_ stays set until setModified(false).
  connect(document(), &QTextDocument::modificationChanged, this, [this](bool changed) {
    if (changed)
      modified_ = true;
  });
  connect(this, &QPlainTextEdit::textChanged, this, [this] { emit notify(id_); });
}

// Walks the text blocks, putting CR LF before each but the first and in place of soft breaks
// within a block. recordLength() counts along the same path, so the two must change together.
std::string DescriptionEdit::recordText() const {
  QString text;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    if (b != document()->begin())
      text += QStringLiteral("\r\n");
    text += b.text().replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  }
  return toRecordBytes(text);
}

void DescriptionEdit::setRecordText(std::string_view text) {
  // Normalizing has to come before cutting, since cutToRoom charges two characters for each break
  // it meets.
  setPlainText(cutToRoom(normalizeBreaks(fromRecordBytes(text)), limit_));
  setModified(false);
}

// Two blocks "ab" and "c" give 2 + 2 + 1 = 5, the size of what recordText() returns.
int DescriptionEdit::recordLength() const {
  int n = 0;
  for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
    if (b != document()->begin())
      n += kBreakLength;
    n += recordLengthOf(b.text());
  }
  return n;
}

void DescriptionEdit::setModified(bool modified) {
  document()->setModified(modified);
  // Set directly as well: after an undo the document may already be unmodified, and then
  // setModified(false) sends no signal that could clear the flag.
  modified_ = modified;
}

// The selection counts as free because the insertion replaces it: with limit 100, length 98 and 3
// characters selected, 100 - (98 - 3) leaves 5. Never negative.
int DescriptionEdit::room() const {
  const int selected = recordLengthOf(normalizeBreaks(textCursor().selectedText()));
  return std::max(0, limit_ - (recordLength() - selected));
}

void DescriptionEdit::focusInEvent(QFocusEvent *e) {
  QPlainTextEdit::focusInEvent(e);
  emit notify(id_);
}

void DescriptionEdit::focusOutEvent(QFocusEvent *e) {
  QPlainTextEdit::focusOutEvent(e);
  emit notify(id_);
}

void DescriptionEdit::keyPressEvent(QKeyEvent *e) {
  if (isReadOnly()) {
    QPlainTextEdit::keyPressEvent(e);
    return;
  }
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  // The keypad's Enter carries KeypadModifier, which would otherwise keep it from matching the
  // plain and Shift cases.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (enter && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
    // A break needs two free characters; with one left the key is swallowed, and accepting the
    // event keeps it from travelling on to the parent widget.
    if (room() < kBreakLength) {
      e->accept();
      return;
    }
    if (mods == Qt::ShiftModifier) {
      // Shift+Enter would put a soft break into the line; every break here is a real one.
      QKeyEvent plain(e->type(), e->key(), e->modifiers() & ~Qt::ShiftModifier, e->text(),
                      e->isAutoRepeat(), static_cast<quint16>(e->count()));
      QPlainTextEdit::keyPressEvent(&plain);
      e->setAccepted(plain.isAccepted());
      return;
    }
  } else {
    const QString text = e->text();
    // Backspace, the arrows and other keys without printable text pass even when the field is
    // full; a tab counts as typed.
    const bool typed = !text.isEmpty() && (text.front().isPrint() || text.front() == u'\t');
    if (typed && recordLengthOf(normalizeBreaks(text)) > room()) {
      e->accept();
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(e);
}

void DescriptionEdit::inputMethodEvent(QInputMethodEvent *e) {
  const QString commit = normalizeBreaks(e->commitString());
  const QString fitting = cutToRoom(commit, room());
  // Sizes alone do not suffice: a lone CR turned into LF keeps the length but still has to go in
  // normalized. An event that only updates the preedit text has an empty commit and passes
  // unchanged.
  if (fitting.size() == commit.size() && commit == e->commitString()) {
    QPlainTextEdit::inputMethodEvent(e);
    return;
  }
  QInputMethodEvent cut(e->preeditString(), e->attributes());
  // The replacement range is carried over, so the shortened commit still goes where the input
  // method asked.
  cut.setCommitString(fitting, e->replacementStart(), e->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cut);
  e->setAccepted(cut.isAccepted());
}

void DescriptionEdit::insertFromMimeData(const QMimeData *source) {
  if (source == nullptr || !source->hasText())
    return;
  // Pasted and dropped text both arrive here; it is cut to fit rather than refused as a whole.
  const QString fitting = cutToRoom(normalizeBreaks(source->text()), room());
  if (fitting.isEmpty())
    return;
  // Only the text goes in, already cut to what the limit leaves.
  QMimeData plain;
  plain.setText(fitting);
  QPlainTextEdit::insertFromMimeData(&plain);
}

} // namespace tavelor
