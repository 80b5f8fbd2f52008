#pragma once
// A modal dialog built from a template table. Dialog units become pixels with the dialog
// font's average character width and height; the Tab key follows template order; the dialog
// opens with the focus on the first control with a tab stop; Enter presses the default button
// and Esc cancels. Edit fields may be bound to text buffers: a field shows its buffer when the
// dialog opens, and the buffer receives the field's text only when the dialog ends with OK.
#include <QDialog>
#include <QRect>
#include <QStringList>

#include <string>
#include <vector>

#include "resources/dialog_templates.h"

class QFont;
class QLabel;
class QLineEdit;

namespace tavelor {

// The dialog font's average character width and its height, in pixels.
struct DialogBaseUnits {
  int x;
  int y;
};

DialogBaseUnits dialogBaseUnits(const QFont &font);
// x and width scale by x/4, y and height by y/8, each rounded to the nearest pixel.
QRect dialogUnitsToPixels(DialogBaseUnits units, int x, int y, int w, int h);

class TemplateDialog : public QDialog {
  Q_OBJECT

public:
  // The template must outlive the dialog (the templates are static data).
  TemplateDialog(const DialogTemplateDef &def, QWidget *owner);
  ~TemplateDialog() override;

  const DialogTemplateDef &definition() const { return def_; }
  DialogBaseUnits baseUnits() const { return units_; }

  // In template order; nullptr outside.
  QWidget *controlAt(int index) const;
  int controlCount() const { return static_cast<int>(controls_.size()); }
  // The first control with `id`; nullptr for an unknown id and for -1.
  QWidget *control(int id) const;
  QLineEdit *edit(int id) const;

  // `buffer` must live as long as the dialog runs. Texts are 8-bit; OK cuts a text to the
  // field's limit.
  void bindText(int id, std::string &buffer);

  // Shows the dialog modally, with the owner's window blocked; kDialogOk or kDialogCancel.
  int run();

protected:
  // Once the controls show their texts, before the dialog appears.
  virtual void setupDialog() {}
  // Every notification of a control other than OK and Cancel, after set-up until the dialog
  // ends.
  virtual void controlNotified(int id) { (void)id; }
  // OK: the bound texts go back and the dialog ends with kDialogOk.
  virtual void ok();
  // Widens a static text so that each of `texts` fits it when shown there.
  void fitStatic(QLabel *label, const QStringList &texts) const;

  void done(int result) override;

private:
  struct Binding {
    QLineEdit *edit;
    std::string *buffer;
    int limit;
  };

  QWidget *createControl(const ControlDef &c);
  void notified(int id);
  void placeOverOwner();

  const DialogTemplateDef &def_;
  DialogBaseUnits units_;
  std::vector<QWidget *> controls_;
  std::vector<Binding> bindings_;
  bool notifying_ = false; // between set-up and the end of the dialog
};

} // namespace tavelor
