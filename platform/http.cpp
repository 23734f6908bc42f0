#include "http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace platform::http {

namespace {

// Whether an answer came back from the server: a status line was received and
// the reply failed, if at all, only because of that status. A connection lost
// in the middle of the body is no complete answer.
bool answered(const QNetworkReply& reply) {
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const int error = reply.error();
    const bool networkLayer = error > QNetworkReply::NoError && error < 100;
    return !networkLayer && reply.error() != QNetworkReply::ProtocolFailure;
}

} // namespace

QByteArray Response::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Response get(const QUrl& url, const Headers& headers, int timeoutMs, qint64 maxBodyBytes) {
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    // The body is taken as it arrives, so that an endless one is stopped at
    // the limit instead of filling memory.
    QByteArray body;
    bool tooLarge = false;
    reply->setReadBufferSize(64 * 1024);
    const auto takeBody = [&] {
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (announced <= maxBodyBytes && body.size() + reply->bytesAvailable() <= maxBodyBytes) {
            body += reply->readAll();
            return;
        }
        tooLarge = true;
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        loop.quit();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, takeBody);
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, takeBody);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timer.start(std::max(timeoutMs, 0));
    // The wait takes no user input: a command clicked meanwhile would run
    // inside the caller, in the middle of its work.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    Response response;
    if (!tooLarge && !(timedOut && !reply->isFinished()))
        takeBody(); // what arrived with the end of the transfer
    if (tooLarge) {
        response.errorText = QStringLiteral("The answer is larger than %1 bytes").arg(maxBodyBytes);
    } else if (timedOut && !reply->isFinished()) {
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        response.errorText = QStringLiteral("Timed out");
    } else if (answered(*reply)) {
        response.transferred = true;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = body;
        response.headers = reply->rawHeaderPairs();
    } else {
        response.errorText = reply->errorString();
    }
    delete reply;
    return response;
}

} // namespace platform::http
