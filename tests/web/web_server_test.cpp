/*
 * Runs a WebServer on loopback against a FakeTarget and talks to it over real sockets, checking
 * who gets in, what is served and when a page is dropped. The fixture starts a server for each
 * test; get() sends one HTTP request, open() makes a Qt WebSocket and rawPage() makes one by hand.
 * Requests on a WebSocket can reach target.calls, while events go the other way, from eventLine()
 * to subscribed pages. Sockets work asynchronously, so waitUntil() stands between an action and
 * the check that depends on it.
 */
#include <gtest/gtest.h>

#include <QNetworkRequest>
#include <QProcess>
#include <QSslSocket>
#include <QTcpSocket>
#include <QWebSocket>

#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "helpers/temp_dir.h"
#include "remote/event_loop.h"
#include "remote/fake_target.h"
#include "web/web_server.h"

namespace tavelor {
namespace {

using nlohmann::json;
using testing::FakeTarget;
using testing::TempDir;
using testing::waitUntil;

const std::string kToken(64, 'c');

// head stops before the blank line, so a search text ending in \r\n cannot match the last header.
// status stays 0 when no full status line came back.
struct Answer {
  int status = 0;
  std::string head, body;
  bool has(const std::string &header) const { return head.find(header) != std::string::npos; }
};

// server is declared after target and reports, which it uses, so it is destroyed before them.
struct Page : ::testing::Test {
  TempDir dir;
  FakeTarget target;
  std::vector<std::string> reports;
  std::unique_ptr<WebServer> server;
  QString origin;

  void SetUp() override {
    testing::qtApp();
    // The temporary stream closes at the end of the statement, so all 55 bytes are on disk before
    // a request asks for them.
    std::ofstream(dir.file("20261225T050000Z.jsonl"))
        << "{\"t\":\"2026-12-25T05:00:00.000Z\",\"ms\":0,\"event\":\"exit\"}\n";
    server = std::make_unique<WebServer>(
        target, [this](const std::string &line) { reports.push_back(line); });
    // Port 0 lets the system pick a free port; server->port() gives the real one after start().
    WebOptions options{parseHttpAddress("127.0.0.1:0").address, {}, {}};
    ASSERT_EQ(server->start(options, kToken, dir.path()), "");
    // The fake converter returns only the size of its input, which is enough to show that the
    // whole record reached it.
    server->setCsv([](const std::string &lines) {
      return "csv of " + std::to_string(lines.size()) + " bytes";
    });
    origin = QString::fromStdString("http://127.0.0.1:" + std::to_string(server->port()));
  }

  // One request on a connection of its own, as a browser's first one.
  Answer get(const std::string &target, const std::string &cookie = {},
             const std::string &method = "GET", bool tls = false) {
    // One socket type serves both cases: with connectToHost() a QSslSocket acts as a plain TCP
    // socket.
    QSslSocket socket;
    if (tls) {
      socket.setPeerVerifyMode(QSslSocket::VerifyNone); // the test's own certificate
      socket.connectToHostEncrypted("127.0.0.1", server->port());
      EXPECT_TRUE(waitUntil([&] { return socket.isEncrypted(); }));
    } else {
      socket.connectToHost("127.0.0.1", server->port());
      EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    }
    // Written by hand so that the path goes out exactly as given; a client library might resolve
    // ../ or re-encode %2F first.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!cookie.empty())
      request += "Cookie: " + cookie + "\r\n";
    socket.write((request + "Connection: close\r\n\r\n").c_str());
    std::string all;
    // Ends when the server closes the connection or when the announced body has arrived, whichever
    // is seen first. Bytes are collected before the state is looked at, so the last ones are not
    // lost.
    EXPECT_TRUE(waitUntil([&] {
      all += socket.readAll().toStdString();
      return socket.state() == QAbstractSocket::UnconnectedState ||
             (all.find("\r\n\r\n") != std::string::npos && complete(all));
    }));
    Answer a;
    const auto split = all.find("\r\n\r\n");
    a.head = all.substr(0, split);
    a.body = split == std::string::npos ? "" : all.substr(split + 4);
    // In "HTTP/1.1 303 See Other" the code is the three characters from index 9.
    if (all.size() > 12)
      a.status = std::stoi(all.substr(9, 3));
    return a;
  }
  // Call it only once the blank line has arrived, since the body size is counted from there.
  // Without a Content-Length it answers false, and get() then waits for the close. The 16 is the
  // length of "Content-Length: ", and stoul stops at the \r.
  static bool complete(const std::string &all) {
    const auto at = all.find("Content-Length: ");
    if (at == std::string::npos)
      return false;
    return all.size() - (all.find("\r\n\r\n") + 4) >= std::stoul(all.substr(at + 16));
  }
  std::string cookie() const { return std::string(WebServer::kCookie) + "=" + kToken; }

