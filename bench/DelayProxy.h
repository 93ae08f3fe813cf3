// A TCP relay for the benchmark that stands in for a link to a server (the
// pharmacy's internet link to the price server, the shop's LAN or Wi-Fi to
// the pharmacy's own server): it listens on a loopback address (127.0.0.1 at
// a port the system picks unless told), forwards every connection to a
// server on a loopback address, and
// on the way adds a round trip (half in each direction) and a bandwidth
// limit (one link per direction, shared by all connections, as a single
// internet link would be). It counts the bytes it forwards in each
// direction and the requests: the times a client speaks again after the
// server has answered.
//
// It runs on a thread of its own inside the benchmark and stops with the
// object. Bounded: at most kMaxConnections connections at once, and per
// connection and direction at most kMaxQueued bytes held back by the delay
// (beyond that it stops reading until the link has drained).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace bench {

struct LinkShape {
    double roundTripMs = 0;        // added to every round trip, half each way
    double megabitsPerSecond = 0;  // each direction; 0 for no limit
};

struct LinkCounts {
    std::uint64_t toServer = 0;    // bytes from the client to the server
    std::uint64_t fromServer = 0;  // bytes from the server to the client
    std::uint64_t requests = 0;    // client sends that followed an answer
    std::uint64_t connections = 0; // connections accepted so far
};

inline LinkCounts operator+(const LinkCounts& a, const LinkCounts& b)
{
    return {a.toServer + b.toServer, a.fromServer + b.fromServer, a.requests + b.requests,
            a.connections + b.connections};
}

inline LinkCounts operator-(const LinkCounts& a, const LinkCounts& b)
{
    return {a.toServer - b.toServer, a.fromServer - b.fromServer, a.requests - b.requests,
            a.connections - b.connections};
}

class DelayProxy {
public:
    static constexpr int kMaxConnections = 16;
    static constexpr std::size_t kMaxQueued = 1 << 20;

    // `serverHost` must name a loopback address (127.0.0.0/8, ::1 or
    // localhost); anything else is refused. It listens on `listenHost`, an
    // IPv4 loopback address, at `listenPort` (0: one the system picks); a
    // port already taken there is never shared. Throws std::runtime_error
    // when it cannot listen or an address is not a loopback one.
    DelayProxy(const std::string& serverHost, int serverPort, LinkShape shape,
               const std::string& listenHost = "127.0.0.1", int listenPort = 0);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return port_; }
    const LinkShape& shape() const { return shape_; }
    LinkCounts counts() const;

private:
    void loop();

    LinkShape shape_;
    int listenFd_ = -1;
    int wakeFd_ = -1;  // an eventfd: written once to stop the thread
    int port_ = 0;
    std::string serverAddress_;  // numeric, for connect
    int serverFamily_ = 0;
    int serverPort_ = 0;
    std::atomic<std::uint64_t> toServer_{0};
    std::atomic<std::uint64_t> fromServer_{0};
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> connections_{0};
    std::thread thread_;
};

}  // namespace bench
