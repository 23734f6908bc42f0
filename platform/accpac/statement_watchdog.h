#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace accpac {

// Bounds how long a statement on a PostgreSQL connection waits for the server.
// The server's own statement_timeout cannot help when the server (or a proxy
// on the way) is frozen, and TCP keepalives are answered by the kernel of a
// stopped process: so a thread of our own watches the connection, and when a
// statement is still in progress once its time is up, it shuts the socket
// down. libpq then fails the statement as a lost connection, which the caller
// reports as a time-out (fired()).
class StatementWatchdog {
public:
    // connection: the libpq PGconn of the Qt driver, which must outlive this.
    StatementWatchdog(void* connection, std::chrono::milliseconds limit);
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

    // A statement starts now: it has the limit from now on.
    void statementStarts();
    // The connection was cut because a statement ran out of time.
    bool fired() const { return fired_.load(); }
    std::chrono::milliseconds limit() const { return limit_; }

private:
    void watch();

    void* connection_;
    std::chrono::milliseconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::chrono::steady_clock::time_point deadline_{};
    bool armed_ = false;
    bool stopping_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace accpac
