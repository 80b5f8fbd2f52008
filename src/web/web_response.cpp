/*
 * Writes a complete HTTP answer through Qt's responder: the status line, then the fixed headers,
 * then the caller's own headers, and the body last, which is the order HTTP needs. The error form
 * goes through the same function, so it carries the same fixed headers.
 */
#include "web/web_response.h"

namespace tavelor {

void writeWebResponse(QHttpServerResponder &&responder, QHttpServerResponder::StatusCode status,
                      const QByteArray &type, const QByteArray &body, const WebHeaders &extra) {
  responder.writeStatusLine(status);
  responder.writeHeader("Content-Type", type);
  // Counted in bytes of the encoded body, not in characters.
  responder.writeHeader("Content-Length", QByteArray::number(body.size()));
  responder.writeHeader("Content-Security-Policy", "default-src 'self'");
  responder.writeHeader("X-Content-Type-Options", "nosniff");
  responder.writeHeader("Referrer-Policy", "no-referrer");
  responder.writeHeader("Cache-Control", "no-store");
  for (const auto &[key, value] : extra)
    responder.writeHeader(key, value);
  responder.writeBody(body);
}

void writeWebError(QHttpServerResponder &&responder, QHttpServerResponder::StatusCode status,
                   const QByteArray &text) {
  writeWebResponse(std::move(responder), status, "text/plain; charset=utf-8", text + "\n");
}

} // namespace tavelor