  // A page's WebSocket made by hand, for frames no client library would send.
  bool rawPage(QTcpSocket &socket) {
    socket.connectToHost("127.0.0.1", server->port());
    if (!waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
      return false;
    // Origin and cookie must both be right, or the server refuses the upgrade. The reply's accept
    // value is not checked, so a fixed key will do.
    socket.write(("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->port()) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                  "dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\nOrigin: " +
                  origin.toStdString() + "\r\nCookie: " + cookie() + "\r\n\r\n")
                     .c_str());
    std::string handshake;
    // The full header block must arrive before its status is judged; only 101 means the connection
    // is now a WebSocket.
    return waitUntil([&] {
             handshake += socket.readAll().toStdString();
             return handshake.find("\r\n\r\n") != std::string::npos;
           }) &&
           handshake.rfind("HTTP/1.1 101", 0) == 0;
  }

  // Returns while the connection is still being made, so callers wait for the state they need. The
  // socket must be built before origin is touched: in open(origin), from refers to that same
  // string.
  std::unique_ptr<QWebSocket> open(const QString &from, bool withCookie = true) {
    auto ws = std::make_unique<QWebSocket>(from);
    // QString::replace() changes origin itself, so the next line has to restore the http: form for
    // later calls.
    QNetworkRequest request(QUrl(origin.replace("http:", "ws:") + "/ws"));
    origin.replace("ws:", "http:");
    // Another cookie goes first, so the server has to find its own among several.
    if (withCookie)
      request.setRawHeader("Cookie", QByteArray::fromStdString("a=b; " + cookie()));
    ws->open(request);
    return ws;
  }
};

// Even the unknown path answers 401 and not 404, so a caller without the token does not learn
// which paths exist.
TEST_F(Page, NothingIsServedWithoutTheToken) {
  for (const char *path :
       {"/", "/page.js", "/page.css", "/records", "/records/20261225T050000Z.jsonl", "/nothing"}) {
    const Answer a = get(path);
    EXPECT_EQ(a.status, 401) << path;
    EXPECT_EQ(a.body.find("exit"), std::string::npos) << path;
  }
  // Wrong tokens of the right length, as cookie and as parameter, then the right token without its
  // first character.
  EXPECT_EQ(get("/", std::string(WebServer::kCookie) + "=" + std::string(64, 'd')).status, 401);
  EXPECT_EQ(get("/?token=" + std::string(64, 'd')).status, 401);
  EXPECT_EQ(get("/?token=" + kToken.substr(1)).status, 401);
}

TEST_F(Page, TheTokenOnceGivesTheCookieAndTheRedirectThenTheCookieServesThePage) {
  const Answer redirect = get("/?token=" + kToken);
  EXPECT_EQ(redirect.status, 303);
  // The target is the bare /, so the token is gone from the address the browser ends up at.
  EXPECT_TRUE(redirect.has("\r\nLocation: /\r\n")) << redirect.head;
  EXPECT_TRUE(
      redirect.has("Set-Cookie: tavelor_token=" + kToken + "; HttpOnly; SameSite=Strict; Path=/"))
      << redirect.head;
  // This server speaks plain HTTP; the HTTPS test below expects the attribute.
  EXPECT_FALSE(redirect.has("Secure"));

  const Answer page = get("/", "x=1; " + cookie());
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(page.has("Content-Type: text/html"));
  EXPECT_NE(page.body.find("<script src=\"/page.js\""), std::string::npos);
  EXPECT_EQ(page.body.find("<script>"), std::string::npos); // nothing inline: the policy forbids it
  // Covers 200, 303, 401 and 404, because the protective headers must be on refusals and redirects
  // too.
  for (const Answer &a :
       {page, redirect, get("/page.js", cookie()), get("/"), get("/nothing", cookie())}) {
    EXPECT_TRUE(a.has("Content-Security-Policy: default-src 'self'\r\n")) << a.head;
    EXPECT_TRUE(a.has("X-Content-Type-Options: nosniff\r\n")) << a.head;
    EXPECT_TRUE(a.has("Referrer-Policy: no-referrer\r\n")) << a.head;
  }
  EXPECT_TRUE(get("/page.js", cookie()).has("Content-Type: text/javascript"));
  EXPECT_EQ(get("/nothing", cookie()).status, 404);
  EXPECT_EQ(get("/", cookie(), "POST").status, 405);
}

TEST_F(Page, RecordsDownloadByTheirListedNameOnly) {
  const Answer list = get("/records", cookie());
  ASSERT_EQ(list.status, 200);
  // 55 is the byte count of the line SetUp wrote, newline included.
  EXPECT_EQ(json::parse(list.body),
            json::parse(
                R"([{"name":"20261225T050000Z.jsonl","size":55,"start":"2026-12-25T05:00:00Z"}])"));
  const Answer lines = get("/records/20261225T050000Z.jsonl", cookie());
  EXPECT_EQ(lines.status, 200);
  EXPECT_NE(lines.body.find("\"event\":\"exit\""), std::string::npos);
  EXPECT_TRUE(lines.has("filename=\"20261225T050000Z.jsonl\""));
  const Answer csv = get("/records/20261225T050000Z.jsonl?format=csv", cookie());
  EXPECT_EQ(csv.body, "csv of 55 bytes");
  // The download name changes its extension along with the format.
  EXPECT_TRUE(csv.has("filename=\"20261225T050000Z.csv\""));
  // Encoded and plain ways out of the directory, a well-formed name with no file, and an empty
  // name. /page.js does exist, so the 404 for /records/../page.js shows that the dots are not
  // resolved.
  for (const char *path : {"/records/..%2Fkorvent.ini", "/records/%2Fetc%2Fpasswd",
                           "/records/../page.js", "/records/20261225T050001Z.jsonl", "/records/"})
    EXPECT_EQ(get(path, cookie()).status, 404) << path;
}

// Collects replies and events alike, in order of arrival. The handler keeps this, so a Replies
// must stay where it is while its socket can still receive.
struct Replies {
  std::vector<json> got;
  void hear(QWebSocket &ws) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived,
                     [this](const QString &m) { got.push_back(json::parse(m.toStdString())); });
  }
};

TEST_F(Page, AWebSocketOfThePageDrivesTheDispatcherAsTheWeb) {
  auto ws = open(origin);
  Replies replies;
  replies.hear(*ws);
  // A message sent before the handshake is done would not go out.
  ASSERT_TRUE(waitUntil([&] { return ws->state() == QAbstractSocket::ConnectedState; }));
  ws->sendTextMessage(R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  ws->sendTextMessage(R"({"jsonrpc":"2.0","id":2,"method":"run"})");
  ws->sendTextMessage(R"({"jsonrpc":"2.0","id":3,"method":"web.url"})");
  ASSERT_TRUE(waitUntil([&] { return replies.got.size() >= 3; }));
  // subscribe and web.url leave no call on the target; only run gets there.
  EXPECT_EQ(target.calls, std::vector<std::string>{"run"});
  EXPECT_EQ(target.by, "web");
  EXPECT_EQ(replies.got[1]["result"]["state"], "running");
  EXPECT_EQ(replies.got[2]["error"]["code"], -32000); // the token is never handed to a page

  server->eventLine(R"({"t":"x","ms":5,"event":"valve","valve":1})");
  ASSERT_TRUE(waitUntil([&] {
    // Replies carry no method member, so the default "" keeps them from matching or throwing.
    return std::any_of(replies.got.begin(), replies.got.end(),
                       [](const json &m) { return m.value("method", "") == "event"; });
  }));
}

TEST_F(Page, AWebSocketWithoutTheCookieOrFromAnotherOriginIsRefusedBeforeTheHandshake) {
  // The right origin without the cookie, then the cookie with another host, another port and an
  // empty origin. Either half alone is not enough.
  const struct {
    QString from;
    bool cookie;
  } cases[] = {
      {origin, false}, {"http://evil.example", true}, {"http://127.0.0.1:1", true}, {"", true}};
  for (const auto &c : cases) {
    auto ws = open(c.from, c.cookie);
    Replies replies;
    replies.hear(*ws);
    // Should a handshake succeed after all, this sends a run at once, and the check of
    // target.calls at the end would show it.
    QObject::connect(ws.get(), &QWebSocket::connected, ws.get(),
                     [&ws] { ws->sendTextMessage(R"({"jsonrpc":"2.0","id":1,"method":"run"})"); });
    bool failed = false;
    // error names both a getter and a signal; qOverload picks the signal.
    QObject::connect(ws.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     ws.get(), [&failed] { failed = true; });
    // The state alone proves nothing, as a socket also starts out unconnected; the error must have
    // been reported too.
    ASSERT_TRUE(waitUntil([&] {
      return failed && ws->state() == QAbstractSocket::UnconnectedState;
    })) << c.from.toStdString();
    EXPECT_NE(ws->errorString().indexOf("403"), -1) << ws->errorString().toStdString();
    EXPECT_TRUE(replies.got.empty());
  }
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(Page, AnOversizeMessageClosesThatPageOnlyAndTheSeventeenthIsRefused) {
  std::vector<std::unique_ptr<QWebSocket>> pages;
  pages.reserve(WebServer::kMaxPages);
  for (int i = 0; i < WebServer::kMaxPages; ++i)
    pages.push_back(open(origin));
  // Server and clients learn of a finished handshake at different moments, so both sides are
  // checked before the limit is tested.
  ASSERT_TRUE(waitUntil([&] {
    return server->pageCount() == WebServer::kMaxPages &&
           std::all_of(pages.begin(), pages.end(),
                       [](auto &p) { return p->state() == QAbstractSocket::ConnectedState; });
  }));
  auto extra = open(origin);
  ASSERT_TRUE(waitUntil([&] {
    return extra->state() == QAbstractSocket::UnconnectedState && extra->closeCode() != 0;
  }));
  // The reason travels in a WebSocket close frame, so this page is turned away after its
  // handshake, unlike the 403 cases.
  EXPECT_EQ(extra->closeReason(), "at most 16 pages may be open at once");

  pages[0]->sendTextMessage(QString(70000, 'x'));
  ASSERT_TRUE(waitUntil([&] { return pages[0]->state() == QAbstractSocket::UnconnectedState; }));
  // A frame no browser sends (unmasked, of a reserved opcode) closes its own connection.
  pages[2]->close();
  // Pages 0 and 2 are gone: 16 - 2 = 14. The raw page makes it 15, and its bad frame brings it
  // back to 14.
  ASSERT_TRUE(waitUntil([&] { return server->pageCount() == WebServer::kMaxPages - 2; }));
  QTcpSocket raw;
  ASSERT_TRUE(rawPage(raw));
  ASSERT_TRUE(waitUntil([&] { return server->pageCount() == WebServer::kMaxPages - 1; }));
  // 0x83 is a final frame of opcode 3, and 0x05 a length of 5 with the mask bit clear. Two header
  // bytes and five of text make 7.
  raw.write("\x83\x05hello", 7);
  ASSERT_TRUE(waitUntil([&] { return server->pageCount() == WebServer::kMaxPages - 2; }));
  Replies replies;
  replies.hear(*pages[1]);
  // Page 1 did nothing wrong and must still get its answer after the others were closed.
  pages[1]->sendTextMessage(R"({"jsonrpc":"2.0","id":1,"method":"status"})");
  ASSERT_TRUE(waitUntil([&] { return replies.got.size() == 1; }));
  EXPECT_EQ(replies.got[0]["id"], 1);
  EXPECT_EQ(server->pageCount(), WebServer::kMaxPages - 2);
}

// A browser that stops reading: its own connection by hand, Qt reading at most 1 KiB of it.
TEST_F(Page, APageThatDoesNotReadIsDroppedAndTheOthersGoOn) {
  QTcpSocket slow;
  ASSERT_TRUE(rawPage(slow));
  // A masked text frame (a zero mask leaves the bytes as they are) that subscribes.
  const std::string subscribe = R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})";
  // 0x81 is a final text frame. The second byte is the mask bit plus the length, here 0x80 | 45 =
  // 0xAD; this short form holds only up to 125 bytes. Four zero mask bytes follow.
  std::string frame = {'\x81', static_cast<char>(0x80 | subscribe.size()), 0, 0, 0, 0};
  const std::string bytes = frame + subscribe;
  // The length is given explicitly because the zero mask bytes would end a C string.
  slow.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Set after the handshake. Once 1 KiB lies unread Qt stops taking data from the system, so what
  // the server sends piles up.
  slow.setReadBufferSize(1024);
  auto reader = open(origin);
  Replies replies;
  replies.hear(*reader);
  ASSERT_TRUE(waitUntil([&] {
    return server->pageCount() == 2 && reader->state() == QAbstractSocket::ConnectedState;
  }));
  reader->sendTextMessage(R"({"jsonrpc":"2.0","id":1,"method":"subscribe"})");
  // The reply to subscribe must be in before the events start, so that each further message
  // counted is an event.
  ASSERT_TRUE(waitUntil([&] { return replies.got.size() == 1; }));

  // Large events fill the buffers in few rounds; the loop's cap of 1000 rounds means at most about
  // 60 MB.
  const std::string big = R"({"event":"edit","text":")" + std::string(60000, 'x') + "\"}";
  // The reader hears each event before the next goes out; the other one falls behind.
  for (int round = 0; round < 1000 && server->pageCount() == 2; ++round) {
    const std::size_t before = replies.got.size();
    server->eventLine(big);
    ASSERT_TRUE(waitUntil([&] { return replies.got.size() > before; }));
  }
  EXPECT_EQ(server->pageCount(), 1u);
  EXPECT_NE(std::find(reports.begin(), reports.end(),
                      "page: a page that does not read its events was closed"),
            reports.end());
  // Counting from here keeps the earlier large events from satisfying the wait.
  const std::size_t heard = replies.got.size();
  server->eventLine(R"({"event":"valve","valve":1})");
  EXPECT_TRUE(waitUntil([&] {
    return replies.got.size() > heard && replies.got.back()["params"]["event"] == "valve";
  }));
}

