/*
 * Maps a book name to an index page in the compiled-in resources and shows it in a text browser
 * with Index, Back and Forward buttons. The browser keeps the history and does the navigation; its
 * availability signals switch the buttons. The window is built once and only hidden on closing, so
 * showIndex() can be called again at any time.
 */
#include "ui/help_viewer.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The book lives in the library's resources, which a static library must register itself.
static void registerHelpBook() { Q_INIT_RESOURCE(help); }

namespace tavelor {

namespace {

// Pairs the name a caller asks for with the resource address of the book's first page.
struct HelpBook {
  const char *name;
  const char *index;
};

constexpr HelpBook kBooks[] = {
    {kHelpFile, "qrc:/help/index.html"},
};

constexpr int kViewerWidth = 640;
constexpr int kViewerHeight = 480;

} // namespace

HelpViewer::HelpViewer(QWidget *owner) : QWidget(owner, Qt::Window) {
  // Has to run before the first qrc address is loaded. The helper stands outside the namespace
  // because Q_INIT_RESOURCE cannot be used inside one.
  registerHelpBook();
  setWindowTitle(QStringLiteral("Tavelor Help"));
  // Closing only hides the window; the owner deletes it as its child.
  setAttribute(Qt::WA_DeleteOnClose, false);

  browser_ = new QTextBrowser(this);
  // Links are followed inside the viewer; those to outside addresses are not handed to the
  // desktop's browser.
  browser_->setOpenExternalLinks(false);
  browser_->setOpenLinks(true);
  indexButton_ = new QPushButton(QStringLiteral("&Index"), this);
  backButton_ = new QPushButton(QStringLiteral("&Back"), this);
  forwardButton_ = new QPushButton(QStringLiteral("&Forward"), this);
  // There is no history yet, and the browser signals only later changes, so both buttons start
  // disabled.
  backButton_->setEnabled(false);
  forwardButton_->setEnabled(false);

  auto *buttons = new QHBoxLayout;
  buttons->addWidget(indexButton_);
  buttons->addWidget(backButton_);
  buttons->addWidget(forwardButton_);
  buttons->addStretch();
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_);

  connect(indexButton_, &QPushButton::clicked, browser_, &QTextBrowser::home);
  connect(backButton_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forwardButton_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(browser_, &QTextBrowser::backwardAvailable, backButton_, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forwardButton_, &QPushButton::setEnabled);
  resize(kViewerWidth, kViewerHeight);
}

void HelpViewer::showIndex(const QString &bookName) {
  bookName_ = bookName;
  // Stays null when no name matches, which selects the message page below. Case does not matter:
  // "korvent.hlp" finds the book too.
  const char *index = nullptr;
  for (const HelpBook &book : kBooks)
    if (bookName.compare(QLatin1String(book.name), Qt::CaseInsensitive) == 0)
      index = book.index;
  if (index != nullptr) {
    browser_->setSource(QUrl(QLatin1String(index)));
  } else {
    // Clearing the history makes the browser signal that neither direction is available, which
    // disables Back and Forward beside the message.
    browser_->clearHistory();
    browser_->setPlainText(QStringLiteral("The help book %1 was not found.").arg(bookName));
  }
  show();
  // A viewer already open behind other windows is not moved by show() alone.
  raise();
  activateWindow();
}

} // namespace tavelor
