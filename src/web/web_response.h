#pragma once
// One HTTP answer of the page's server, with the headers every answer carries: no inline
// script or style, no guessed types, no referrer, nothing cached.
#include <QByteArray>
#include <QHttpServerResponder>

#include <utility>
#include <vector>

namespace tavelor {

using WebHeaders = std::vector<std::pair<QByteArray, QByteArray>>;

void writeWebResponse(QHttpServerResponder &&responder, QHttpServerResponder::StatusCode status,
                      const QByteArray &type, const QByteArray &body, const WebHeaders &extra = {});

// A short plain text answer: 401, 404, 405.
void writeWebError(QHttpServerResponder &&responder, QHttpServerResponder::StatusCode status,
                   const QByteArray &text);

} // namespace tavelor
