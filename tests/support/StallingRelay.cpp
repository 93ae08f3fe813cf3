// The stalling relay: one poll loop over the listening socket and every link.
#include "support/StallingRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace testsupport {
namespace {

// The longest a poll waits before loop() looks at its flags again, and so roughly the delay until
// a stall or a cut takes effect on an idle relay.
constexpr int kTickMs = 50;

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Writes all of `size` bytes; false when the peer is gone.
bool sendAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the test process. send may take only part of the data, hence the loop.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

StallingRelay::StallingRelay(int serverPort) : serverPort_(serverPort)
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port; getsockname then writes the chosen one into
    // `address`.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listenFd_ >= 0)
            ::close(listenFd_);
        throw std::runtime_error("the stalling relay cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    // The thread starts last because loop() uses both descriptors at once.
    thread_ = std::thread([this] { loop(); });
}

StallingRelay::~StallingRelay()
{
    // The flag is set before the write, so the thread woken from poll finds it set. After the join
    // no other thread uses links_, and the remaining links can be closed here.
    stopping_ = true;
    const std::uint64_t one = 1;
    if (::write(stopFd_, &one, sizeof one) < 0) {
        // The thread still sees `stopping_` within a tick.
    }
    thread_.join();
    for (Link& link : links_)
        drop(link);
    ::close(stopFd_);
    ::close(listenFd_);
}

void StallingRelay::drop(Link& link)
{
    if (link.client >= 0)
        ::close(link.client);
    if (link.server >= 0)
        ::close(link.server);
    // -1 marks a dropped link, which makes a second drop harmless and lets forward() recognise and
    // remove it.
    link.client = link.server = -1;
}

void StallingRelay::cut()
{
    // The closing is left to the relay's thread, which alone changes links_ while it runs. The
    // caller waits until that thread clears the flag, so on return the links of that moment are
    // closed. This works during a stall too, since loop() looks at the cut first.
    cutAsked_ = true;
    while (cutAsked_ && !stopping_)
        std::this_thread::sleep_for(std::chrono::milliseconds(kTickMs / 5));
}

void StallingRelay::loop()
{
    while (!stopping_) {
        if (cutAsked_) {
            for (Link& link : links_)
                drop(link);
            links_.clear();
            cutAsked_ = false;
        }
        if (stalled_)
            holdStill();
        else
            forward();
    }
}

void StallingRelay::forward()
{
    // Entries 0 and 1 are the listening socket and the stop event; each link then adds its client
    // and its server, in the order of links_.
    std::vector<pollfd> fds{{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (const Link& link : links_) {
        fds.push_back({link.client, POLLIN, 0});
        fds.push_back({link.server, POLLIN, 0});
    }
    // A stall may have begun during the poll, so the flag is read again before anything is passed
    // on.
    if (::poll(fds.data(), fds.size(), kTickMs) <= 0 || stalled_)
        return;
    if (fds[0].revents & POLLIN) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in address = loopback(serverPort_);
            if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                const int on = 1;
                ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                // The new link goes to the end, so the indices in `fds` still match; its own data
                // waits for the next pass.
                links_.push_back({client, server});
            } else {
                ::close(client);
                if (server >= 0)
                    ::close(server);
            }
        }
    }
    char buffer[65536];
    for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // Entry 5, for example, gives (5 - 2) / 2 = 1 and an odd remainder: the server side of
        // link 1.
        Link& link = links_[(i - 2) / 2];
        // The client's entry may have dropped this link a moment ago, and then the server's
        // descriptor in `fds` is closed.
        if (link.client < 0)
            continue;
        const bool fromClient = (i - 2) % 2 == 0;
        const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
        // An end or error on either side closes both, so each peer sees the connection end.
        if (got <= 0 || !sendAll(fromClient ? link.server : link.client, buffer, static_cast<std::size_t>(got)))
            drop(link);
    }
    // Removal waits until the loop is over, as erasing earlier would shift the links against
    // `fds`.
    links_.erase(std::remove_if(links_.begin(), links_.end(), [](const Link& l) { return l.client < 0; }),
                 links_.end());
}

void StallingRelay::holdStill()
{
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, kTickMs) > 0 && (fds[0].revents & POLLIN)) {
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            links_.push_back({client, -1});
    }
    for (const Link& link : links_) {
        int pending = 0;
        // FIONREAD counts the unread bytes without taking them, so they stay in the socket and
        // forward() can pass them on after the stall.
        if (::ioctl(link.client, FIONREAD, &pending) == 0 && pending > 0)
            clientWaiting_ = true;
    }
}

}  // namespace testsupport
