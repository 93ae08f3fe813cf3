// The undo journal on its own: what its file keeps and how it is read back
// (first "before", every "after", a cut last item dropped), and a journal
// put on the disk for writes that were never committed (a kill between the
// journal's sync and the commit): taking it back finds every product as it
// stood and changes no price.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include "data/Connections.h"
#include "firebird/Transaction.h"
#include "support/CommittedRows.h"
#include "support/JournalPharmacy.h"
#include "support/TableSnapshot.h"
#include "support/TestServer.h"
#include "undo/JournalFormat.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "undo/UndoRun.h"
#include "update/Context.h"

namespace {

using undo::JournalEntry;
using undo::ProductHeld;

ProductHeld held(std::optional<std::int64_t> sale, const char* source)
{
    ProductHeld h;
    if (sale) {
        data::StoredPriceRow row;
        row.money[data::StoredPriceRow::Sale] = *sale;
        row.money[data::StoredPriceRow::Margin] = 1234;
        row.fraction = 2;
        row.changedAt = firebird::Timestamp{{2024, 1, 15}, {10, 32, 15, 1234}};
        row.digest = "0123456789ABCDEF0123456789ABCDEF";
        h.priceRow = row;
    }
    if (source)
        h.mark.source = source;
    h.mark.validFrom = firebird::Date{2024, 5, 1};
    return h;
}

undo::JournalHeader sampleHeader()
{
    undo::JournalHeader header;
    header.startedAt = QDateTime(QDate(2024, 1, 15), QTime(10, 32, 15));
    header.edition = 42;
    header.branchCode = 1;
    header.branchCnpj = QStringLiteral("12.345.678/0001-95");
    header.pharmacyHost = QStringLiteral("servidor");
    header.pharmacyDatabase = QStringLiteral("c:\\dados\\farmacia.fdb");
    return header;
}

}  // namespace

TEST(UndoJournalFormat, KeepsTheFirstBeforeEveryAfterAndDropsACutLastItem)
{
    const undo::JournalHeader header = sampleHeader();
    QByteArray file = undo::format::header(header);
    // Product 7 had no row and is written twice; product 8 once.
    file += undo::format::entry(JournalEntry{7, held(std::nullopt, nullptr), held(500, "PALVOR")});
    file += undo::format::entry(JournalEntry{8, held(900, "BALCAO"), held(800, "PALVOR")});
    file += undo::format::entry(JournalEntry{7, held(500, "PALVOR"), held(600, "PALVOR")});
    const QByteArray cut = undo::format::entry(JournalEntry{9, held(100, nullptr), held(200, "PALVOR")});

    for (int keep : {0, 1, static_cast<int>(cut.size()) - 1}) {
        SCOPED_TRACE(keep);
        const auto journal = undo::format::read(file + cut.left(keep));
        ASSERT_TRUE(journal.has_value());
        EXPECT_EQ(journal->header.edition, 42);
        EXPECT_EQ(journal->header.startedAt, header.startedAt);
        EXPECT_EQ(journal->header.pharmacyDatabase, header.pharmacyDatabase);
        ASSERT_EQ(journal->products.size(), 2u);
        EXPECT_EQ(journal->products[0].productCode, 7);
        EXPECT_EQ(journal->products[0].before, held(std::nullopt, nullptr));
        EXPECT_EQ(journal->products[0].afters, (std::vector<ProductHeld>{held(500, "PALVOR"), held(600, "PALVOR")}));
        EXPECT_EQ(journal->products[1].before, held(900, "BALCAO"));
    }
    const auto whole = undo::format::read(file + cut);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->products.size(), 3u);
    // Not a journal: nothing.
    EXPECT_FALSE(undo::format::read(QByteArray("precos")).has_value());
    EXPECT_FALSE(undo::format::readHeader(QByteArray()).has_value());
}

