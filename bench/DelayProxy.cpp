// The delaying relay: one thread, one poll loop over every socket.
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <vector>

namespace bench {
namespace {

// A link hands data on in packets of about this size: a segment waits for
// the whole of itself to cross the link, not for the whole read.
constexpr std::size_t kSegment = 1448;
constexpr std::size_t kReadSize = 64 * 1024;

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error("delay proxy: " + what + ": " + std::strerror(errno));
}

void setNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void setNoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool isLoopback(const sockaddr* addr)
{
    if (addr->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (addr->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

struct Segment {
    double due = 0;  // when its last byte reaches the far end of the link
    std::string bytes;
    std::size_t sent = 0;
};

// One direction of one connection.
struct Flow {
    int from = -1;
    int to = -1;
    int link = 0;  // 0: towards the server, 1: towards the client
    std::deque<Segment> queue;
    std::size_t queued = 0;
    bool readClosed = false;  // the sender has finished
    bool writeShut = false;   // and that end has been passed on
    bool blocked = false;     // the receiver's socket is full
};

struct Session {
    Flow up;    // client -> server
    Flow down;  // server -> client
    bool answered = true;  // the first thing a client says is a request too
    bool failed = false;

    bool finished() const { return failed || (up.writeShut && down.writeShut); }
};

}  // namespace

DelayProxy::DelayProxy(const std::string& serverHost, int serverPort, LinkShape shape, const std::string& listenHost,
                       int listenPort)
    : shape_(shape), serverPort_(serverPort)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (inet_pton(AF_INET, listenHost.c_str(), &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error("delay proxy: " + listenHost + " is not an IPv4 loopback address; refused");
    addr.sin_port = htons(static_cast<std::uint16_t>(listenPort));

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(serverHost.c_str(), std::to_string(serverPort).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("delay proxy: cannot resolve " + serverHost);
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
    // The first IPv4 loopback address, else the first loopback at all.
    const addrinfo* chosen = nullptr;
    for (const addrinfo* a = found; a; a = a->ai_next)
        if (isLoopback(a->ai_addr) && (!chosen || (a->ai_family == AF_INET && chosen->ai_family != AF_INET)))
            chosen = a;
    if (!chosen)
        throw std::runtime_error("delay proxy: " + serverHost + " is not a loopback address; refused");
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = chosen->ai_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(chosen->ai_addr)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
    inet_ntop(chosen->ai_family, raw, text, sizeof text);
    serverAddress_ = text;
    serverFamily_ = chosen->ai_family;

    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw systemError("socket");
    // A fixed port may still hold the closed connections of an earlier
    // relay (TIME_WAIT); SO_REUSEADDR lets the bind pass them. On Linux it
    // never lets two sockets listen on one address and port: a server that
    // listens there (on this address or on all of them) makes the bind fail.
    if (listenPort != 0) {
        int one = 1;
        setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const auto error = systemError("listen on " + listenHost + ":" + std::to_string(listenPort));
        ::close(listenFd_);
        throw error;
    }
    port_ = ntohs(addr.sin_port);
    setNonBlocking(listenFd_);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        const auto error = systemError("eventfd");
        ::close(listenFd_);
        throw error;
    }
    thread_ = std::thread([this] { loop(); });
}

DelayProxy::~DelayProxy()
{
    const std::uint64_t one = 1;
    if (::write(wakeFd_, &one, sizeof one) < 0) {
        // the thread would not notice: nothing else can stop it
        std::terminate();
    }
    thread_.join();
    ::close(wakeFd_);
    ::close(listenFd_);
}

LinkCounts DelayProxy::counts() const
{
    return {toServer_.load(), fromServer_.load(), requests_.load(), connections_.load()};
}

void DelayProxy::loop()
{
    std::vector<std::unique_ptr<Session>> sessions;
    double linkFree[2] = {0, 0};
    const double oneWay = shape_.roundTripMs / 2000.0;
    const double bytesPerSecond = shape_.megabitsPerSecond * 1e6 / 8;
    std::vector<char> buffer(kReadSize);

    const auto closeSession = [](Session& s) {
        ::close(s.up.from);
        ::close(s.down.from);
    };

    // Puts what was just read on the link: each segment leaves when the link
    // is free and arrives one way later.
    const auto enqueue = [&](Flow& flow, const char* data, std::size_t n) {
        const double t = now();
        const std::size_t step = bytesPerSecond > 0 ? kSegment : n;
        for (std::size_t at = 0; at < n; at += step) {
            const std::size_t piece = std::min(step, n - at);
            const double start = std::max(t, linkFree[flow.link]);
            const double done = start + (bytesPerSecond > 0 ? piece / bytesPerSecond : 0);
            linkFree[flow.link] = done;
            flow.queue.push_back(Segment{done + oneWay, std::string(data + at, piece), 0});
            flow.queued += piece;
        }
    };

    // Hands on every segment whose time has come, as far as the receiver takes it.
    const auto flush = [](Flow& flow, Session& s, double t) {
        while (!flow.queue.empty() && flow.queue.front().due <= t && !flow.blocked) {
            Segment& seg = flow.queue.front();
            const ssize_t n = ::send(flow.to, seg.bytes.data() + seg.sent, seg.bytes.size() - seg.sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    flow.blocked = true;
                else if (errno != EINTR)
                    s.failed = true;
                return;
            }
            seg.sent += static_cast<std::size_t>(n);
            if (seg.sent == seg.bytes.size()) {
                flow.queued -= seg.bytes.size();
                flow.queue.pop_front();
            }
        }
        if (flow.queue.empty() && flow.readClosed && !flow.writeShut) {
            ::shutdown(flow.to, SHUT_WR);
            flow.writeShut = true;
        }
    };

    for (;;) {
        double t = now();
        for (auto& s : sessions) {
            flush(s->up, *s, t);
            flush(s->down, *s, t);
        }
        for (auto it = sessions.begin(); it != sessions.end();) {
            if ((*it)->finished()) {
                closeSession(**it);
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }

        std::vector<pollfd> fds;
        fds.push_back({wakeFd_, POLLIN, 0});
        fds.push_back({listenFd_, static_cast<short>(sessions.size() < kMaxConnections ? POLLIN : 0), 0});
        double wait = 1.0;
        for (auto& s : sessions) {
            // Each socket: read from it while its flow has room, write to it when blocked.
            for (Flow* f : {&s->up, &s->down}) {
                short events = 0;
                if (!f->readClosed && f->queued < kMaxQueued)
                    events |= POLLIN;
                Flow& back = f == &s->up ? s->down : s->up;  // the flow that writes to f->from
                if (back.blocked)
                    events |= POLLOUT;
                // A socket with nothing to wait for is left out: a hung-up one
                // would wake the loop at once, again and again.
                fds.push_back({events ? f->from : -1, events, 0});
                if (!f->queue.empty() && !f->blocked)
                    wait = std::min(wait, std::max(0.0, f->queue.front().due - t));
            }
        }
        timespec timeout{};
        timeout.tv_sec = static_cast<time_t>(wait);
        timeout.tv_nsec = static_cast<long>((wait - static_cast<double>(timeout.tv_sec)) * 1e9);
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents)
            break;
        // Sessions accepted below have no entry in `fds` yet.
        const std::size_t polled = sessions.size();
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = ::socket(serverFamily_, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_storage addr{};
                socklen_t len = 0;
                if (serverFamily_ == AF_INET) {
                    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
                    in->sin_family = AF_INET;
                    in->sin_port = htons(static_cast<std::uint16_t>(serverPort_));
                    inet_pton(AF_INET, serverAddress_.c_str(), &in->sin_addr);
                    len = sizeof *in;
                } else {
                    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
                    in6->sin6_family = AF_INET6;
                    in6->sin6_port = htons(static_cast<std::uint16_t>(serverPort_));
                    inet_pton(AF_INET6, serverAddress_.c_str(), &in6->sin6_addr);
                    len = sizeof *in6;
                }
                // The server is on this machine: a blocking connect returns at once.
                if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
                    if (server >= 0)
                        ::close(server);
                    ::close(client);  // the client sees the refusal as a dropped link
                } else {
                    setNonBlocking(client);
                    setNonBlocking(server);
                    setNoDelay(client);
                    setNoDelay(server);
                    auto s = std::make_unique<Session>();
                    s->up.from = client;
                    s->up.to = server;
                    s->up.link = 0;
                    s->down.from = server;
                    s->down.to = client;
                    s->down.link = 1;
                    sessions.push_back(std::move(s));
                    ++connections_;
                }
            }
        }
        std::size_t at = 2;
        for (std::size_t i = 0; i < polled; ++i) {
            Session* s = sessions[i].get();
            for (Flow* f : {&s->up, &s->down}) {
                const short revents = fds[at++].revents;
                if (revents & POLLOUT)
                    (f == &s->up ? s->down : s->up).blocked = false;
                if (!(revents & (POLLIN | POLLHUP | POLLERR)) || f->readClosed)
                    continue;
                const ssize_t n = ::recv(f->from, buffer.data(), buffer.size(), 0);
                if (n > 0) {
                    if (f == &s->up) {
                        toServer_ += static_cast<std::uint64_t>(n);
                        if (s->answered) {
                            ++requests_;
                            s->answered = false;
                        }
                    } else {
                        fromServer_ += static_cast<std::uint64_t>(n);
                        s->answered = true;
                    }
                    enqueue(*f, buffer.data(), static_cast<std::size_t>(n));
                } else if (n == 0) {
                    f->readClosed = true;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                    s->failed = true;
                }
            }
        }
    }
    for (auto& s : sessions)
        closeSession(*s);
}

}  // namespace bench
