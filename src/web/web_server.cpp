/*
 * Serves the page, its files and the run records over HTTP, and talks JSON-RPC with each open page
 * over a WebSocket. Requests pass handleRequest, which tests the upgrade, the token, the cookie
 * and the method before it looks at the path. Accepted sockets become Page objects in pages_,
 * whose messages go through take to the dispatcher, and whose replies and notifications leave
 * through send. Events are queued by eventLine and sent later from the event loop, while a timer
 * sends changed statuses. A page leaves by drop, which unlists it at once and deletes it later.
 */
#include "web/web_server.h"

#include <unistd.h>

#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrlQuery>
#include <QWebSocket>

#include "model/origin_names.h"
#include "remote/rpc_protocol.h"
#include "web/record_files.h"
#include "web/web_response.h"
#include "web/web_token.h"

namespace tavelor {

using Status = QHttpServerResponder::StatusCode;

struct WebServer::Page : QObject {
  // A socket going with its page says nothing more: the server may be going too.
  ~Page() override {
    // This body runs before the members are destroyed. Without it, a disconnected signal from the
    // dying socket would call drop on a page that is half gone.
    if (socket)
      socket->disconnect();
  }
  std::unique_ptr<QWebSocket> socket;
  // What the dispatcher knows of this one page; its subscribed flag decides whether broadcasts
  // reach it.
  RpcSession session{false, std::string(kWebOrigin), false};
  // Set by drop, as the object lives on until the event loop deletes it; take and send do nothing
  // from then on.
  bool closed = false;
};

namespace {

QByteArray typeOf(const QString &path) {
  if (path.endsWith(".html"))
    return "text/html; charset=utf-8";
  if (path.endsWith(".js"))
    return "text/javascript; charset=utf-8";
  if (path.endsWith(".css"))
    return "text/css; charset=utf-8";
  if (path.endsWith(".svg"))
    return "image/svg+xml";
  return "application/octet-stream";
}

// The value of `name` among a Cookie header's "a=b; c=d".
QByteArray cookieValue(const QByteArray &header, const QByteArray &name) {
  for (QByteArray part : header.split(';')) {
    part = part.trimmed();
    // The "=" is part of the match, so a cookie whose name only begins with this one is passed
    // over. The first match wins, and no match gives an empty value.
    if (part.startsWith(name + "="))
      return part.mid(name.size() + 1);
  }
  return {};
}

// QSslKey has to be told the algorithm, so each is tried until one gives a key that is not null.
// No passphrase is passed, so an encrypted key gives none.
std::optional<QSslKey> readKey(const QByteArray &pem) {
  for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    QSslKey key(pem, algorithm, QSsl::Pem);
    if (!key.isNull())
      return key;
  }
  return std::nullopt;
}

} // namespace

WebServer::WebServer(RemoteTarget &target, Report report, QObject *parent)
    : QAbstractHttpServer(parent), dispatcher_(target), report_(std::move(report)) {
  connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &WebServer::acceptPages);
  // Only set up here: admit starts the timer with a page, and pushStatus stops it when none is
  // left.
  statusTimer_.setInterval(kStatusPeriodMs);
  connect(&statusTimer_, &QTimer::timeout, this, &WebServer::pushStatus);
}

WebServer::~WebServer() {
  // The pages first, the closed ones too: the sockets under them belong to the server's base
  // and would tell a half-destroyed server that they closed.
  pages_.clear();
  std::vector<Page *> pages;
  // pages_ lacks the closed pages that still wait for deleteLater, so they are found among the
  // children. Page has no Q_OBJECT macro, hence dynamic_cast and not qobject_cast.
  for (QObject *child : QObjectList(children()))
    if (auto *page = dynamic_cast<Page *>(child))
      pages.push_back(page);
  for (Page *page : pages)
    delete page;
}

