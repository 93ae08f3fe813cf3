// The run lock on the private server: one holder per pharmacy database and
// branch, whoever starts at the same moment; the holder named to the one
// refused; released with its attachment, also when that attachment dies;
// nothing created or written in the database and nothing of the pharmacy
// system's work blocked.
#include "data/RunLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/CommittedRows.h"
#include "support/TableSnapshot.h"
#include "support/TestServer.h"

namespace {

using data::RunLock;
using testsupport::TestDatabase;

class RunLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database = new TestDatabase({"schemas/pharmacy-schema.sql"});
        database->runScript("insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) "
                            "values (1, 1, '12.345.678/0001-95', 175, 'RJ');\ncommit;\n");
        pharmacy = new firebird::Connection("pharmacy", database->settings());
    }
    static void TearDownTestSuite()
    {
        delete pharmacy;
        delete database;
    }

    static TestDatabase* database;
    static firebird::Connection* pharmacy;  // never opened: the lock takes its settings only
};

TestDatabase* RunLockTest::database = nullptr;
firebird::Connection* RunLockTest::pharmacy = nullptr;

TEST(RunLockMark, ReadsBackWhatTheTicketStatementWrites)
{
    struct Case {
        const char* value;
        std::optional<long long> ticket;
        const char* since = "";
        const char* who = "";
    };
    const Case cases[] = {
        {"1234|2026-12-17 16:17:57.0370|ana em caixa1, processo 77", 1234, "2026-12-17 16:17:57.0370",
         "ana em caixa1, processo 77"},
        {"0||ana em caixa1, processo 77", 0, "", "ana em caixa1, processo 77"},  // choosing
        {"5|x|a|b", 5, "x", "a|b"},
        {"", std::nullopt},
        {"12", std::nullopt},
        {"12|x", std::nullopt},
        {"|x|y", std::nullopt},
        {"1a|x|y", std::nullopt},
        {"-1|x|y", std::nullopt},
        {"99999999999999999999999|x|y", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto mark = RunLock::parseMark(c.value);
        ASSERT_EQ(mark.has_value(), c.ticket.has_value());
        if (!mark)
            continue;
        EXPECT_EQ(mark->first, *c.ticket);
        EXPECT_EQ(mark->second.since, c.since);
        EXPECT_EQ(mark->second.who, c.who);
    }
}

TEST_F(RunLockTest, OneHolderPerBranchNamedToTheRunRefused)
{
    std::optional<RunLock> first;
    first.emplace(*pharmacy, 1, "ana em caixa1, processo 11");
    ASSERT_TRUE(first->held());

    RunLock second(*pharmacy, 1, "bia em caixa2, processo 22");
    EXPECT_FALSE(second.held());
    ASSERT_TRUE(second.holder());
    EXPECT_EQ(second.holder()->who, "ana em caixa1, processo 11");
    EXPECT_EQ(second.holder()->since.size(), 24u) << second.holder()->since;  // yyyy-mm-dd hh:mm:ss.ffff

    // Another branch of the same database is another lock.
    EXPECT_TRUE(RunLock(*pharmacy, 2, "bia em caixa2, processo 22").held());

    // Released with the first run's end; the refused run held nothing.
    first.reset();
    EXPECT_TRUE(RunLock(*pharmacy, 1, "bia em caixa2, processo 22").held());
}

TEST_F(RunLockTest, RunsStartingTogetherGetOneHolder)
{
    constexpr int kRuns = 6;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::latch ready(kRuns);
        std::vector<std::unique_ptr<RunLock>> locks(kRuns);
        std::vector<std::thread> runs;
        std::atomic<int> failures = 0;
        for (int i = 0; i < kRuns; ++i) {
            runs.emplace_back([&, i] {
                ready.arrive_and_wait();
                try {
                    locks[i] = std::make_unique<RunLock>(*pharmacy, 1, "processo " + std::to_string(i));
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (std::thread& run : runs)
            run.join();
        ASSERT_EQ(failures, 0);
        int held = 0;
        for (const auto& lock : locks)
            held += lock->held() ? 1 : 0;
        EXPECT_EQ(held, 1);
    }
}

TEST_F(RunLockTest, ADeadAttachmentLeavesNoLock)
{
    // The run's link dies without a word: its attachment is dropped (as a
    // killed process's socket closes), and with it the mark.
    auto dying = std::make_unique<RunLock>(*pharmacy, 1, "processo 1");
    ASSERT_TRUE(dying->held());
    testsupport::runIsql(database->location(),
                         "delete from mon$attachments where mon$attachment_id <> current_connection;\ncommit;\n");
    EXPECT_TRUE(RunLock(*pharmacy, 1, "processo 2").held());
}

// The lease of the locks taken within a scope.
class LeaseForTheTest {
public:
    LeaseForTheTest(std::chrono::milliseconds renewEvery, std::chrono::milliseconds expiresAfter)
    {
        RunLock::setLease({renewEvery, expiresAfter});
    }
    ~LeaseForTheTest() { RunLock::setLease(RunLock::Lease{}); }
};

TEST_F(RunLockTest, AHolderSilentPastItsLeaseIsEndedAndTheNextRunTakesTheLock)
{
    using namespace std::chrono_literals;
    // A holder frozen with its machine: its attachments stay open on the
    // server, and it renews nothing.
    std::optional<RunLock> frozen;
    {
        const LeaseForTheTest never(24h, 1500ms);
        frozen.emplace(*pharmacy, 1, "ana em caixa1, processo 11");
    }
    ASSERT_TRUE(frozen->held());
    // Its writes, on an attachment of the same process, not yet committed.
    firebird::Connection writes("frozen run", database->settings());
    writes.open();
    firebird::Transaction transaction(writes, firebird::Isolation::ReadCommittedNoWait);
    transaction.start();
    firebird::Statement update(transaction, "touchBranch", "update filiais set fil_tipopreco = 170 where fil_codigo = 1");
    update.execute();

    const LeaseForTheTest lease(100ms, 1500ms);
    {
        // Within its lease it is a run like any other.
        RunLock early(*pharmacy, 1, "bia em caixa2, processo 22");
        EXPECT_FALSE(early.held());
        EXPECT_TRUE(early.ended().empty());
    }
    std::this_thread::sleep_for(1700ms);
    RunLock next(*pharmacy, 1, "bia em caixa2, processo 22");
    EXPECT_TRUE(next.held());
    ASSERT_EQ(next.ended().size(), 1u);
    EXPECT_EQ(next.ended().front().who, "ana em caixa1, processo 11");
    // Should it wake up, it commits nothing: its writes were rolled back.
    EXPECT_THROW(transaction.commit(), firebird::Error);
    EXPECT_EQ(testsupport::committedCount(*database, "select fil_tipopreco from filiais where fil_codigo = 1"), 175);
}

TEST_F(RunLockTest, AHolderThatRenewsItsLeaseKeepsTheLock)
{
    using namespace std::chrono_literals;
    const LeaseForTheTest lease(100ms, 1000ms);
    RunLock holder(*pharmacy, 1, "ana em caixa1, processo 11");
    ASSERT_TRUE(holder.held());
    std::this_thread::sleep_for(2500ms);
    RunLock next(*pharmacy, 1, "bia em caixa2, processo 22");
    EXPECT_FALSE(next.held());
    EXPECT_TRUE(next.ended().empty());
}

TEST_F(RunLockTest, NothingIsCreatedOrWrittenAndThePharmacysWorkGoesOn)
{
    const auto before = testsupport::tableSnapshot(*database);
    const int objects = testsupport::committedCount(
        *database, "select (select count(*) from rdb$relations) + (select count(*) from rdb$procedures) + "
                   "(select count(*) from rdb$generators) + (select count(*) from rdb$triggers) from rdb$database");
    RunLock lock(*pharmacy, 1, "processo 1");
    ASSERT_TRUE(lock.held());

    // The pharmacy system writes the branch's row, under no-wait, while the lock is held.
    firebird::Connection other("pharmacy system", database->settings());
    other.open();
    firebird::Transaction transaction(other, firebird::Isolation::ReadCommittedNoWait);
    transaction.start();
    firebird::Statement update(transaction, "touchBranch", "update filiais set fil_situacao = 1 where fil_codigo = 1");
    EXPECT_NO_THROW(update.execute());
    transaction.rollback();
    other.close();

    EXPECT_EQ(testsupport::tableSnapshot(*database), before);
    EXPECT_EQ(testsupport::committedCount(
                  *database, "select (select count(*) from rdb$relations) + (select count(*) from rdb$procedures) + "
                             "(select count(*) from rdb$generators) + (select count(*) from rdb$triggers) from "
                             "rdb$database"),
              objects);
}

}  // namespace
