// Failures of the database layer. Every client or server failure reaches the
// rest of the program as a firebird::Error whose text is the client library's own
// formatting of the status vector; the codes travel beside it so that the
// layer can tell a lost link from any other failure.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace firebird {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message, std::vector<long> codes = {}, bool noAnswer = false)
        : std::runtime_error(message), codes_(std::move(codes)), noAnswer_(noAnswer) {}

    // The same failure told in other words.
    Error reworded(const std::string& message) const { return Error(message, codes_, noAnswer_); }

    // True when the failure says the link to the server is gone (network
    // error, connection shut down, no answer), as opposed to a refusal by
    // the server.
    bool connectionLost() const;
    // The server refused the user name and password.
    bool loginRefused() const;
    // Client and server could not agree on the link's encryption.
    bool wireCryptRefused() const;
    // Why an attach failed, where the codes say it.
    enum class AttachProblem {
        Other,
        ServerUnreachable,   // no server took the connection at that address and port
        HostUnknown,         // the server's name is not known on the network
        FileNotOpened,       // the server could not open the file (not found, no right)
        Unavailable,         // the server would not give the database (an empty or odd path)
    };
    AttachProblem attachProblem() const;
    // Another transaction holds the row (lock conflict, update conflict, deadlock).
    bool lockConflict() const;
    // The call was given up: no answer came within the connection's
    // timeout (connect or answer), or the program was ending. The
    // connection is dropped; trying again would only wait again.
    bool noAnswer() const { return noAnswer_; }

private:
    std::vector<long> codes_;
    bool noAnswer_ = false;
};

}  // namespace firebird
