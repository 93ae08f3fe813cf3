// Reports written after their run, from its undo journal: the journal is
// closed once its run's report holds every commit; left open (a kill, a
// commit whose answer never came), the next start writes the report under
// the run's own name, with only the saves the pharmacy database shows
// committed, the rows not written, and a last line saying so.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "data/Connections.h"
#include "firebird/Transaction.h"
#include "support/JournalPharmacy.h"
#include "support/TestServer.h"
#include "undo/JournalFormat.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "undo/LateReport.h"
#include "update/Context.h"
#include "update/PriceWriter.h"

namespace {

// A file that cannot be opened reads as an empty text, so a missing report shows up as a failed
// contains() check.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Costs are half the sale price by integer division: a sale of 60000 gives costs of 30000. The
// tests tell products apart by code, barcode and description.
update::ProductPrices product(std::int32_t code, std::int64_t sale, const char* barcode, const char* description)
{
    update::ProductPrices p;
    p.productCode = code;
    p.prices.packCost = pricing::Money{sale / 2};
    p.prices.fractionCost = pricing::Money{sale / 2};
    p.prices.packSale = pricing::Money{sale};
    p.prices.fractionSale = pricing::Money{sale};
    p.unitsPerPack = 1;
    p.validFrom = firebird::Date{2024, 5, 1};
    p.barcode = barcode;
    p.description = description;
    p.classCode = "GEN";
    return p;
}

}  // namespace

