#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace logs_test {

// A real SMTP server (aiosmtpd) on 127.0.0.1, started for one test. What it
// receives comes back as the JSON its script writes per message.
class SmtpSink {
public:
    // offersLogin: AUTH is offered without TLS and any login is taken; the
    // logins given come back from logins().
    explicit SmtpSink(bool offersLogin = false) {
        QString sources = qEnvironmentVariable("QUORVANE_SOURCE_DIR");
        if (sources.isEmpty()) // run by hand rather than by CTest
            sources = QStringLiteral(QT_TESTCASE_SOURCEDIR "/..");
        const QString script = sources + QStringLiteral("/platform/testing/smtp_sink.py");
        QStringList arguments{script, out_.path()};
        if (offersLogin)
            arguments << QStringLiteral("--login");
        process_.start(QStringLiteral("/usr/bin/python3"), arguments);
        if (!process_.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired() && !process_.canReadLine())
            process_.waitForReadyRead(int(deadline.remainingTime()));
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("PORT "))
            port_ = line.mid(5).toInt();
    }
    ~SmtpSink() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }
    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(port_); }

    // The logins given so far (mechanism, login, password).
    QList<QJsonObject> logins() const { return messages(0, 0, QStringLiteral("login-*.json")); }

    // The messages received so far, waiting up to timeoutMs for `count`.
    QList<QJsonObject> messages(int count = 1, int timeoutMs = 10000,
                                const QString& pattern = QStringLiteral("[0-9]*.json")) const {
        QDeadlineTimer deadline(timeoutMs);
        QStringList files;
        do {
            files = QDir(out_.path()).entryList({pattern}, QDir::Files);
            if (files.size() >= count)
                break;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        QList<QJsonObject> received;
        for (const QString& name : files) {
            QFile file(out_.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                received << QJsonDocument::fromJson(file.readAll()).object();
        }
        return received;
    }

private:
    QTemporaryDir out_;
    QProcess process_;
    int port_ = 0;
};

// A port on 127.0.0.1 that either refuses connections or takes them and
// never says a word.
class SilentPort {
public:
    explicit SilentPort(bool listen) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        if (listen) {
            ::listen(fd_, 4);
        } else {
            ::close(fd_); // nobody listens there any more: connections are refused
            fd_ = -1;
        }
    }
    ~SilentPort() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    QString url() const { return QStringLiteral("smtp://127.0.0.1:%1").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace logs_test