std::string WebServer::start(const WebOptions &options, std::string token, std::string recordsDir) {
  options_ = options;
  token_ = std::move(token);
  recordsDir_ = std::move(recordsDir);
  // The options must hold an address: this reads it without a test.
  const HttpAddress &a = *options.address;
  if (options.secure()) {
    QFile certFile(QString::fromStdString(options.certFile)),
        keyFile(QString::fromStdString(options.keyFile));
    if (!certFile.open(QIODevice::ReadOnly))
      return "cannot read --http-cert " + options.certFile;
    if (!keyFile.open(QIODevice::ReadOnly))
      return "cannot read --http-key " + options.keyFile;
    const auto certificates = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    const auto key = readKey(keyFile.readAll());
    if (certificates.isEmpty())
      return options.certFile + " holds no PEM certificate";
    if (!key)
      return options.keyFile + " holds no PEM key (without a passphrase)";
    // Must come before listen, as Qt applies the certificate and key to the next listen call.
    sslSetup(certificates.front(), *key);
  }
  const QHostAddress host(QString::fromStdString(a.host));
  // Gives the port really bound, which differs from the one asked for when that is 0; a result of
  // 0 means failure, without a reason.
  port_ = listen(host, a.port);
  if (port_ == 0) {
    QTcpServer probe; // only for the reason
    probe.listen(host, a.port);
    return "cannot listen on " + a.host + ":" + std::to_string(a.port) + ": " +
           probe.errorString().toStdString();
  }
  return {};
}

std::string WebServer::url() const { return webBaseUrl(options_, port_); }

std::string WebServer::urlWithToken() const { return url() + "?token=" + token_; }

bool WebServer::mayOpenPage(const QByteArray &host, const QByteArray &origin, const QString &path,
                            const QByteArray &cookies) const {
  const QByteArray ownOrigin = QByteArray(options_.secure() ? "https://" : "http://") + host;
  const QByteArray given = cookieValue(cookies, kCookie);
  return !host.isEmpty() && origin == ownOrigin && path == "/ws" &&
         tokensEqual(std::string_view(given.constData(), static_cast<std::size_t>(given.size())),
                     token_);
}

bool WebServer::hasToken(const QHttpServerRequest &request) const {
  const QByteArray given = cookieValue(request.value("cookie"), kCookie);
  return tokensEqual(std::string_view(given.constData(), static_cast<std::size_t>(given.size())),
                     token_);
}

bool WebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) {
  QHttpServerResponder responder = makeResponder(request, socket);
  // Decoded first, so that "%2e%2e" is seen as ".." by the test further down.
  const QString path = request.url().path(QUrl::FullyDecoded);
  const QUrlQuery query = request.query();
  // A WebSocket's upgrade comes here first: Qt makes the handshake only when this takes it
  // (true, nothing written); refused, the connection ends after the 403, without one.
  if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
    if (mayOpenPage(request.value("host"), request.value("origin"), path, request.value("cookie")))
      return true;
    writeWebError(std::move(responder), Status::Forbidden, "not this page's origin or token");
    return false;
  }
  // The address with the token: the cookie, and the page without the token in the address bar.
  if (path == "/" && query.hasQueryItem("token")) {
    const QByteArray given = query.queryItemValue("token", QUrl::FullyDecoded).toUtf8();
    if (!tokensEqual(std::string_view(given.constData(), static_cast<std::size_t>(given.size())),
                     token_)) {
      writeWebError(std::move(responder), Status::Unauthorized,
                    "this address does not open the page");
      return true;
    }
    // HttpOnly hides the cookie from the page's scripts, and SameSite=Strict keeps browsers from
    // sending it with requests that other sites start. It has no expiry, so it lasts for the
    // browser's session.
    QByteArray cookie = QByteArray(kCookie) + "=" + QByteArray::fromStdString(token_) +
                        "; HttpOnly; SameSite=Strict; Path=/";
    if (options_.secure())
      cookie += "; Secure";
    writeWebResponse(std::move(responder), Status::SeeOther, "text/plain; charset=utf-8",
                     "to the page\n", {{"Location", "/"}, {"Set-Cookie", cookie}});
    return true;
  }
  // Tested before the method and the path, so a caller without the cookie gets the same 401
  // whether or not the path exists.
  if (!hasToken(request)) {
    writeWebError(std::move(responder), Status::Unauthorized,
                  "open the page with the address that tavelor-ctl web-url prints");
    return true;
  }
  if (request.method() != QHttpServerRequest::Method::Get) {
    writeWebError(std::move(responder), Status::MethodNotAllowed, "the page only reads");
    return true;
  }
  if (path == "/records") {
    rpc::Json list = rpc::Json::array();
    for (const RecordFile &file : listRecordFiles(recordsDir_))
      list.push_back({{"name", file.name}, {"size", file.size}, {"start", file.startUtc}});
    writeWebResponse(std::move(responder), Status::Ok, "application/json",
                     QByteArray::fromStdString(list.dump()));
    return true;
  }
  if (path.startsWith("/records/")) {
    // "/records/" has 9 characters; the rest is the record's name. An empty rest matches no record
    // and ends in a 404.
    serveRecord(request, socket, path.mid(9));
    return true;
  }
  // The page's files are Qt resources built into the program: "/" becomes ":/page/index.html". The
  // type is taken from this full name, so "/" is served as HTML.
  const QString file = ":/page" + (path == "/" ? QStringLiteral("/index.html") : path);
  QFile resource(file);
  if (path.contains("..") || !resource.open(QIODevice::ReadOnly)) {
    writeWebError(std::move(responder), Status::NotFound, "no such page");
    return true;
  }
  writeWebResponse(std::move(responder), Status::Ok, typeOf(file), resource.readAll());
  return true;
}