// A run's journal through the price writer, its last save committed (the
// report said so), committed with its answer lost, or never committed; the
// run's own report written or not.
TEST(LateReport, WrittenFromTheJournalWithWhatTheDatabaseShowsCommitted)
{
    enum class LastSave { Answered, AnswerLost, NeverCommitted };
    struct Case {
        const char* name;
        LastSave last;
        bool runWroteAReport;
        bool pending;         // a report is missing
        bool secondInReport;  // the last save's product is in it
    };
    // A report on disk does not by itself settle a journal: the second row writes one and is still
    // pending, because its last commit was not seen to be answered.
    const Case cases[] = {
        {"the commit answered: the journal is closed", LastSave::Answered, true, false, true},
        {"the answer lost, the run's report without it", LastSave::AnswerLost, true, true, true},
        {"killed between the journal's sync and the commit", LastSave::NeverCommitted, false, true, false},
        {"killed after the commit", LastSave::AnswerLost, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case has its own fixture. It is declared ahead of the
        // journal and the writer because they work on its connections and must be destroyed first.
        testsupport::JournalPharmacy fixture;
        const QString& reports = fixture.reports;
        data::Connections& connections = fixture.connections;
        update::Context& context = fixture.context;
        const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
        // Path and time come from callables, here tied to one fixed start, which makes the file
        // names predictable. Both capture by reference, so startedAt has to outlive the journal.
        undo::JournalWriter journal(
            connections.pharmacyTransaction, context, [&] { return undo::JournalIndex::pathFor(reports, startedAt); },
            [&] { return startedAt; });
        journal.newRun();
        update::PriceWriter writer(connections.pharmacyTransaction, "0123456789ABCDEF0123456789ABCDEF");
        // The writer is handed a plain pointer; the journal is declared first and therefore
        // outlives it.
        writer.setJournal(&journal);
        const firebird::Timestamp now{{2024, 1, 15}, {10, 32, 16, 0}};

        writer.writeProducts({product(1, 60000, "7891000000011", "DIPIRONA 500MG 2 COMP")}, 1, now);
        // Noted before the first commit, which goes through in each case, so this row is expected
        // in the late report even when the second save is lost.
        journal.rowNotWritten({"7899999999999", "PRODUTO DESCONHECIDO", update::RowOutcome::NotFound});
        writer.commit();
        writer.writeProducts({product(5, 80000, "7891000000059", "ÁCIDO FÓLICO 5MG")}, 1, now);
        switch (c.last) {
        case LastSave::Answered:
            writer.commit();
            break;
        case LastSave::AnswerLost:
            // Saving the journal and committing the transaction by hand, instead of through
            // writer.commit(), leaves product 5 in the database while the journal is not told of
            // the answer.
            journal.save();
            connections.pharmacyTransaction.commitRetaining();
            break;
        case LastSave::NeverCommitted:
            // The journal now names product 5 but the database does not have it. The rollback ends
            // the transaction, so another is started for the late report to use; commitRetaining
            // above keeps its own open.
            journal.save();
            connections.pharmacyTransaction.rollback();
            connections.pharmacyTransaction.start();
            break;
        }
        const QString reportPath = undo::JournalIndex::reportPathFor(journal.path());
        EXPECT_EQ(reportPath, reports + QStringLiteral("/atualizacao-2024-01-15-103215.csv"));
        if (c.runWroteAReport) {
            // Recognisable filler, looked for further down to prove that the late report replaced
            // it.
            QFile own(reportPath);
            ASSERT_TRUE(own.open(QIODevice::WriteOnly));
            own.write("the run's own\r\n");
            own.close();
            // No problem is expected even when the answer was lost, though that journal stays
            // pending afterwards.
            EXPECT_EQ(journal.close(reportPath), QString());
        }

        const undo::PharmacyKey key = fixture.key();
        const QStringList pending = undo::LateReports::pending(reports, key);
        EXPECT_EQ(pending.size(), c.pending ? 1 : 0);
        // Another database's or branch's journals are not these.
        undo::PharmacyKey otherDatabase = key;
        // Each altered key differs from the real one in a single part, so database and branch are
        // shown to count separately.
        otherDatabase.identity.file = "/outra.fdb";
        undo::PharmacyKey otherBranch = key;
        otherBranch.branchCode = 2;
        EXPECT_TRUE(undo::LateReports::pending(reports, otherDatabase).isEmpty());
        EXPECT_TRUE(undo::LateReports::pending(reports, otherBranch).isEmpty());
        if (!c.pending)
            continue;

        // A different day and hour from the start, so that swapping the two times in the closing
        // line or in the log would fail the checks.
        const QDateTime completedAt(QDate(2024, 1, 16), QTime(2, 0, 0));
        const auto late =
            undo::LateReports::write(connections.pharmacyTransaction, pending, reports, completedAt, key);
        // Stops the test here if nothing was written, since late[0] is read from now on.
        ASSERT_EQ(late.size(), 1u);
        EXPECT_EQ(late[0].problem, QString());
        EXPECT_EQ(late[0].reportPath, reportPath);
        EXPECT_EQ(late[0].replacedRunsOwn, c.runWroteAReport);
        // The journal holds the same second save in both outcomes; what tells them apart is
        // whether the database shows product 5 as written.
        EXPECT_EQ(late[0].lastSave,
                  c.secondInReport ? undo::LateReport::LastSave::Committed : undo::LateReport::LastSave::NotCommitted);
        const QString text = readText(reportPath);
        EXPECT_TRUE(text.contains(QStringLiteral("DIPIRONA 500MG 2 COMP"))) << text.toStdString();
        EXPECT_EQ(text.contains(QStringLiteral("ÁCIDO FÓLICO 5MG")), c.secondInReport) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("PRODUTO DESCONHECIDO"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("the run's own")));
        // The report ends its lines with CR LF. Dropping empty parts removes the piece after the
        // final line end, so last() is the closing sentence.
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        EXPECT_TRUE(lines.last().startsWith(
            QStringLiteral("Relatório completado depois, em 16/01/2024 02:00:00, a partir do registro para desfazer "
                           "da atualização iniciada em 15/01/2024 10:32:15")))
            << lines.last().toStdString();
        // Only the committed saves count: products 1 and 5 give 2, product 1 alone gives 1 with
        // the singular wording.
        EXPECT_TRUE(late[0].summary.startsWith(c.secondInReport ? QStringLiteral("2 produtos atualizados")
                                                                : QStringLiteral("1 produto atualizado")))
            << late[0].summary.toStdString();
        EXPECT_TRUE(late[0].text().contains(QDir::toNativeSeparators(reportPath)));
        EXPECT_TRUE(readText(reports + QStringLiteral("/atualizacoes.log"))
                        .contains(QStringLiteral("2024-01-16 02:00:00 | relatório completado depois: atualização "
                                                 "iniciada em 15/01/2024 10:32:15 | edição 42 | filial 1")));
        // Closed: the next start finds nothing to do, and the journal is
        // still the run's to take back.
        EXPECT_TRUE(undo::LateReports::pending(reports, key).isEmpty());
        const auto target = undo::JournalIndex::newestToTakeBack(reports, key);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->path, journal.path());
    }
}
