#pragma once
// The program's help viewer: a window of its own, owned by the main window, that shows a help
// book shipped with the program. Opening it returns at once; the viewer stays until the
// operator closes it or the main window goes.
#include <QString>
#include <QWidget>

class QTextBrowser;
class QPushButton;

namespace tavelor {

// The help book the Help Index command opens.
inline constexpr const char *kHelpFile = "KORVENT.HLP";

class HelpViewer : public QWidget {
  Q_OBJECT

public:
  explicit HelpViewer(QWidget *owner);

  // Shows the book's index page and brings the viewer to the front. A book the program does
  // not ship shows a page saying so.
  void showIndex(const QString &bookName);

  QTextBrowser *browser() const { return browser_; }
  QString bookName() const { return bookName_; }

private:
  QTextBrowser *browser_;
  QPushButton *indexButton_;
  QPushButton *backButton_;
  QPushButton *forwardButton_;
  QString bookName_;
};

} // namespace tavelor