// The journal as a file: saves marked, the report's texts, the rows not
// written and the closing item read back; what follows a closing item is
// no part of it.
TEST(UndoJournalFormat, KeepsWhatTheReportIsMadeOf)
{
    QByteArray file = undo::format::header(sampleHeader());
    undo::JournalEntry first{7, {}, {}, "7891000000011", "DIPIRONA 500MG", "GEN"};
    undo::JournalEntry second{8, {}, {}, "7891000000028", "AMOXICILINA; 500MG", "ABC"};
    file += undo::format::saveMark(1) + undo::format::entry(first) +
            undo::format::rowNotWritten({"7899999999999", "PRODUTO DESCONHECIDO", update::RowOutcome::NotFound});
    file += undo::format::saveMark(2) + undo::format::entry(second) +
            undo::format::rowNotWritten({"7891000000066", "SORO", update::RowOutcome::NoSalePrice});
    const QByteArray closing = undo::format::closing(QStringLiteral("atualizacao-2024-01-15-103215.csv"));

    const auto open = undo::format::read(file, undo::format::Reading::Writes);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->saves, 2);
    EXPECT_FALSE(open->report.has_value());
    ASSERT_EQ(open->writes.size(), 2u);
    EXPECT_EQ(open->writes[0].save, 1);
    EXPECT_EQ(open->writes[1].save, 2);
    EXPECT_EQ(open->writes[1].entry.description, "AMOXICILINA; 500MG");
    EXPECT_EQ(open->writes[1].entry.classCode, "ABC");
    ASSERT_EQ(open->rowsNotWritten.size(), 2u);
    EXPECT_EQ(open->rowsNotWritten[1].outcome, update::RowOutcome::NoSalePrice);
    EXPECT_TRUE(open->products.empty());

    const auto closed = undo::format::read(file + closing + undo::format::entry(first), undo::format::Reading::Writes);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->report, QStringLiteral("atualizacao-2024-01-15-103215.csv"));
    EXPECT_EQ(closed->writes.size(), 2u);
    // Taking back reads the same file by products.
    const auto products = undo::format::read(file + closing);
    ASSERT_TRUE(products.has_value());
    EXPECT_EQ(products->products.size(), 2u);
    EXPECT_TRUE(products->writes.empty());
}

