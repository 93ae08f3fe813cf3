// RunLock: the mark, the ticket and the look at the others' marks.
#include "data/RunLock.h"

#include "data/Sql.h"
#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <process.h>

#include <windows.h>
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace data {
namespace {

// Another run between its mark and its ticket is looked at again this often,
// for at most this long (a few statements on a working link).
constexpr std::chrono::milliseconds kChoosingPause{50};
constexpr int kChoosingLooks = 100;

// A transaction number is never 0: the mark of a run still choosing.
constexpr long long kChoosing = 0;

// A dead holder's mark leaves with its attachment, which the server ends
// without waiting for the holder; looked for again this often, this long.
constexpr std::chrono::milliseconds kEndedPause{100};
constexpr int kEndedLooks = 100;

std::mutex leaseMutex;
RunLock::Lease leaseForNewLocks;

void runOnce(firebird::Transaction& transaction, const NamedSql& sql,
             const std::vector<std::pair<std::string, std::string>>& texts, long long* ticket = nullptr)
{
    transaction.ensureStarted();
    firebird::Statement statement(transaction, sql.name, sql.text);
    for (const auto& [name, value] : texts)
        statement.setText(name, value);
    statement.open();
    if (ticket)
        *ticket = statement.field(0).asInt64();
    statement.close();
    transaction.commit();
}

}  // namespace

std::string RunLock::markName(int branch)
{
    return "PRECOS_RUN_BRANCH_" + std::to_string(branch);
}

std::string RunLock::leaseName(int branch) { return markName(branch) + "_LEASE"; }

RunLock::Lease RunLock::lease()
{
    const std::lock_guard lock(leaseMutex);
    return leaseForNewLocks;
}

void RunLock::setLease(Lease lease)
{
    const std::lock_guard lock(leaseMutex);
    leaseForNewLocks = lease;
}

std::string RunLock::thisProcess()
{
#ifdef _WIN32
    // The names in UTF-8, as the mark holds them: an account "João" is not
    // in the ANSI code page's bytes that USERNAME would give.
    const auto utf8 = [](const wchar_t* text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
        std::string bytes(size > 1 ? size : 1, '\0');
        WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
        bytes.resize(size > 1 ? size - 1 : 0);
        return bytes.empty() ? std::string("?") : bytes;
    };
    wchar_t user[257] = {};
    DWORD userLength = 257;
    if (!GetUserNameW(user, &userLength))
        user[0] = L'\0';
    wchar_t host[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD hostLength = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(host, &hostLength))
        host[0] = L'\0';
    const long pid = _getpid();
    std::string who = utf8(user) + " em " + utf8(host);
#else
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    const passwd* account = getpwuid(geteuid());
    const long pid = static_cast<long>(getpid());
    std::string who = std::string(account ? account->pw_name : "?") + " em " + (host[0] ? host : "?");
#endif
    // The mark holds at most 200 bytes of it.
    if (who.size() > 170)
        who.resize(170);
    return who + ", processo " + std::to_string(pid);
}

std::optional<std::pair<long long, RunLock::Holder>> RunLock::parseMark(const std::string& value)
{
    const std::size_t first = value.find('|');
    const std::size_t second = first == std::string::npos ? first : value.find('|', first + 1);
    if (second == std::string::npos || first == 0)
        return std::nullopt;
    long long ticket = 0;
    for (std::size_t i = 0; i < first; ++i) {
        if (value[i] < '0' || value[i] > '9' || ticket > (1LL << 56))
            return std::nullopt;
        ticket = ticket * 10 + (value[i] - '0');
    }
    return std::make_pair(ticket, Holder{value.substr(first + 1, second - first - 1), value.substr(second + 1)});
}

namespace {

firebird::ConnectionSettings lockSettings(const firebird::Connection& pharmacy)
{
    firebird::ConnectionSettings settings = pharmacy.settings();
    // Another attachment would not hold the mark.
    settings.autoReconnect = false;
    return settings;
}

}  // namespace

RunLock::RunLock(const firebird::Connection& pharmacy, int branch, const std::string& who)
    : connection_(std::make_unique<firebird::Connection>("run lock", lockSettings(pharmacy))), lease_(lease())
{
    connection_->open();
    take(branch, who);
    if (holder_) {
        connection_->close();
        return;
    }
    renewer_ = std::thread([this, name = leaseName(branch)] { renewUntilReleased(name); });
}

RunLock::~RunLock()
{
    if (renewer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        release_.notify_one();
        renewer_.join();
    }
    try {
        connection_->close();
    } catch (...) {
        // The server drops the attachment, and the mark with it.
    }
}

void RunLock::renewUntilReleased(const std::string& leaseName)
{
    firebird::Transaction transaction(*connection_, firebird::Isolation::ReadCommittedNoWait);
    std::unique_lock lock(mutex_);
    while (!release_.wait_for(lock, lease_.renewEvery, [&] { return released_; })) {
        lock.unlock();
        try {
            runOnce(transaction, sql::runLockRenew, {{"LEASE", leaseName}});
        } catch (...) {
            // The link is gone, and the mark with it once the server knows;
            // until then the lease runs out and the next run ends what is left.
        }
        lock.lock();
    }
}

void RunLock::endHolder(const std::string& attachment)
{
    firebird::Transaction transaction(*connection_, firebird::Isolation::ReadCommittedNoWait);
    transaction.start();
    firebird::Statement end(transaction, sql::runLockBreak.name, sql::runLockBreak.text);
    end.setText("ATTACHMENT", attachment);
    end.execute();
    transaction.commit();
}

void RunLock::take(int branch, const std::string& who)
{
    const std::string name = markName(branch);
    const std::string lease = leaseName(branch);
    firebird::Transaction transaction(*connection_, firebird::Isolation::ReadCommittedNoWait);
    runOnce(transaction, sql::runLockChoosing,
            {{"NAME", name}, {"VALUE", std::to_string(kChoosing) + "||" + who}, {"LEASE", lease}});
    long long ticket = 0;
    runOnce(transaction, sql::runLockTicket, {{"NAME", name}, {"WHO", who}, {"LEASE", lease}}, &ticket);

    const long long expiry = lease_.expiresAfter.count();
    // The attachments of the dead holders ended so far, each once.
    std::vector<std::string> dead;
    int endedLooks = 0;
    for (int look = 1;; ++look) {
        // Each transaction reads a monitoring snapshot of its own.
        transaction.start();
        firebird::Statement holders(transaction, sql::runLockHolders.name, sql::runLockHolders.text);
        holders.setText("NAME", name);
        holders.setText("LEASE", lease);
        std::optional<Holder> earlier;
        std::optional<Holder> choosing;
        std::vector<std::pair<std::string, Holder>> silent;
        for (holders.open(); !holders.eof(); holders.next()) {
            const auto mark = parseMark(holders.field(0).asText());
            if (!mark)
                continue;  // not one of ours
            const firebird::Field& silentFor = holders.field(2);
            if (!silentFor.isNull() && silentFor.asInt64() > expiry) {
                silent.emplace_back(holders.field(1).asText(), mark->second);
                continue;
            }
            if (mark->first == kChoosing)
                choosing = mark->second;
            else if (mark->first < ticket)
                earlier = mark->second;
        }
        holders.close();
        transaction.commit();
        if (earlier) {
            holder_ = earlier;
            return;
        }
        if (!silent.empty()) {
            for (const auto& [attachment, holder] : silent) {
                if (std::find(dead.begin(), dead.end(), attachment) == dead.end()) {
                    endHolder(attachment);
                    dead.push_back(attachment);
                    ended_.push_back(holder);
                }
            }
            // Its attachment not gone after all this time: it still counts as a run.
            if (++endedLooks == kEndedLooks) {
                holder_ = silent.front().second;
                return;
            }
            std::this_thread::sleep_for(kEndedPause);
            continue;
        }
        if (!choosing)
            return;
        // Still choosing after all this time: its link stalls; it counts as a run.
        if (look == kChoosingLooks) {
            holder_ = choosing;
            return;
        }
        std::this_thread::sleep_for(kChoosingPause);
    }
}

}  // namespace data
