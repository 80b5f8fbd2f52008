/*
 * Builds a modal dialog from a template table and exchanges its texts with the caller's buffers.
 * The constructor makes one widget per template entry in the same order, so an index means the
 * same control in controls_ and in the definition. bindText calls come before run, which loads the
 * bound texts, lets setupDialog adjust the controls and then opens the dialog. Only ok writes the
 * buffers back, so cancelling leaves them as they were. notifying_ lets control events through
 * only between setup and closing.
 */
#include "ui/dialog_template.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPalette>
#include <QPushButton>

#include <algorithm>

#include "ui/dialog_template_controls.h"
#include "ui/edit_fields.h"
#include "ui/program_icons.h"
#include "ui/system_keys.h"

namespace tavelor {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int scaleRounded(int a, int b, int c) {
  const long long p = static_cast<long long>(a) * b;
  const long long half = c / 2;
  // Division truncates towards zero, so half the divisor is added on the side of p's sign: 3 * 6 /
  // 4 is 4.5, computed as (18 + 2) / 4 = 5, and -18 gives -5. c must be positive.
  return static_cast<int>(p >= 0 ? (p + half) / c : (p - half) / c);
}

QPixmap iconByName(const char *name) {
  const std::string_view n = name ? name : "";
  if (n == kProgramIconName)
    return programIconPixmap();
  if (n == kLogoIconName)
    return logoPixmap();
  // An unknown name gives a null pixmap, and so an icon control of size zero.
  return {};
}

bool hasStyle(const ControlDef &c, unsigned flag) { return (c.style & flag) != 0; }

QString textOf(const ControlDef &c) { return c.text ? QString::fromLatin1(c.text) : QString(); }

} // namespace

// The horizontal unit is the average width of the 52 letters: a total advance of 364 pixels gives
// 7. The vertical unit is the font's full height.
DialogBaseUnits dialogBaseUnits(const QFont &font) {
  const QFontMetrics fm(font);
  const int letters =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {scaleRounded(letters, 1, 52), fm.height()};
}

// Horizontal template units are quarters of the base width, vertical ones eighths of the base
// height: with base units 7 and 16, x = 10 gives 17.5, rounded to 18, and y = 10 gives 20.
// Position and size are rounded separately, so a right edge can differ by a pixel from x + w
// converted at once.
QRect dialogUnitsToPixels(DialogBaseUnits units, int x, int y, int w, int h) {
  return QRect(scaleRounded(x, units.x, 4), scaleRounded(y, units.y, 8),
               scaleRounded(w, units.x, 4), scaleRounded(h, units.y, 8));
}

TemplateDialog::TemplateDialog(const DialogTemplateDef &def, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      def_(def), units_(dialogBaseUnits(font())) {
  setWindowTitle(QString::fromLatin1(def.caption));
  setModal(true);
  // Must precede the controls: fitStatic measures against the dialog's width while they are
  // created.
  setFixedSize(dialogUnitsToPixels(units_, 0, 0, def.w, def.h).size());

  QWidget *previousStop = nullptr;
  for (const ControlDef &c : def.controls) {
    QWidget *w = createControl(c);
    controls_.push_back(w);
    if (hasStyle(c, control_style::kTabStop)) {
      // Links each tab stop to the one before it, so Tab follows the template's order.
      if (previousStop != nullptr)
        QWidget::setTabOrder(previousStop, w);
      previousStop = w;
    }
  }
  // Texts lie under the controls beside them, and a frame, which only outlines, under all.
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (def.controls[i].kind == ControlKind::kStatic)
      controls_[i]->lower();
  // A separate, later pass, because lower() puts a widget beneath all its siblings: the last ones
  // lowered end up at the bottom.
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (def.controls[i].kind == ControlKind::kBlackFrame)
      controls_[i]->lower();
}

TemplateDialog::~TemplateDialog() {
  // The controls go after this object; what they report on the way is no one's business.
  notifying_ = false;
  // The base class deletes the child widgets while connections to this object still exist, but
  // after its own members are gone.
  for (QWidget *w : controls_)
    w->disconnect(this);
}

QWidget *TemplateDialog::createControl(const ControlDef &c) {
  const QRect r = dialogUnitsToPixels(units_, c.x, c.y, c.w, c.h);
  const Qt::FocusPolicy focus =
      hasStyle(c, control_style::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  switch (c.kind) {
  case ControlKind::kPushButton: {
    auto *button = new QPushButton(textOf(c), this);
    button->setGeometry(r);
    button->setFocusPolicy(focus);
    button->setAutoDefault(true);
    button->setDefault(hasStyle(c, control_style::kDefault));
    const int id = c.id;
    // OK and Cancel are handled here and do not reach controlNotified; other buttons report their
    // id.
    connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == kDialogOk)
        ok();
      else if (id == kDialogCancel)
        reject();
      else
        notified(id);
    });
    return button;
  }
  case ControlKind::kLineEdit: {
    auto *edit = new QLineEdit(textOf(c), this);
    edit->setGeometry(r);
    edit->setFocusPolicy(focus);
    edit->setFrame(hasStyle(c, control_style::kBorder));
    refuseSystemKeys(edit);
    if (textLimit(c) > 0)
      edit->setMaxLength(textLimit(c));
    return edit;
  }
  case ControlKind::kComboList: {
    auto *combo = new NotifyingComboBox(this);
    // The template's height is that of the opened list; the closed box has the font's height.
    combo->setGeometry(r.x(), r.y(), r.width(), combo->sizeHint().height());
    combo->setFocusPolicy(focus);
    const int id = c.id;
    connect(combo, &NotifyingComboBox::notify, this, [this, id] { notified(id); });
    return combo;
  }
  case ControlKind::kStatic: {
    auto *label = new QLabel(textOf(c), this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(r);
    // Widens the label if its text needs more room than the template gives.
    fitStatic(label, {label->text()});
    return label;
  }
  case ControlKind::kIcon: {
    auto *icon = new QLabel(this);
    const QPixmap pixmap = iconByName(c.text);
    icon->setPixmap(pixmap);
    // An icon shows at its own size, whatever the template says.
    icon->setGeometry(QRect(r.topLeft(), pixmap.size()));
    return icon;
  }
  case ControlKind::kBlackFrame:
  // No template holds the main window's own kinds; a frame stands where one would be.
  case ControlKind::kGroupBox:
  case ControlKind::kRadio:
  case ControlKind::kMultiLineEdit:
    break;
  }
  // Reached by the kinds that break out of the switch.
  auto *frame = new QFrame(this);
  frame->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame->setLineWidth(1);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  frame->setPalette(palette);
  // Clicks pass through to whatever lies beneath the outline.
  frame->setAttribute(Qt::WA_TransparentForMouseEvents);
  frame->setGeometry(r);
  return frame;
}