TEST(UndoJournal, AJournalWhoseWritesWereNeverCommittedChangesNoPrice)
{
    testsupport::JournalPharmacy fixture;
    testsupport::TestDatabase& pharmacy = fixture.pharmacy;
    const QString& reports = fixture.reports;
    data::Connections& connections = fixture.connections;
    update::Context& context = fixture.context;
    const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
    const auto before = testsupport::tableSnapshot(pharmacy, {"PRODUTOS_PRECOS.PRO_MARGEM",
                                                              "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                                              "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"});
    {
        undo::JournalWriter journal(
            connections.pharmacyTransaction, context, [&] { return undo::JournalIndex::pathFor(reports, startedAt); },
            [&] { return startedAt; });
        journal.newRun();
        std::vector<update::ProductPrices> products(2);
        products[0].productCode = 1;   // a row at the branch
        products[1].productCode = 2;   // priced only at branch 2: the run would insert a row
        for (auto& p : products) {
            p.prices.packSale = pricing::Money{70000};
            p.unitsPerPack = 1;
        }
        journal.aboutToWrite(products, 1, firebird::Timestamp{{2024, 1, 15}, {10, 32, 16, 0}}, "X");
        journal.save();
        // Killed here: the server never got the commit.
        connections.pharmacyTransaction.rollback();
    }

    undo::UndoRun run(connections.pharmacyTransaction, context, reports);
    const auto target = run.candidate();
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->header.edition, 42);
    EXPECT_EQ(undo::UndoRun::productCount(target->path), 2);
    run.start();
    EXPECT_EQ(run.state(), undo::UndoRun::State::Finished) << run.details().toStdString();
    EXPECT_EQ(run.restored(), 0);
    EXPECT_TRUE(run.details().contains(QStringLiteral("2 já restaurados"))) << run.details().toStdString();
    EXPECT_EQ(testsupport::tableSnapshot(pharmacy, {"PRODUTOS_PRECOS.PRO_MARGEM", "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                                    "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"}),
              before);
    // Taken back: another database or branch, or the same again, finds nothing.
    EXPECT_FALSE(run.candidate().has_value());
    EXPECT_TRUE(QFile::exists(undo::JournalIndex::takenBackPath(target->path)));
}

// Two runs that start within one second (a run killed and started again at
// once) each get a journal of their own, and the later one is taken back
// first.
TEST(UndoJournal, TwoRunsStartedInOneSecondKeepTwoJournalsTheLaterFirst)
{
    testsupport::JournalPharmacy fixture;
    const QString& reports = fixture.reports;
    data::Connections& connections = fixture.connections;
    update::Context& context = fixture.context;
    const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
    std::vector<QString> paths;
    for (int edition : {42, 43}) {
        context.edition = edition;
        undo::JournalWriter journal(
            connections.pharmacyTransaction, context, [&] { return undo::JournalIndex::pathFor(reports, startedAt); },
            [&] { return startedAt; });
        journal.newRun();
        std::vector<update::ProductPrices> products(1);
        products[0].productCode = 1;
        products[0].prices.packSale = pricing::Money{70000};
        products[0].unitsPerPack = 1;
        journal.aboutToWrite(products, 1, firebird::Timestamp{{2024, 1, 15}, {10, 32, 16, 0}}, "X");
        journal.save();
        paths.push_back(journal.path());
    }
    connections.pharmacyTransaction.rollback();
    EXPECT_NE(paths[0], paths[1]);
    const auto newest = undo::JournalIndex::newestToTakeBack(reports, QStringLiteral("servidor"),
                                                             QStringLiteral("/dados/farmacia.fdb"), 1);
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->header.edition, 43);
}

// The journal to take back is the newest of this pharmacy database and
// branch not taken back: a later run blocks an earlier one until it is
// taken back itself; other databases' and branches' journals, and files
// that are no journal, are passed over.
TEST(UndoJournalIndex, TheNewestRunNotTakenBackOfThisDatabaseAndBranchComesFirst)
{
    testsupport::TempDir folder;
    const QString dir = QString::fromStdString(folder.path());
    const auto journal = [&](const QDateTime& at, std::int32_t branch, const QString& database) {
        undo::JournalHeader h;
        h.startedAt = at;
        h.edition = at.date().day();
        h.branchCode = branch;
        h.pharmacyHost = QStringLiteral("servidor");
        h.pharmacyDatabase = database;
        QFile file(undo::JournalIndex::pathFor(dir, at));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(undo::format::header(h));
    };
    const QString ours = QStringLiteral("/dados/farmacia.fdb");
    const QDateTime first(QDate(2024, 1, 10), QTime(2, 0));
    const QDateTime second(QDate(2024, 1, 20), QTime(2, 0));
    journal(first, 1, ours);
    journal(second, 1, ours);
    journal(QDateTime(QDate(2024, 1, 25), QTime(2, 0)), 2, ours);                                  // another branch
    journal(QDateTime(QDate(2024, 1, 26), QTime(2, 0)), 1, QStringLiteral("/dados/outra.fdb"));  // another database
    QFile notOne(dir + QStringLiteral("/atualizacao-2024-01-30-020000.diario"));
    ASSERT_TRUE(notOne.open(QIODevice::WriteOnly));
    notOne.write("não é um registro");
    notOne.close();

    const auto newest = [&] {
        const auto found = undo::JournalIndex::newestToTakeBack(dir, QStringLiteral("servidor"), ours, 1);
        return found ? found->header.edition : 0;
    };
    EXPECT_EQ(newest(), 20);
    EXPECT_EQ(undo::JournalIndex::markTakenBack(undo::JournalIndex::pathFor(dir, second)), QString());
    EXPECT_EQ(newest(), 10);
    EXPECT_EQ(undo::JournalIndex::markTakenBack(undo::JournalIndex::pathFor(dir, first)), QString());
    EXPECT_EQ(newest(), 0);
}
