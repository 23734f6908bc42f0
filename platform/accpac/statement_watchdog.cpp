#include "platform/accpac/statement_watchdog.h"

#include <libpq-fe.h>
#include <sys/socket.h>

namespace accpac {

StatementWatchdog::StatementWatchdog(void* connection, std::chrono::milliseconds limit)
    : connection_(connection), limit_(limit), thread_([this] { watch(); }) {}

StatementWatchdog::~StatementWatchdog() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StatementWatchdog::statementStarts() {
    {
        const std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + limit_;
        armed_ = true;
    }
    wake_.notify_one();
}

void StatementWatchdog::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            wake_.wait(lock);
            continue;
        }
        if (wake_.wait_until(lock, deadline_) != std::cv_status::timeout || !armed_ ||
            std::chrono::steady_clock::now() < deadline_)
            continue; // woken early, or a new statement moved the deadline
        armed_ = false;
        // Only a statement still in progress is cut; one that finished, and the
        // idle connection after it, are left alone. Reading the status from this
        // thread only reads a field libpq keeps for the connection.
        auto* connection = static_cast<PGconn*>(connection_);
        if (PQtransactionStatus(connection) == PQTRANS_ACTIVE) {
            const int socket = PQsocket(connection);
            if (socket >= 0) {
                fired_ = true;
                ::shutdown(socket, SHUT_RDWR);
            }
        }
    }
}

} // namespace accpac