QWidget *TemplateDialog::controlAt(int index) const {
  if (index < 0 || index >= controlCount())
    return nullptr;
  return controls_[static_cast<std::size_t>(index)];
}

// With duplicate ids the first in template order wins. kNoControlId finds nothing, even if entries
// carry it.
QWidget *TemplateDialog::control(int id) const {
  if (id == kNoControlId)
    return nullptr;
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (def_.controls[i].id == id)
      return controls_[i];
  return nullptr;
}

// Fonts differ in how wide a text runs against their average letter: a text that does not
// fit its rectangle goes on to the right, under the controls, up to the dialog's edge.
void TemplateDialog::fitStatic(QLabel *label, const QStringList &texts) const {
  int needed = 0;
  for (const QString &text : texts)
    needed = std::max(needed, label->fontMetrics().horizontalAdvance(text) + 1);
  // Only ever widens: a label at x = 10, 50 wide, in a dialog of 100 that needs 120 becomes 90,
  // ending at the dialog's edge.
  if (needed > label->width())
    label->resize(std::max(label->width(), std::min(needed, width() - label->x())),
                  label->height());
}

// Also null when the id belongs to a control that is not a line edit.
QLineEdit *TemplateDialog::edit(int id) const { return qobject_cast<QLineEdit *>(control(id)); }

// Keeps a pointer, so the buffer must outlive run. An id without a line edit is ignored.
void TemplateDialog::bindText(int id, std::string &buffer) {
  QLineEdit *field = edit(id);
  if (field == nullptr)
    return;
  int limit = 0;
  for (const ControlDef &c : def_.controls)
    if (c.id == id) {
      limit = textLimit(c);
      break;
    }
  bindings_.push_back({field, &buffer, limit});
}

int TemplateDialog::run() {
  for (const Binding &b : bindings_)
    b.edit->setText(fromRecordBytes(*b.buffer));
  // Only after the texts are in: a text put in by the program may be wider than the field.
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const ControlDef &c = def_.controls[i];
    // A validator that is already set stays in place.
    if (c.kind == ControlKind::kLineEdit && !hasStyle(c, control_style::kAutoHScroll))
      if (auto *field = qobject_cast<QLineEdit *>(controls_[i]); field && !field->validator())
        field->setValidator(new FitWidthValidator(field));
  }
  // Notifications are switched on only after this returns.
  setupDialog();
  notifying_ = true;
  // The first tab stop gets the focus, over any that setupDialog chose.
  for (std::size_t i = 0; i < controls_.size(); ++i)
    if (hasStyle(def_.controls[i], control_style::kTabStop)) {
      controls_[i]->setFocus(Qt::TabFocusReason);
      break;
    }
  placeOverOwner();
  const int result = exec();
  notifying_ = false;
  // Closing the dialog in any way other than accepting counts as Cancel.
  return result == QDialog::Accepted ? kDialogOk : kDialogCancel;
}

void TemplateDialog::ok() {
  for (const Binding &b : bindings_) {
    std::string text = toRecordBytes(b.edit->text());
    // The limit is applied again here in record bytes, after conversion, whereas the field's own
    // maximum counts characters.
    if (b.limit > 0 && text.size() > static_cast<std::size_t>(b.limit))
      text.resize(static_cast<std::size_t>(b.limit));
    *b.buffer = std::move(text);
  }
  accept();
}

// accept and reject both end here, so one override covers each way of closing.
void TemplateDialog::done(int result) {
  // Focus changes while the dialog closes are no notifications of the operator.
  notifying_ = false;
  QDialog::done(result);
}

void TemplateDialog::notified(int id) {
  if (notifying_)
    controlNotified(id);
}

void TemplateDialog::placeOverOwner() {
  QWidget *owner = parentWidget();
  if (owner == nullptr)
    return;
  // The template's position is relative to the area inside a main window's menus and bars, so its
  // central widget is the origin when there is one.
  QWidget *client = owner;
  if (auto *main = qobject_cast<QMainWindow *>(owner); main && main->centralWidget())
    client = main->centralWidget();
  const QRect r = dialogUnitsToPixels(units_, def_.x, def_.y, 0, 0);
  move(client->mapToGlobal(r.topLeft()));
}

} // namespace tavelor
