// The watchdog of server calls: one thread for the process, started with the
// first call, sleeping until the earliest moment a call under way is due to
// be given up.
#include "firebird/ServerCall.h"

#include <ibase.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "firebird/Connection.h"
#include "firebird/FbClient.h"

namespace firebird {

using Clock = std::chrono::steady_clock;

class CallWatch {
public:
    // Never destroyed: its thread waits for calls as long as the process lives.
    static CallWatch& instance()
    {
        static CallWatch* watch = new CallWatch;
        return *watch;
    }

    void add(ServerCall* call)
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(call);
        if (dueOf(*call) < wakeAt_)
            wake_.notify_one();
    }

    void remove(ServerCall* call)
    {
        const std::lock_guard lock(mutex_);
        calls_.erase(std::find(calls_.begin(), calls_.end(), call));
    }

    void giveUpAfter(Clock::duration grace)
    {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        if (!endingFrom_ || now + grace < *endingFrom_ + grace_) {
            endingFrom_ = now;
            grace_ = grace;
        }
        wake_.notify_one();
    }

    bool overdue(Clock::duration margin)
    {
        const std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        return std::any_of(calls_.begin(), calls_.end(), [&](const ServerCall* call) {
            const Clock::time_point due = dueOf(*call);
            return due != Clock::time_point::max() && now - due > margin;
        });
    }

private:
    CallWatch()
    {
        // Made on the thread of the first call, whose mask of blocked
        // signals it inherits (see session/SignalWatcher.h).
        std::thread([this] { watch(); }).detach();
    }

    // When the call is to be given up: its timeout, or the grace of a program
    // that is ending, whichever comes first.
    Clock::time_point dueOf(const ServerCall& call) const
    {
        Clock::time_point due = Clock::time_point::max();
        if (call.timeout_ > Clock::duration::zero())
            due = call.since_ + call.timeout_;
        if (endingFrom_)
            due = std::min(due, std::max(call.since_, *endingFrom_) + grace_);
        return due;
    }

    void watch()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const Clock::time_point now = Clock::now();
            wakeAt_ = Clock::time_point::max();
            for (ServerCall* call : calls_) {
                if (call->givenUp_ != ServerCall::GivenUp::No || !call->attachment_)
                    continue;
                const Clock::time_point due = dueOf(*call);
                if (due <= now)
                    giveUp(*call);
                else
                    wakeAt_ = std::min(wakeAt_, due);
            }
            if (wakeAt_ == Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, wakeAt_);
        }
    }

    // Under the lock, so the call cannot end meanwhile; the call holds a
    // reference to its attachment until it has left the watch.
    void giveUp(ServerCall& call)
    {
        const bool ending = endingFrom_ && std::max(call.since_, *endingFrom_) + grace_ <= Clock::now();
        call.givenUp_ = ending ? ServerCall::GivenUp::Ending : ServerCall::GivenUp::NoAnswer;
        fb::Status status;
        call.attachment_->cancelOperation(&status, fb_cancel_abort);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ServerCall*> calls_;
    Clock::time_point wakeAt_ = Clock::time_point::max();
    std::optional<Clock::time_point> endingFrom_;
    Clock::duration grace_{};
};

void giveUpServerCallsAfter(std::chrono::milliseconds grace)
{
    CallWatch::instance().giveUpAfter(grace);
}

bool serverCallOverdue(std::chrono::milliseconds margin)
{
    return CallWatch::instance().overdue(margin);
}

ServerCall::ServerCall(const Connection* connection) : connection_(connection)
{
    if (!connection_)
        return;
    attachment_ = connection_->attachment();
    if (attachment_)
        attachment_->addRef();
    since_ = Clock::now();
    // A call without an attachment is the attach itself.
    const ConnectionSettings& settings = connection_->settings();
    timeout_ = attachment_ ? settings.answerTimeout : settings.connectTimeout;
    CallWatch::instance().add(this);
}

ServerCall::~ServerCall()
{
    if (!connection_)
        return;
    CallWatch::instance().remove(this);
    if (attachment_)
        attachment_->release();
    // A call given up may still have returned what the client held; the
    // next one fails, and says why.
    if (givenUp() != GivenUp::No)
        connection_->markGivenUp(givenUp() == GivenUp::Ending);
}

void ServerCall::check(fb::Status& status) const
{
    if (!status.failed())
        return;
    if (connection_) {
        // This call given up, or an earlier one on the same attachment.
        std::optional<bool> ending = connection_->givenUp();
        if (givenUp() != GivenUp::No)
            ending = givenUp() == GivenUp::Ending;
        if (ending) {
            status.clear();
            throw connection_->givenUpError(*ending);
        }
    }
    status.check();
}

}  // namespace firebird
