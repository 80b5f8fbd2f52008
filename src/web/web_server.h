#pragma once
// The station's page: an HTTP server for the page's files and the run records, and one
// WebSocket per open page that carries the control socket's JSON-RPC through the same
// dispatcher. Lives on the UI thread's event loop (Qt Core and Network only, never Widgets).
//
// Nothing is served without the token: the page's address carries it once (`/?token=...`),
// the answer is a cookie and a redirect to `/`, and everything after that (the files, the
// records, the WebSocket) is accepted by the cookie only. A WebSocket upgrade from another
// origin or without the cookie is answered 403 before any handshake (and, should one get
// through, closed with 1008 before any of its messages is read).
#include <QAbstractHttpServer>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "remote/rpc_dispatcher.h"
#include "web/web_options.h"

class QWebSocket;

namespace tavelor {

class WebServer : public QAbstractHttpServer {
  Q_OBJECT
public:
  static constexpr int kMaxPages = 16;            // open pages at once
  static constexpr qint64 kMaxUnsent = 1 << 20;   // bytes waiting for one page: slower is dropped
  static constexpr quint64 kMaxMessage = 1 << 16; // a request as the control socket takes it
  static constexpr const char *kCookie = "tavelor_token";
  // How often a changed status goes to the pages (the chart's cursor moves by it).
  static constexpr int kStatusPeriodMs = 250;

  using Report = std::function<void(const std::string &line)>;
  // A run record's text (JSON Lines) as CSV, in the columns of tavelor-record.
  using CsvOf = std::function<std::string(const std::string &jsonLines)>;

  WebServer(RemoteTarget &target, Report report, QObject *parent = nullptr);
  ~WebServer() override;

  // Serves as `options` say (checked by checkWebOptions) with `token`, the records of
  // `recordsDir`. Empty when serving, else why not.
  std::string start(const WebOptions &options, std::string token, std::string recordsDir);
  void setCsv(CsvOf csv) { csv_ = std::move(csv); }
  // Runs after each request a page made (the status may have changed).
  void setAfterRequest(std::function<void()> afterRequest) {
    afterRequest_ = std::move(afterRequest);
  }

  std::uint16_t port() const { return port_; }
  std::string url() const;          // the page's address without the token
  std::string urlWithToken() const; // the address that opens the page
  const std::string &token() const { return token_; }

  // The lab's stations (LabStations::json), to every page now and to each one that subscribes.
  void setLab(std::string json);

  // Sends one record event (a JSON object's text) to every page that has subscribed, and the
  // status after it; a changed status also goes out on its own (`status` notifications).
  // Returns at once: the events go out from the event loop, never from inside a tick.
  void eventLine(const std::string &json);
  std::size_t pageCount() const { return pages_.size(); }

protected:
  bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
  void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
  struct Page;
  void acceptPages();
  void admit(std::unique_ptr<QWebSocket> socket);
  void take(Page &page, const QString &message);
  void send(Page &page, const std::string &line);
  void broadcast(const std::string &line);
  void drop(Page &page, int code, const QString &why);
  bool hasToken(const QHttpServerRequest &request) const;
  // A WebSocket from the page's own origin, to /ws, with the cookie.
  bool mayOpenPage(const QByteArray &host, const QByteArray &origin, const QString &path,
                   const QByteArray &cookies) const;
  void pushStatus();
  void deliverEvents();
  void serveRecord(const QHttpServerRequest &request, QTcpSocket *socket, const QString &name);

  RpcDispatcher dispatcher_;
  Report report_;
  CsvOf csv_;
  std::function<void()> afterRequest_;
  WebOptions options_;
  std::string token_;
  std::string recordsDir_;
  std::uint16_t port_ = 0;
  std::vector<std::string> pendingEvents_;
  bool deliveryPending_ = false;
  QTimer statusTimer_;
  std::string lastStatus_;
  std::string lab_;
  std::vector<Page *> pages_; // owned as children; gone with deleteLater once closed
};

} // namespace tavelor
