#include "platform/accpac/statement_watchdog.h"

#include <dlfcn.h>
#include <libpq-fe.h>
#include <sys/socket.h>

namespace accpac {
namespace {

// The two libpq calls the watchdog makes. libpq is the PostgreSQL driver's:
// it is loaded with the driver, and the program does not link it, so that a
// SQLite company does not load it and the twenty libraries it needs.
struct LibpqCalls {
    decltype(&PQtransactionStatus) transactionStatus = nullptr;
    decltype(&PQsocket) socket = nullptr;
};

const LibpqCalls& libpq() {
    static const LibpqCalls calls = [] {
        LibpqCalls found;
        void* library = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            library = ::dlopen("libpq.so.5", RTLD_LAZY);
        if (library == nullptr)
            return found;
        found.transactionStatus = reinterpret_cast<decltype(&PQtransactionStatus)>(
            ::dlsym(library, "PQtransactionStatus"));
        found.socket = reinterpret_cast<decltype(&PQsocket)>(::dlsym(library, "PQsocket"));
        return found;
    }();
    return calls;
}

} // namespace

StatementWatchdog::StatementWatchdog(void* connection, std::chrono::milliseconds limit)
    : connection_(connection), limit_(limit), thread_([this] { watch(); }) {
    // Resolved here, before any statement: a watchdog without them cuts nothing.
    libpq();
}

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
        const LibpqCalls& calls = libpq();
        auto* connection = static_cast<PGconn*>(connection_);
        if (calls.transactionStatus && calls.socket &&
            calls.transactionStatus(connection) == PQTRANS_ACTIVE) {
            const int socket = calls.socket(connection);
            if (socket >= 0) {
                fired_ = true;
                ::shutdown(socket, SHUT_RDWR);
            }
        }
    }
}

} // namespace accpac
