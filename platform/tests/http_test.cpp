/*
 * Runs the HTTP client's get against servers on the loopback address and checks what it reports:
 * the status and body of any complete answer, and a failed transfer with a message when the body
 * is short, too large or never comes. It also checks the request line and headers as the server
 * read them. LocalServer answers once with canned bytes or stays silent, and EndlessServer streams
 * a chunked body until stopped. Both serve from the test's own thread, so they make progress only
 * while the client's call runs an event loop.
 */
#include "platform/http.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

namespace http = platform::http;

// A one-answer HTTP server on 127.0.0.1. It reads the request head and sends
// the canned answer, then closes; with no answer it keeps the connection open
// and silent. It runs on the test's thread: the request's own event loop
// drives it.
class LocalServer {
public:
    explicit LocalServer(std::optional<QByteArray> answer) : answer_(std::move(answer)) {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Using the socket as the context ties the lambda to it, so the lambda goes when
                // the socket is deleted. request gathers the bytes of every connection. The answer
                // goes out once the blank line ending the head has arrived, and disconnectFromHost
                // closes only after the queued answer is written.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request += socket->readAll();
                    if (answer_ && request.contains("\r\n\r\n")) {
                        socket->write(*answer_);
                        socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/path").arg(server_.serverPort()));
    }
    bool listening() const { return server_.isListening(); }

    QByteArray request;

private:
    QTcpServer server_;
    std::optional<QByteArray> answer_;
};

// A complete answer counts as transferred whatever its status, so 404 and 500 come back with their
// bodies. A body shorter than its Content-Length (11 of 100 bytes before the close) is no
// transfer, with status 0, an empty body and an error text. errorText is expected empty exactly
// when transferred is set.
TEST(HttpTest, AnswersOfTheServerAreTransferredWhateverTheirStatus) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool transferred;
        int status;
        QByteArray body;
    };
    const Case cases[] = {
        {"ok", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello",
         true, 200, "hello"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\n\r\nmissing", true, 404,
         "missing"},
        {"server error", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\noops",
         true, 500, "oops"},
        {"body cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part", false, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server(c.answer);
        ASSERT_TRUE(server.listening());
        const http::Response response = http::get(server.url(), {{"X-Probe", "yes"}}, 5000);
        EXPECT_EQ(response.transferred, c.transferred) << response.errorText.toStdString();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.errorText.isEmpty(), c.transferred);
        // The server saw the URL's path and the extra header that the call passed in.
        EXPECT_TRUE(server.request.startsWith("GET /path HTTP/1.1\r\n"));
        EXPECT_TRUE(server.request.contains("\r\nX-Probe: yes\r\n"));
    }
}

// Answers with a chunked body that does not end (64 MB at most, so that a
// failing test still ends).
class EndlessServer {
public:
    EndlessServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // started_ lets the answer begin only once; later reads on the connection are
                    // ignored.
                    if (!socket->readAll().contains("\r\n\r\n") || started_)
                        return;
                    started_ = true;
                    socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                    more(socket);
                });
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket,
                                 [this, socket] { more(socket); });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(server_.serverPort()));
    }
    qint64 sent = 0;

private:
    // Keeps about 256 KB queued. Each 64 KB chunk is framed by its size in hex ("10000") and CRLF,
    // so four chunks fill the queue, and bytesWritten calls this again as the queue drains. sent
    // counts payload bytes only and stops at 64 MB.
    void more(QTcpSocket* socket) {
        const QByteArray chunk(64 * 1024, '<');
        while (started_ && socket->bytesToWrite() < 256 * 1024 && sent < 64 * 1024 * 1024) {
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            sent += chunk.size();
        }
    }
    QTcpServer server_;
    bool started_ = false;
};

TEST(HttpTest, ABodyLargerThanTheLimitEndsTheTransfer) {
    {
        SCOPED_TRACE("endless chunked body");
        EndlessServer server;
        QElapsedTimer clock;
        clock.start();
        // A 1 MB limit against a body of up to 64 MB, with a 20 s time-out, so only the size check
        // can end the call early; the error text carries the limit in bytes.
        const http::Response response = http::get(server.url(), {}, 20000, 1024 * 1024);
        EXPECT_FALSE(response.transferred);
        EXPECT_TRUE(response.body.isEmpty());
        EXPECT_EQ(response.errorText, QStringLiteral("The answer is larger than 1048576 bytes"));
        EXPECT_LT(server.sent, 8 * 1024 * 1024) << "stopped near the limit, not at the time-out";
    }
    {
        SCOPED_TRACE("announced larger");
        LocalServer server(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n") +
                           QByteArray(2000, 'x'));
        // An announced length over the limit fails; one equal to it (1000 of 1000) passes, so the
        // limit is inclusive.
        EXPECT_FALSE(http::get(server.url(), {}, 5000, 1000).transferred);
        LocalServer exact(QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n") +
                          QByteArray(1000, 'x'));
        EXPECT_EQ(http::get(exact.url(), {}, 5000, 1000).body, QByteArray(1000, 'x'));
    }
    {
        SCOPED_TRACE("larger than announced, until the connection closes");
        LocalServer server(QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") +
                           QByteArray(3000, 'x'));
        // Without Content-Length the body runs until the close, and 3000 bytes still exceed the
        // limit of 1000.
        EXPECT_FALSE(http::get(server.url(), {}, 5000, 1000).transferred);
    }
}

TEST(HttpTest, HeadersAreFoundWithoutRegardToCase) {
    LocalServer server(
        QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Version: 2026.1\r\n\r\nok"));
    const http::Response response = http::get(server.url(), {}, 5000);
    ASSERT_TRUE(response.transferred);
    // header() compares names without regard to case and gives an empty array for an absent name.
    EXPECT_EQ(response.header("x-version"), QByteArray("2026.1"));
    EXPECT_EQ(response.header("CONTENT-LENGTH"), QByteArray("2"));
    EXPECT_EQ(response.header("X-Missing"), QByteArray());
}

TEST(HttpTest, NoConnectionOrNoAnswerIsNoTransfer) {
    QUrl closedPort;
    {
        // The server is destroyed at the end of this block, so its port is closed when get
        // connects: a refused connection gives status 0 and some error text.
        LocalServer gone(std::nullopt);
        closedPort = gone.url();
    }
    const http::Response refused = http::get(closedPort, {}, 5000);
    EXPECT_FALSE(refused.transferred);
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.errorText.isEmpty());

    LocalServer silent(std::nullopt);
    QElapsedTimer clock;
    clock.start();
    // The silent server accepts the connection and never answers, so only the 300 ms time-out ends
    // the call; the bounds allow for timer slack and a slow machine.
    const http::Response timedOut = http::get(silent.url(), {}, 300);
    EXPECT_FALSE(timedOut.transferred);
    EXPECT_EQ(timedOut.errorText, QStringLiteral("Timed out"));
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_LT(clock.elapsed(), 3000);
}

} // namespace
