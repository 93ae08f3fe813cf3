// The layer's watch over calls that wait for a server's answer. A server
// that stops answering without closing the link (a dropped Wi-Fi, a frozen
// server) would keep the client library waiting for ever, and the program
// with it. So every such call runs inside a ServerCall, which a watchdog
// thread of the layer's own follows: a call that gets no answer within its
// connection's answer timeout (ConnectionSettings::answerTimeout) is given up
// by aborting its connection from that thread. The client then drops the
// link: the call returns at once with a network error, which the ServerCall
// turns into an Error that says no answer came, and the connection is told
// (Connection::markGivenUp), so that every later call on it fails at once
// with that Error. What the server had committed stays; the rest of the
// transaction is rolled back by the server.
//
// An attach has no connection to abort yet: it is bounded by the client's
// connect timeout (ConnectionSettings::connectTimeout) instead, and
// serverCallOverdue() tells a program that is ending when one is still
// waiting past it.
#pragma once

#include <atomic>
#include <chrono>

namespace Firebird {
class IAttachment;
}

namespace firebird {

class Connection;
namespace fb {
class Status;
}

// For a program that is ending (a signal): from now on no server call waits
// more than `grace` for its answer, counted from now for the calls under way.
// A call given up so fails at once. Safe from any thread.
void giveUpServerCallsAfter(std::chrono::milliseconds grace);

// True when a server call has gone on `margin` past the moment it was due to
// be given up: giving it up did not end it, or it cannot be given up (an
// attach). Safe from any thread.
bool serverCallOverdue(std::chrono::milliseconds margin);

class ServerCall {
public:
    enum class GivenUp { No, NoAnswer, Ending };

    // A call on `connection` (none: a call that is not watched). While
    // attaching the connection has no attachment yet.
    explicit ServerCall(const Connection* connection);
    ~ServerCall();
    ServerCall(const ServerCall&) = delete;
    ServerCall& operator=(const ServerCall&) = delete;

    // After the call: nothing when it succeeded; when it failed, throws the
    // Error that says why (no answer, when the watchdog gave it up).
    void check(fb::Status& status) const;
    GivenUp givenUp() const { return givenUp_.load(); }

private:
    friend class CallWatch;

    const Connection* connection_;
    Firebird::IAttachment* attachment_ = nullptr;
    std::chrono::steady_clock::time_point since_;
    // The connection's answer timeout; an attach's, its connect timeout.
    std::chrono::steady_clock::duration timeout_{};
    std::atomic<GivenUp> givenUp_{GivenUp::No};
};

}  // namespace firebird
