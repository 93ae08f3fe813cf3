// A TCP relay in front of the private server that can stall: it listens on
// 127.0.0.1 at a port the system picks and forwards every connection to the
// server, until stall() is called. From then on it forwards nothing in
// either direction and closes nothing, and connections made later are taken
// but never reach the server: what a link that drops without a word, or a
// frozen server, looks like to a client. The server itself is never touched.
// It runs on a thread of its own and closes every connection with the object.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class StallingRelay {
public:
    // Forwards to 127.0.0.1 at `serverPort`. Throws std::runtime_error when
    // it cannot listen.
    explicit StallingRelay(int serverPort);
    ~StallingRelay();
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    int port() const { return port_; }

    void stall() { stalled_ = true; }
    // Closes every connection it holds, as a cut link or a restarted server
    // does, and goes on forwarding the ones made later. Returns once done.
    void cut();
    // Since the stall, a client has sent something that stays unforwarded:
    // it is waiting for an answer that will not come.
    bool clientWaiting() const { return clientWaiting_; }

private:
    struct Link {
        int client;
        int server;   // -1 for a connection taken while stalled
    };

    void loop();
    void forward();
    void holdStill();
    void drop(Link& link);

    int serverPort_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::vector<Link> links_;
    std::atomic<bool> stalled_{false};
    std::atomic<bool> clientWaiting_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> cutAsked_{false};
    std::thread thread_;
};

}  // namespace testsupport
