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
//
// A holder whose machine freezes or is unplugged keeps its attachment on the
// server until the server notices the dead link, which can take hours. So
// the holder renews a lease beside its mark (the server's time, every few
// seconds, from a thread of the lock's own); a run that finds a mark whose
// lease the server's clock says is older than the lease's length takes its
// holder for dead: it ends that holder's attachments, the lock's and the
// others of the same process (what it had not committed is rolled back, and
// it can commit nothing more should it wake up), and looks again. Marks
// without a lease (a holder that keeps none) are respected as before.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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
    // How often a holder renews its lease, and how long a holder may stay
    // silent before the next run takes it for dead.
    struct Lease {
        std::chrono::milliseconds renewEvery{10'000};
        std::chrono::milliseconds expiresAfter{90'000};
    };
    static Lease lease();
    // For the locks taken from now on in this process (a test's shorter lease).
    static void setLease(Lease lease);

    // When held: the holders this run found dead and ended before taking it.
    const std::vector<Holder>& ended() const { return ended_; }

    // The context variable's name for `branch`, and its lease's.
    static std::string markName(int branch);
    static std::string leaseName(int branch);
    // "<ticket>|<since>|<who>" read back; nothing for a value that is not one.
    static std::optional<std::pair<long long, Holder>> parseMark(const std::string& value);

private:
    void take(int branch, const std::string& who);
    // Ends the attachments of a holder found dead (see above).
    void endHolder(const std::string& attachment);
    void renewUntilReleased(const std::string& leaseName);

    std::unique_ptr<firebird::Connection> connection_;
    std::optional<Holder> holder_;
    std::vector<Holder> ended_;
    Lease lease_;

    // The renewals, on the lock's attachment alone, once held.
    std::thread renewer_;
    std::mutex mutex_;
    std::condition_variable release_;
    bool released_ = false;
};

}  // namespace data
