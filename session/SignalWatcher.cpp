// SignalWatcher: the blocked signals read from a signalfd on a thread of its own.
#include "session/SignalWatcher.h"

#include <QMetaObject>

#include "firebird/ServerCall.h"

#ifdef __linux__
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <unistd.h>
#endif

namespace {

#ifdef __linux__
sigset_t endingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

constexpr int kStuckCheckMs = 250;
#endif

}  // namespace

std::unique_ptr<SignalWatcher> SignalWatcher::givingUpServerCalls(QObject* parent)
{
    return std::make_unique<SignalWatcher>([] { firebird::giveUpServerCallsAfter(kEndingGrace); },
                                           [] { return firebird::serverCallOverdue(kEndingMargin); }, parent);
}

void SignalWatcher::blockEndingSignals()
{
#ifdef __linux__
    const sigset_t set = endingSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

SignalWatcher::SignalWatcher(std::function<void()> arrived, std::function<bool()> stuck, QObject* parent)
    : QObject(parent), arrived_(std::move(arrived)), stuck_(std::move(stuck))
{
#ifdef __linux__
    const sigset_t set = endingSignals();
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        std::perror("precos: signalfd");
        return;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) {
        std::perror("precos: eventfd");
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Made on the calling thread, whose mask (the three signals blocked) it inherits.
    thread_ = std::thread([this] { watch(); });
#endif
}

SignalWatcher::~SignalWatcher()
{
#ifdef __linux__
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stopFd_, &one, sizeof one) < 0)
            std::perror("precos: eventfd");
        thread_.join();
    }
    if (stopFd_ >= 0)
        ::close(stopFd_);
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

void SignalWatcher::watch()
{
#ifdef __linux__
    bool signalled = false;
    int firstSignal = 0;
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, signalled && stuck_ ? kStuckCheckMs : -1);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (signalled && stuck_ && stuck_()) {
            std::fputs("precos: o servidor não respondeu a tempo; o programa termina sem esperar por ele.\n", stderr);
            std::fflush(stderr);
            ::_exit(stuckExitWithSignal_ ? 128 + firstSignal : 0);
        }
        signalfd_siginfo info;
        while (::read(fd_, &info, sizeof info) == sizeof info) {
            signalled = true;
            if (arrived_)
                arrived_();
            const int number = static_cast<int>(info.ssi_signo);
            if (firstSignal == 0)
                firstSignal = number;
            QMetaObject::invokeMethod(this, [this, number] { emit received(number); }, Qt::QueuedConnection);
        }
    }
#endif
}