void WebServer::serveRecord(const QHttpServerRequest &request, QTcpSocket *socket,
                            const QString &name) {
  QHttpServerResponder responder = makeResponder(request, socket);
  const QByteArray wanted = name.toUtf8();
  const int fd = openListedRecord(
      recordsDir_, std::string_view(wanted.constData(), static_cast<std::size_t>(wanted.size())));
  QFile file;
  // AutoCloseHandle hands the descriptor to the QFile, which closes it on each return after this;
  // if the open fails, it is closed here.
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0)
      ::close(fd);
    writeWebError(std::move(responder), Status::NotFound, "no such record");
    return;
  }
  QByteArray body = file.readAll();
  const bool csv = request.query().queryItemValue("format") == "csv";
  // The name equals a listed one, so it holds only digits, "T", "Z", "-" and the suffix, and
  // nothing that could end the quoted header value below.
  QByteArray fileName = wanted;
  if (csv) {
    if (!csv_) {
      writeWebError(std::move(responder), Status::NotFound, "no CSV here");
      return;
    }
    body = QByteArray::fromStdString(csv_(body.toStdString()));
    // "20261225T050000Z-2.jsonl" becomes "20261225T050000Z-2.csv".
    fileName.chop(6); // ".jsonl"
    fileName += ".csv";
  }
  writeWebResponse(std::move(responder), Status::Ok,
                   csv ? "text/csv; charset=utf-8" : "application/x-ndjson", body,
                   {{"Content-Disposition", "attachment; filename=\"" + fileName + "\""}});
}

// QAbstractHttpServer requires this for requests that handleRequest leaves; handleRequest returns
// true for each one that is not an upgrade.
void WebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) {
  writeWebError(makeResponder(request, socket), Status::NotFound, "no such page");
}

void WebServer::acceptPages() {
  // Takes all that wait, as one signal may find several connections pending.
  while (hasPendingWebSocketConnections())
    if (std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection())
      admit(std::move(socket));
}

void WebServer::admit(std::unique_ptr<QWebSocket> socket) {
  auto *page = new Page;
  // The server owns the page as its child; pages_ only points to it.
  page->setParent(this);
  page->socket = std::move(socket);
  QWebSocket *ws = page->socket.get();
  ws->setMaxAllowedIncomingFrameSize(kMaxMessage);
  ws->setMaxAllowedIncomingMessageSize(kMaxMessage);
  // Code 0 stands for a socket that is already gone: drop then aborts it and sends no close frame.
  connect(ws, &QWebSocket::disconnected, page, [this, page] { drop(*page, 0, {}); });
  pages_.push_back(page);
  // Checked again after the handshake, before any frame is read.
  const QNetworkRequest handshake = ws->request();
  if (!mayOpenPage(handshake.rawHeader("Host"), ws->origin().toUtf8(), handshake.url().path(),
                   handshake.rawHeader("Cookie"))) {
    drop(*page, QWebSocketProtocol::CloseCodePolicyViolated,
         QStringLiteral("not this page's origin or token"));
    return;
  }
  // The new page is already in the list: with 16 open the size is 17, which is over the limit.
  if (pages_.size() > static_cast<std::size_t>(kMaxPages)) {
    drop(*page, QWebSocketProtocol::CloseCodePolicyViolated,
         QStringLiteral("at most %1 pages may be open at once").arg(kMaxPages));
    report_("page: a 17th page was refused (at most 16 at once)");
    return;
  }
  lastStatus_.clear(); // the new page hears the status at once
  statusTimer_.start();
  // Connected only after both tests, so a refused page's messages never reach take. With the page
  // as context, the connection ends when the page is deleted.
  connect(ws, &QWebSocket::textMessageReceived, page,
          [this, page](const QString &m) { take(*page, m); });
  connect(ws, &QWebSocket::binaryMessageReceived, page, [this, page](const QByteArray &) {
    drop(*page, QWebSocketProtocol::CloseCodeDatatypeNotSupported,
         QStringLiteral("requests are text"));
  });
}