// Off loopback the page is HTTPS: the token and its cookie never travel in the clear.
TEST_F(Page, OverHttpsTheCookieIsSecure) {
  // Needs the openssl tool on the path. -nodes leaves the key unencrypted, as the options have no
  // place for a passphrase.
  ASSERT_EQ(QProcess::execute("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days",
                                          "1", "-subj", "/CN=127.0.0.1", "-keyout",
                                          QString::fromStdString(dir.file("key.pem")), "-out",
                                          QString::fromStdString(dir.file("cert.pem"))}),
            0);
  // Replaces the fixture's server; get() asks server->port() on each call and so reaches the new
  // one.
  server = std::make_unique<WebServer>(target, [](const std::string &) {});
  WebOptions options{parseHttpAddress("127.0.0.1:0").address, dir.file("cert.pem"),
                     dir.file("key.pem")};
  ASSERT_EQ(server->start(options, kToken, dir.path()), "");
  EXPECT_EQ(server->url().rfind("https://127.0.0.1:", 0), 0u);
  // TLS alone does not let anyone in; the token is still required.
  EXPECT_EQ(get("/page.js", {}, "GET", true).status, 401);
  const Answer redirect = get("/?token=" + kToken, {}, "GET", true);
  EXPECT_EQ(redirect.status, 303);
  EXPECT_TRUE(redirect.has("HttpOnly; SameSite=Strict; Path=/; Secure")) << redirect.head;
  EXPECT_EQ(get("/", cookie(), "GET", true).status, 200);

  WebServer wrong(target, [](const std::string &) {});
  // A certificate file in place of the key must make start() fail with a message, not leave the
  // fault to the first handshake.
  options.keyFile = dir.file("cert.pem");
  EXPECT_NE(wrong.start(options, kToken, dir.path()).find("holds no PEM key"), std::string::npos);
}

} // namespace
} // namespace tavelor
