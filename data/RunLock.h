// RunLock: one update run at a time per pharmacy database and branch, across
// processes and machines, without creating or writing anything in the
// pharmacy's database and without blocking the pharmacy system.
//
// The lock is a mark on an attachment of its own to the pharmacy database: a
// USER_SESSION context variable named after the branch, which lives exactly
// as long as that attachment. Another run sees it in the monitoring table
// MON$CONTEXT_VARIABLES (the server shows a user the attachments of the same
// user; SYSDBA and the database's owner see all). A run that ends closes the
// attachment; a run that dies or loses its link loses it with it, so no lock
// is ever left behind. Firebird 3 and 4 alike.
//
// Taking it is race-free without any lock of the server's (system tables
// cannot be locked, and a row of the pharmacy's tables may be written by the
// pharmacy system): each run first marks itself as choosing, then takes as
// its ticket the number of a transaction started after that mark, then reads
// the others' marks. A run that sees a smaller ticket is refused; one that
// sees another still choosing looks again a moment later. Since transaction
// numbers only grow, of two runs that overlap the one with the smaller ticket
// is always seen by the other.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace firebird {
class Connection;
}

namespace data {

class RunLock {
public:
    // The run that holds the lock, as it described itself.
    struct Holder {
        std::string since;  // the server's local time when it took the lock: "yyyy-mm-dd hh:mm:ss.ffff"
        std::string who;    // thisProcess() of that run
    };

    // Attaches to the database `pharmacy` is set to reach, with its settings,
    // and tries to take the lock of `branch`. Connection failures throw
    // (firebird::Error), naming the pharmacy database.
    RunLock(const firebird::Connection& pharmacy, int branch, const std::string& who);
    ~RunLock();  // the attachment closes: the lock, if held, is released
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return !holder_; }
    // When not held: who holds it.
    const std::optional<Holder>& holder() const { return holder_; }

    // "<user> em <host>, processo <pid>": how this process names itself (the
    // mark keeps it as the connection's character set carries it: plain
    // ASCII names travel best).
    static std::string thisProcess();
    // The context variable's name for `branch`.
    static std::string markName(int branch);
    // "<ticket>|<since>|<who>" read back; nothing for a value that is not one.
    static std::optional<std::pair<long long, Holder>> parseMark(const std::string& value);

private:
    void take(int branch, const std::string& who);

    std::unique_ptr<firebird::Connection> connection_;
    std::optional<Holder> holder_;
};

}  // namespace data