void WebServer::take(Page &page, const QString &message) {
  if (page.closed)
    return;
  const QByteArray line = message.toUtf8();
  // Kept from before the request, to notice the one that turns the subscription on: that page gets
  // the lab line right after its reply.
  const bool subscribed = page.session.subscribed;
  if (auto reply = dispatcher_.handle(
          std::string_view(line.constData(), static_cast<std::size_t>(line.size())), page.session))
    send(page, *reply);
  if (!subscribed && page.session.subscribed && !lab_.empty())
    send(page, rpc::notificationLine("lab", lab_));
  // Runs even when send has just dropped the page; the reference is still valid, since drop defers
  // the deletion.
  if (afterRequest_)
    afterRequest_();
}

void WebServer::send(Page &page, const std::string &line) {
  if (page.closed)
    return;
  // A page that does not read keeps its replies here; past the limit it is dropped, so that
  // no tick waits for a browser.
  if (page.socket->bytesToWrite() > kMaxUnsent) {
    report_("page: a page that does not read its events was closed");
    drop(page, QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the page read too slowly"));
    return;
  }
  page.socket->sendTextMessage(QString::fromStdString(line));
}

void WebServer::eventLine(const std::string &json) {
  if (pages_.empty())
    return;
  pendingEvents_.push_back(json);
  // One queued call serves the whole batch: three events in one tick give one deliverEvents, with
  // three event lines and a single status check.
  if (deliveryPending_)
    return;
  deliveryPending_ = true;
  QMetaObject::invokeMethod(
      this, [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void WebServer::deliverEvents() {
  // The flag is cleared and the list emptied before anything is sent, so an event that arrives
  // during the sending starts a new batch.
  deliveryPending_ = false;
  std::vector<std::string> events;
  events.swap(pendingEvents_);
  for (std::string &json : events) {
    while (!json.empty() && (json.back() == '\n' || json.back() == '\r'))
      json.pop_back();
    // The record's lines are whole JSON objects, the program's own: what the framing needs is
    // checked as the control socket checks it, without reading the line again.
    if (json.empty() || json.front() != '{' || json.find_first_of("\r\n") != std::string::npos)
      continue;
    broadcast(rpc::notificationLine("event", json));
  }
  pushStatus();
}

// To every page that has subscribed; a copy of the list, as a page too slow is dropped from it.
void WebServer::broadcast(const std::string &line) {
  // The copied pointers stay valid through the loop, because a dropped page is deleted only later
  // from the event loop; send skips it if it is closed.
  const std::vector<Page *> pages = pages_;
  for (Page *page : pages)
    if (page->session.subscribed)
      send(*page, line);
}

void WebServer::setLab(std::string json) {
  // Stored before it is sent, since take gives this text to pages that subscribe later.
  lab_ = std::move(json);
  broadcast(rpc::notificationLine("lab", lab_));
}

void WebServer::pushStatus() {
  if (pages_.empty()) {
    statusTimer_.stop();
    return;
  }
  std::string status = dispatcher_.statusText();
  // Compared as text, so an unchanged status is not sent again. admit clears lastStatus_ to force
  // the next one out.
  if (status == lastStatus_)
    return;
  lastStatus_ = std::move(status);
  broadcast(rpc::notificationLine("status", lastStatus_));
}

void WebServer::drop(Page &page, int code, const QString &why) {
  if (page.closed)
    return;
  // Set before the socket is touched: close and abort can emit disconnected, which calls drop
  // again, and that call must return at the top.
  page.closed = true;
  std::erase(pages_, &page);
  if (code != 0 && page.socket->state() == QAbstractSocket::ConnectedState)
    page.socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), why);
  else
    page.socket->abort();
  // Not a plain delete, as drop may be running inside a signal of this page's own socket.
  page.deleteLater();
}

} // namespace tavelor
