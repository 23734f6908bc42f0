// A company on the PostgreSQL server of QUORVANE_TEST_PG_URL: what opening it
// may change, and how long a frozen server may hold a statement.
#include "platform/run_error.h"
#include "platform/accpac/database.h"
#include "test_support.h"

#include <QRandomGenerator>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using accpac::CompanyDatabase;
using accpac::DatabaseAddress;

namespace {

QString serverUrl() {
    return qEnvironmentVariable("QUORVANE_TEST_PG_URL");
}

// A TCP proxy on 127.0.0.1 to the test server that can stop forwarding while
// keeping every connection open: to the client, a server that froze.
class FreezingProxy {
public:
    FreezingProxy(const QString& host, int port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        upstream_.sin_family = AF_INET;
        upstream_.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, host.toLatin1().constData(), &upstream_.sin_addr);
        thread_ = std::thread([this] { serve(); });
    }
    ~FreezingProxy() {
        stop_ = true;
        thread_.join();
        for (int fd : sockets_)
            ::close(fd);
        ::close(listener_);
    }
    int port() const { return port_; }
    void freeze() { frozen_ = true; }

private:
    void serve() {
        std::vector<std::pair<int, int>> pairs; // client, server
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            if (!frozen_)
                for (auto [client, server] : pairs) {
                    fds.push_back({client, POLLIN, 0});
                    fds.push_back({server, POLLIN, 0});
                }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                ::connect(server, reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_);
                pairs.emplace_back(client, server);
                sockets_.push_back(client);
                sockets_.push_back(server);
                continue;
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP)))
                    continue;
                const auto& pair = pairs[(i - 1) / 2];
                const int to = fds[i].fd == pair.first ? pair.second : pair.first;
                char buffer[16384];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0 && ::write(to, buffer, static_cast<size_t>(n)) != n)
                    return;
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    sockaddr_in upstream_{};
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::vector<int> sockets_;
    std::thread thread_;
};

TEST(Postgres, OpeningACompanyNeverCreatesItsSchema) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    const QString schema =
        QStringLiteral("t_missing_%1").arg(QRandomGenerator::global()->generate(), 0, 16);
    for (auto mode : {CompanyDatabase::Mode::OpenCompany, CompanyDatabase::Mode::OpenExisting}) {
        try {
            CompanyDatabase::open(serverUrl() + QStringLiteral("?schema=") + schema, mode);
            ADD_FAILURE() << "a missing schema was opened";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::NotACompany);
            EXPECT_TRUE(e.description().contains(QStringLiteral("does not exist")))
                << e.description().toStdString();
        }
    }
    auto db = CompanyDatabase::open(serverUrl(), CompanyDatabase::Mode::OpenExisting);
    QSqlQuery& q = db->run(QStringLiteral("SELECT COUNT(*) FROM pg_namespace WHERE nspname = ?"),
                           {schema}, QStringLiteral("test"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "the schema was created";
    q.finish();
}

TEST(Postgres, AFrozenServerFailsTheStatementOnceItsTimeIsUp) {
    if (serverUrl().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG_URL names no server";
    accpac::testing::ScratchCompany company("postgresql");
    company.addCompany();
    const DatabaseAddress server = DatabaseAddress::parse(company.address());
    FreezingProxy proxy(server.host, server.port);
    QString through = company.address();
    through.replace(QStringLiteral(":%1/").arg(server.port),
                    QStringLiteral(":%1/").arg(proxy.port()));
    auto db = CompanyDatabase::open(through + QStringLiteral("&timeout=2"));
    const QString count = QStringLiteral("SELECT COUNT(*) FROM APPLICATIONS");
    QSqlQuery& before = db->run(count, {}, QStringLiteral("Counting"));
    ASSERT_TRUE(before.next());
    EXPECT_EQ(before.value(0).toInt(), 4);
    before.finish();

    proxy.freeze();
    try {
        db->run(count, {}, QStringLiteral("Counting"));
        ADD_FAILURE() << "a frozen server answered";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::DatabaseFailure);
        EXPECT_TRUE(e.description().contains(QStringLiteral("did not answer within 2 s")))
            << e.description().toStdString();
    }
}

} // namespace
