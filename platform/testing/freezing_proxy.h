#pragma once

#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::testing {

// A TCP proxy on 127.0.0.1 to a test's own server (the throwaway PostgreSQL)
// that can stop forwarding while keeping every connection open: to the client,
// a server that froze. Bounded: its thread polls in 50 ms steps and ends with
// the proxy.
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
    // Stops forwarding. With cutAfter, every connection is dropped once that
    // time has passed, so that a client without a time-out of its own fails
    // the test instead of hanging it.
    void freeze(std::chrono::milliseconds cutAfter = std::chrono::milliseconds::zero()) {
        cutAt_ = cutAfter.count() > 0 ? std::chrono::steady_clock::now() + cutAfter
                                      : std::chrono::steady_clock::time_point::max();
        frozen_ = true;
    }
    // Freezes (as freeze) once a client sends something holding text (words
    // of a statement), which the server then never receives: a server that
    // stops answering at a chosen point of a conversation.
    void freezeOn(const QByteArray& text,
                  std::chrono::milliseconds cutAfter = std::chrono::milliseconds::zero()) {
        const std::lock_guard lock(mutex_);
        trigger_ = text;
        triggerCut_ = cutAfter;
    }

private:
    struct Pair {
        int client;
        int server;
        bool open = true;
    };

    void serve() {
        std::vector<Pair> pairs;
        while (!stop_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            std::vector<size_t> owner{0}; // the pair of each entry after the first
            if (!frozen_)
                for (size_t p = 0; p < pairs.size(); ++p) {
                    if (!pairs[p].open)
                        continue;
                    fds.push_back({pairs[p].client, POLLIN, 0});
                    fds.push_back({pairs[p].server, POLLIN, 0});
                    owner.push_back(p);
                    owner.push_back(p);
                }
            if (frozen_ && std::chrono::steady_clock::now() >= cutAt_.load())
                for (Pair& pair : pairs) {
                    ::shutdown(pair.client, SHUT_RDWR);
                    ::shutdown(pair.server, SHUT_RDWR);
                    pair.open = false;
                }
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                ::connect(server, reinterpret_cast<const sockaddr*>(&upstream_), sizeof upstream_);
                pairs.push_back({client, server});
                sockets_.push_back(client);
                sockets_.push_back(server);
                continue;
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                Pair& pair = pairs[owner[i]];
                if (!pair.open || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const int to = fds[i].fd == pair.client ? pair.server : pair.client;
                char buffer[16384];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0 && fds[i].fd == pair.client && triggeredBy(buffer, n))
                    break; // frozen: what the client sent is never forwarded
                if (n <= 0 || ::write(to, buffer, static_cast<size_t>(n)) != n) {
                    // One side left: so does the other.
                    ::shutdown(pair.client, SHUT_RDWR);
                    ::shutdown(pair.server, SHUT_RDWR);
                    pair.open = false;
                }
            }
        }
    }

    bool triggeredBy(const char* data, ssize_t size) {
        const std::lock_guard lock(mutex_);
        if (trigger_.isEmpty() ||
            !QByteArray::fromRawData(data, static_cast<qsizetype>(size)).contains(trigger_))
            return false;
        trigger_.clear();
        freeze(triggerCut_);
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    sockaddr_in upstream_{};
    std::atomic<bool> stop_{false};
    std::atomic<bool> frozen_{false};
    std::atomic<std::chrono::steady_clock::time_point> cutAt_{
        std::chrono::steady_clock::time_point::max()};
    std::mutex mutex_; // guards the trigger
    QByteArray trigger_;
    std::chrono::milliseconds triggerCut_{};
    std::vector<int> sockets_;
    std::thread thread_;
};

} // namespace platform::testing
