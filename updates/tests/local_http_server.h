#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// An HTTP server on 127.0.0.1 for the tests. Each route answers with canned
// bytes and then closes the connection, or keeps it open and silent (a server
// that stalls). Unknown paths get 404. It runs on the test's thread: the
// requests' own event loops drive it.
class LocalHttpServer {
public:
    struct Answer {
        QByteArray bytes;
        bool keepOpen = false; // after the bytes: stay connected and say nothing
    };

    LocalHttpServer() {
        server_.listen(QHostAddress::LocalHost);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { serve(socket); });
        });
    }

    // A port nothing listens on.
    static quint16 closedPort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }

    void route(const QByteArray& target, Answer answer) { routes_.insert(target, answer); }

    // "http://127.0.0.1:port/"
    QString base() const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort());
    }
    bool listening() const { return server_.isListening(); }

    // A complete answer; without a length the body ends when the connection does.
    static QByteArray ok(const QByteArray& body, bool withLength = true,
                         const QByteArray& type = "application/octet-stream") {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\n";
        if (withLength)
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return head + "Connection: close\r\n\r\n" + body;
    }

    QList<QByteArray> targets;  // the request target of every request, in order
    QList<QByteArray> requests; // every request head

private:
    void serve(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        pending_.remove(socket);
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QByteArray target = requestLine.value(1);
        targets << target;
        requests << head;
        const Answer answer = routes_.value(
            target, {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
                     "not found",
                     false});
        socket->write(answer.bytes);
        if (!answer.keepOpen)
            socket->disconnectFromHost();
    }

    QTcpServer server_;
    QMap<QByteArray, Answer> routes_;
    QMap<QTcpSocket*, QByteArray> pending_;
};
