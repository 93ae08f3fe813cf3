// The undo journal on its own: what its file keeps and how it is read back
// (first "before", every "after", a cut last item dropped), and a journal
// put on the disk for writes that were never committed (a kill between the
// journal's sync and the commit): taking it back finds every product as it
// stood and changes no price.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <QCborArray>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLocale>

#include "data/Connections.h"
#include "data/PharmacyWrites.h"
#include "firebird/Statement.h"
#include "data/ProductState.h"
#include "firebird/Transaction.h"
#include "support/CommittedRows.h"
#include "support/JournalPharmacy.h"
#include "support/OtherClient.h"
#include "support/TableSnapshot.h"
#include "support/TestServer.h"
#include "undo/JournalFormat.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "undo/LateReport.h"
#include "undo/UndoRun.h"
#include "update/OneRunAtATime.h"
#include "update/PriceWriter.h"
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

// A header as version 2 wrote it: no seals.
undo::JournalHeader sampleHeader()
{
    undo::JournalHeader header;
    header.version = 2;
    header.startedAt = QDateTime(QDate(2024, 1, 15), QTime(10, 32, 15));
    header.edition = 42;
    header.branchCode = 1;
    header.branchCnpj = QStringLiteral("12.345.678/0001-95");
    header.pharmacyHost = QStringLiteral("servidor");
    header.pharmacyDatabase = QStringLiteral("c:\\dados\\farmacia.fdb");
    return header;
}

}  // namespace

// The seals' CRC-32 is the one of zip and PNG: journals written by earlier
// versions are read with it. Known answers, short and longer than a step of
// eight bytes.
TEST(UndoJournalFormat, SealsUseTheCrc32OfZip)
{
    const struct {
        const char* bytes;
        std::uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(undo::format::crc32(QByteArray(c.bytes)), c.crc) << c.bytes;
}

TEST(UndoJournalFormat, KeepsTheFirstBeforeEveryAfterAndDropsACutLastItem)
{
    const undo::JournalHeader header = sampleHeader();
    QByteArray file = undo::format::header(header);
    // Product 7 had no row and is written twice; product 8 once.
    file += undo::format::entry(JournalEntry{7, held(std::nullopt, nullptr), held(500, "PALVOR"), {}, {}, {}});
    file += undo::format::entry(JournalEntry{8, held(900, "BALCAO"), held(800, "PALVOR"), {}, {}, {}});
    file += undo::format::entry(JournalEntry{7, held(500, "PALVOR"), held(600, "PALVOR"), {}, {}, {}});
    const QByteArray cut = undo::format::entry(JournalEntry{9, held(100, nullptr), held(200, "PALVOR"), {}, {}, {}});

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

// An entry is read the same whether it takes the quick way (as the program
// writes it, texts of US-ASCII) or the general one (any other shape or
// text): what differs between two entries is all that differs once read,
// a value of a type its place does not take is no value, a mark's third
// value is passed over, and an item that is no entry makes the journal
// damaged.
TEST(UndoJournalFormat, AnEntryReadsTheSameWhicheverWayItIsRead)
{
    const JournalEntry written{7, held(500, "PALVOR"), held(600, "PALVOR"), "7891000000011", "DIPIRONA 500MG", "GEN"};
    const auto one = [](const QByteArray& item) {
        return undo::format::read(undo::format::header(sampleHeader()) + item, undo::format::Reading::Writes);
    };
    // [7, held, held, barcode, description, class] with `change` made to it.
    const auto shaped = [&](const std::function<void(QCborArray&)>& change) {
        QCborArray a = QCborValue::fromCbor(undo::format::entry(written)).toArray();
        change(a);
        return QCborValue(a).toCbor();
    };
    // Through a held's price row, then its mark.
    const auto row = [](QCborArray& a, qsizetype held) {
        return QCborArray(a.at(held).toArray().at(0).toArray());
    };
    const auto setRow = [](QCborArray& a, qsizetype held, const QCborArray& r) {
        QCborArray h = a.at(held).toArray();
        h[0] = r;
        a[held] = h;
    };

    const auto quick = one(undo::format::entry(written));
    ASSERT_TRUE(quick && quick->damage.isEmpty() && quick->writes.size() == 1u);
    const JournalEntry& read = quick->writes[0].entry;
    EXPECT_EQ(read.productCode, 7);
    EXPECT_EQ(read.before, written.before);
    EXPECT_EQ(read.after, written.after);
    EXPECT_EQ(read.barcode, written.barcode);
    EXPECT_EQ(read.classCode, written.classCode);

    JournalEntry accented = written;
    accented.description = "DIPIRONA S\xC3\x93" "DICA 500MG";
    accented.after.mark.source = "FORNECEDOR \xC3\x87";
    const auto general = one(undo::format::entry(accented));
    ASSERT_TRUE(general && general->damage.isEmpty() && general->writes.size() == 1u);
    EXPECT_EQ(general->writes[0].entry.description, accented.description);
    EXPECT_EQ(general->writes[0].entry.after, accented.after);
    EXPECT_EQ(general->writes[0].entry.before, read.before);
    EXPECT_EQ(general->writes[0].entry.barcode, read.barcode);

    // A sale of 12.5 (a floating-point value) and a fraction that is text:
    // neither is a value.
    const auto odd = one(shaped([&](QCborArray& a) {
        QCborArray r = row(a, 2);
        r[data::StoredPriceRow::Sale] = 12.5;
        r[data::StoredPriceRow::MoneyCount] = QStringLiteral("2");
        setRow(a, 2, r);
    }));
    ASSERT_TRUE(odd && odd->damage.isEmpty() && odd->writes.size() == 1u);
    EXPECT_FALSE(odd->writes[0].entry.after.priceRow->money[data::StoredPriceRow::Sale].has_value());
    EXPECT_FALSE(odd->writes[0].entry.after.priceRow->fraction.has_value());
    EXPECT_EQ(odd->writes[0].entry.after.priceRow->digest, written.after.priceRow->digest);
    EXPECT_EQ(odd->writes[0].entry.before, written.before);

    const auto longMark = one(shaped([&](QCborArray& a) {
        QCborArray h = a.at(1).toArray();
        QCborArray mark = h.at(1).toArray();
        mark.append(QStringLiteral("extra"));
        h[1] = mark;
        a[1] = h;
    }));
    ASSERT_TRUE(longMark && longMark->damage.isEmpty() && longMark->writes.size() == 1u);
    EXPECT_EQ(longMark->writes[0].entry.before, written.before);

    // No entry: a code beyond 64 bits, a price row one value short.
    for (const QByteArray& item :
         {QByteArray::fromHex("861bffffffffffffffff") + undo::format::entry(written).mid(2),
          shaped([&](QCborArray& a) {
              QCborArray r = row(a, 1);
              r.removeLast();
              setRow(a, 1, r);
          })}) {
        const auto refused = one(item);
        ASSERT_TRUE(refused.has_value());
        EXPECT_FALSE(refused->damage.isEmpty()) << item.toHex().toStdString();
        EXPECT_TRUE(refused->writes.empty());
    }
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
    const auto newest = undo::JournalIndex::newestToTakeBack(reports, fixture.key());
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->header.edition, 43);

    // Both taken back within one second: each undo writes its own report.
    std::vector<QString> undoReports;
    for (int i = 0; i < 2; ++i) {
        undo::UndoRun undo(connections.pharmacyTransaction, context, reports);
        undo.setClock([] { return QDateTime(QDate(2024, 1, 15), QTime(11, 0, 0)); });
        undo.start();
        EXPECT_EQ(undo.state(), undo::UndoRun::State::Finished) << undo.details().toStdString();
        EXPECT_FALSE(undo.reportPath().isEmpty()) << undo.details().toStdString();
        undoReports.push_back(undo.reportPath());
    }
    EXPECT_NE(undoReports[0], undoReports[1]);
}

// The journal to take back is the newest of this pharmacy database and
// branch not taken back: a later run blocks an earlier one until it is
// taken back itself; other databases' and branches' journals, and files
// that are no journal, are passed over.
TEST(UndoJournalIndex, TheNewestRunNotTakenBackOfThisDatabaseAndBranchComesFirst)
{
    testsupport::TempDir folder;
    const QString dir = QString::fromStdString(folder.path());
    undo::PharmacyKey key;
    key.identity = data::DatabaseIdentity{"/dados/farmacia.fdb", "2023-06-01 08:00:00.0000"};
    key.branchCode = 1;
    const auto journal = [&](const QDateTime& at, std::int32_t branch, const QString& database) {
        undo::JournalHeader h;
        h.startedAt = at;
        h.edition = at.date().day();
        h.branchCode = branch;
        h.pharmacyHost = QStringLiteral("servidor");
        h.pharmacyDatabase = database;
        h.databaseFile = database;
        h.databaseCreated = QStringLiteral("2023-06-01 08:00:00.0000");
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
        const auto found = undo::JournalIndex::newestToTakeBack(dir, key);
        return found ? found->header.edition : 0;
    };
    EXPECT_EQ(newest(), 20);
    EXPECT_EQ(undo::JournalIndex::markTakenBack(undo::JournalIndex::pathFor(dir, second)), QString());
    EXPECT_EQ(newest(), 10);
    EXPECT_EQ(undo::JournalIndex::markTakenBack(undo::JournalIndex::pathFor(dir, first)), QString());
    EXPECT_EQ(newest(), 0);
}

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Where the `n`th seal of a version 3 journal ends (the header's is the first).
qsizetype afterSeal(const QByteArray& bytes, int n)
{
    qsizetype at = -1;
    for (int i = 0; i < n; ++i)
        at = bytes.indexOf(QByteArray("\x84\x64selo", 6), at + 1);
    return at + undo::format::kSealSize;
}

// The journal with its header made anew by `change`.
QByteArray withHeader(const QByteArray& bytes, const std::function<void(undo::JournalHeader&)>& change)
{
    undo::JournalHeader header = *undo::format::readHeader(bytes);
    change(header);
    return undo::format::header(header) + bytes.mid(afterSeal(bytes, 1));
}

}  // namespace

// A journal that is cut, changed, empty, or of another store, database or
// branch is used for nothing: no product restored, the journal neither
// renamed nor changed, the run's report as it was, and a reason naming the
// file. The run wrote three saves and its report; the whole journal, as a
// control, is taken back.
TEST(UndoJournal, ADamagedOrForeignJournalIsRefusedAndLeftAsItIs)
{
    using State = undo::UndoRun::State;
    const QByteArray none;
    struct Case {
        const char* name;
        std::function<QByteArray(const QByteArray&)> change;
        State state;
        const char* reason;
    };
    const Case cases[] = {
        {"whole", [](const QByteArray& b) { return b; }, State::Finished, ""},
        {"cut at a third", [](const QByteArray& b) { return b.left(b.size() / 3); }, State::Refused, "está cortado"},
        {"cut at a half", [](const QByteArray& b) { return b.left(b.size() / 2); }, State::Refused, "está cortado"},
        {"cut after its first save", [](const QByteArray& b) { return b.left(afterSeal(b, 2)); }, State::Refused,
         "está cortado"},
        {"cut inside its closing", [](const QByteArray& b) { return b.left(b.size() - 30); }, State::Finished, ""},
        {"a type byte changed mid-file",
         [](QByteArray b) {
             b[b.size() / 2] = char(b[b.size() / 2] ^ 0xE0);
             return b;
         },
         State::Refused, "alterado ou danificado"},
        {"one bit of a price changed",
         [](QByteArray b) {
             const qsizetype at = afterSeal(b, 1) + 40;
             b[at] = char(b[at] ^ 0x01);
             return b;
         },
         State::Refused, "alterado ou danificado"},
        {"empty", [](const QByteArray&) { return QByteArray(); }, State::Refused, "está vazio"},
        {"cut inside its header", [](const QByteArray& b) { return b.left(40); }, State::Refused,
         "está cortado no cabeçalho"},
        {"of another store's CNPJ",
         [](const QByteArray& b) {
             return withHeader(b, [](undo::JournalHeader& h) { h.branchCnpj = QStringLiteral("98.765.432/0001-10"); });
         },
         State::Refused, "CNPJ 98.765.432/0001-10"},
        {"of another database at the same place",
         [](const QByteArray& b) {
             return withHeader(b, [](undo::JournalHeader& h) {
                 h.databaseCreated = QStringLiteral("2001-02-03 04:05:06.0000");
             });
         },
         State::NothingToTakeBack, ""},
        {"of another branch",
         [](const QByteArray& b) { return withHeader(b, [](undo::JournalHeader& h) { h.branchCode = 2; }); },
         State::NothingToTakeBack, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::JournalPharmacy fixture;
        data::Connections& connections = fixture.connections;
        fixture.context.branchCnpj = "12.345.678/0001-95";
        const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
        const auto before = testsupport::tableSnapshot(fixture.pharmacy, {"PRODUTOS_PRECOS.PRO_MARGEM",
                                                                          "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                                                          "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"});
        QString path;
        {
            undo::JournalWriter journal(
                connections.pharmacyTransaction, fixture.context,
                [&] { return undo::JournalIndex::pathFor(fixture.reports, startedAt); }, [&] { return startedAt; });
            journal.newRun();
            update::PriceWriter writer(connections.pharmacyTransaction, "0123456789ABCDEF0123456789ABCDEF");
            writer.setJournal(&journal);
            for (std::int32_t code : {1, 2, 5}) {
                update::ProductPrices p;
                p.productCode = code;
                p.prices.packSale = p.prices.fractionSale = pricing::Money{70000 + code * 100};
                p.prices.packCost = p.prices.fractionCost = pricing::Money{30000};
                p.unitsPerPack = 1;
                p.barcode = "789100000000" + std::to_string(code);
                p.description = "PRODUTO " + std::to_string(code);
                writer.writeProducts({p}, 1, firebird::Timestamp{{2024, 1, 15}, {10, 32, 16, 0}});
                writer.commit();
            }
            path = journal.path();
        }
        // The run's own report, as the journal makes it, and the journal closed.
        const auto late = undo::LateReports::write(connections.pharmacyTransaction, {path}, fixture.reports,
                                                   QDateTime::currentDateTime(), fixture.key());
        ASSERT_EQ(late.size(), 1u);
        ASSERT_EQ(late[0].problem, QString());
        const QString reportPath = undo::JournalIndex::reportPathFor(path);
        const QByteArray report = bytesOf(reportPath);
        const auto written = testsupport::tableSnapshot(fixture.pharmacy, {"PRODUTOS_PRECOS.PRO_MARGEM",
                                                                           "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                                                           "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"});
        ASSERT_NE(written, before);

        const QByteArray journalBytes = c.change(bytesOf(path));
        writeBytes(path, journalBytes);
        // The next start's late reports: nothing rewritten.
        undo::LateReports::write(connections.pharmacyTransaction, undo::LateReports::pending(fixture.reports, fixture.key()),
                                 fixture.reports, QDateTime::currentDateTime(), fixture.key());
        EXPECT_EQ(bytesOf(reportPath), report);

        undo::UndoRun run(connections.pharmacyTransaction, fixture.context, fixture.reports);
        run.start();
        EXPECT_EQ(run.state(), c.state) << run.details().toStdString();
        const auto after = testsupport::tableSnapshot(fixture.pharmacy, {"PRODUTOS_PRECOS.PRO_MARGEM",
                                                                         "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                                                         "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"});
        EXPECT_EQ(bytesOf(reportPath), report);
        if (c.state == State::Finished) {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(QFile::exists(path));
            continue;
        }
        EXPECT_EQ(after, written);
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(bytesOf(path), journalBytes);
        EXPECT_FALSE(QFile::exists(undo::JournalIndex::takenBackPath(path)));
        if (c.state == State::Refused) {
            EXPECT_TRUE(run.details().contains(QDir::toNativeSeparators(path))) << run.details().toStdString();
            EXPECT_TRUE(run.details().contains(QString::fromUtf8(c.reason))) << run.details().toStdString();
        }
    }
}

// Two runs of one database, the first reaching it as 127.0.0.1 on a
// computer set to UTC, the second as localhost on one set to São Paulo's
// time: the second started an hour later in UTC but two hours earlier by
// the clock, and so by its file's name. It is the newest, whichever name
// the undo reaches the database by.
TEST(UndoJournalIndex, RunsAreFoundByWhatTheDatabaseIsAndOrderedByTheirStartInUtc)
{
    testsupport::JournalPharmacy fixture;
    settings::PharmacyLocation byName = fixture.pharmacy.pharmacyLocation();
    ASSERT_EQ(byName.host, "127.0.0.1");
    byName.host = "localhost";
    data::Connections otherName{testsupport::localSettings("unused", "unused")};
    otherName.connectPharmacy(byName);

    struct Run {
        data::Connections& connections;
        const char* host;
        QDateTime startedAt;
        int edition;
    };
    const Run runs[] = {
        {fixture.connections, "127.0.0.1", QDateTime(QDate(2024, 1, 15), QTime(10, 0), Qt::UTC), 42},
        {otherName, "localhost", QDateTime(QDate(2024, 1, 15), QTime(8, 0), Qt::OffsetFromUTC, -3 * 3600),
         43},
    };
    for (const Run& r : runs) {
        update::Context context = fixture.context;
        context.pharmacyHost = r.host;
        context.edition = r.edition;
        undo::JournalWriter journal(
            r.connections.pharmacyTransaction, context,
            [&] { return undo::JournalIndex::pathFor(fixture.reports, r.startedAt); }, [&] { return r.startedAt; });
        journal.newRun();
        std::vector<update::ProductPrices> products(1);
        products[0].productCode = 1;
        products[0].prices.packSale = pricing::Money{70000};
        products[0].unitsPerPack = 1;
        journal.aboutToWrite(products, 1, firebird::Timestamp{{2024, 1, 15}, {10, 32, 16, 0}}, "X");
        journal.save();
        r.connections.pharmacyTransaction.rollback();
    }
    for (data::Connections* through : {&fixture.connections, &otherName}) {
        const undo::PharmacyKey key = undo::PharmacyKey::of(through->pharmacyTransaction, fixture.context);
        EXPECT_EQ(undo::JournalIndex::journalsOf(fixture.reports, key).size(), 2u);
        const auto newest = undo::JournalIndex::newestToTakeBack(fixture.reports, key);
        ASSERT_TRUE(newest.has_value());
        EXPECT_EQ(newest->header.edition, 43);
    }
}

// A batch whose write goes in two statements, the second failing on a
// product another client holds: the first statement's products stay
// written, their journal keeps what they held, and writing them again (as
// the run does, row by row) adds nothing the undo would mistake for that.
// Taken back, every product holds what it held before.
TEST(UndoJournal, ABatchWhoseLaterWriteStatementFailsIsTakenBackWhole)
{
    testsupport::JournalPharmacy fixture;
    testsupport::TestDatabase& pharmacy = fixture.pharmacy;
    data::Connections& connections = fixture.connections;
    update::Context& context = fixture.context;
    const int count = data::PharmacyWrites::kMaxBatch + 40;
    pharmacy.runScript("set term ^ ;\n"
                       "execute block as declare i integer = 100; begin\n"
                       "  while (i < " + std::to_string(100 + count) + ") do begin\n"
                       "    insert into produtos (pro_codigo, cla_codigo, pro_abastecidopor) values (:i, 'GEN', 'BALCAO');\n"
                       "    if (mod(:i, 2) = 0) then\n"
                       "      insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao)\n"
                       "        values (1, :i, 3, 4, 1);\n"
                       "    i = i + 1;\n"
                       "  end\n"
                       "end^\n"
                       "set term ; ^\n");
    const std::set<std::string> ignored = {"PRODUTOS_PRECOS.PRO_MARGEM", "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                                              "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"};
    const auto before = testsupport::tableSnapshot(pharmacy, ignored);
    const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
    undo::JournalWriter journal(
        connections.pharmacyTransaction, context,
        [&] { return undo::JournalIndex::pathFor(fixture.reports, startedAt); }, [&] { return startedAt; });
    journal.newRun();
    update::PriceWriter writer(connections.pharmacyTransaction, "0123456789ABCDEF0123456789ABCDEF");
    writer.setJournal(&journal);
    std::vector<update::ProductPrices> products(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        products[static_cast<std::size_t>(i)].productCode = 100 + i;
        products[static_cast<std::size_t>(i)].prices.packSale = pricing::Money{90000};
        products[static_cast<std::size_t>(i)].unitsPerPack = 1;
    }
    const firebird::Timestamp now{{2024, 1, 15}, {10, 32, 16, 0}};
    const int held = 100 + count - 10;  // in the second statement
    {
        testsupport::OtherClient other(pharmacy);
        other.run("update produtos set pro_vigencia = pro_vigencia where pro_codigo = " + std::to_string(held));
        EXPECT_ANY_THROW(writer.writeProducts(products, 1, now));
        other.rollback();
    }
    // The first statement's products are written.
    firebird::Statement supplied(connections.pharmacyTransaction);
    supplied.setSql("select count(*) from produtos where pro_abastecidopor = 'PALVOR'");
    supplied.open();
    EXPECT_EQ(supplied.field(0).asInt(), data::PharmacyWrites::kMaxBatch);
    supplied.close();
    // Done again one product at a time, as the run does after a failed batch.
    for (const update::ProductPrices& p : products)
        writer.writeProducts({p}, 1, now);
    writer.commit();

    undo::UndoRun run(connections.pharmacyTransaction, context, fixture.reports);
    run.start();
    EXPECT_EQ(run.state(), undo::UndoRun::State::Finished) << run.details().toStdString();
    EXPECT_EQ(run.restored(), count);
    EXPECT_EQ(testsupport::tableSnapshot(pharmacy, ignored), before);
}

// A run as the undo meets it: product 4 priced anew and product 1 marked
// (the run's commit), its journal written as `version` wrote it, with the
// barcode the run found product 4 by (since gone from CODBARRAS) or, in a
// version 1 journal, none. Taking it back restores every table, with or
// without the index on CODBARRAS(PRO_CODIGO); the report names product 4 by
// the journal's barcode when it has one, else by the one CODBARRAS holds, and
// by the description and class of PRODUTOS. The run lock is held while
// restoring only, and is taken after the journal is read: a run that ended
// in between is seen, its journal read again under the lock.
TEST(UndoJournal, RestoresWithOrWithoutTheBarcodeIndexAndNamesProductsByTheJournalsBarcode)
{
    struct Case {
        const char* name;
        int version;
        bool index;
        const char* barcode;
    };
    const Case cases[] = {
        {"version 2, index", 2, true, "7890000000004"},
        {"version 2, no index", 2, false, "7890000000004"},
        {"version 1, index", 1, true, "7891000000042"},
        {"version 1, no index", 1, false, "7891000000042"},
    };
    const char* kMasked[] = {"PRODUTOS_PRECOS.PRO_MARGEM", "PROD_PROMOCOES.PRM_DESCONTOPROMO",
                             "PRODUTOS_PROM_QTDE.PRO_DESCONTO_QTDE"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::JournalPharmacy fixture;
        testsupport::TestDatabase& pharmacy = fixture.pharmacy;
        firebird::Transaction& tr = fixture.connections.pharmacyTransaction;
        pharmacy.runScript("update produtos set pro_descricao = 'LOSARTANA POTÁSSICA 50MG' where pro_codigo = 4;\n"
                           "commit;\n");
        if (!c.index)
            pharmacy.runScript("drop index IX_CODBARRAS_PRO_CODIGO;\ncommit;\n");
        const std::set<std::string> masked(std::begin(kMasked), std::end(kMasked));
        const auto before = testsupport::tableSnapshot(pharmacy, masked);

        // What a run holds before and after its commit, read as it reads it.
        const auto states = [&](std::vector<std::int32_t> codes) {
            data::ProductStateQuery query(tr);
            tr.commitRetaining();
            return query.read(codes, 1);
        };
        const auto heldOf = [](const data::ProductState& s) { return ProductHeld{s.priceRow, s.mark}; };
        const auto runCommits = [&](const char* sql, std::vector<std::int32_t> codes, QByteArray& journal) {
            const auto was = states(codes);
            pharmacy.runScript(sql);
            const auto now = states(codes);
            for (std::size_t i = 0; i < codes.size(); ++i)
                journal += undo::format::entry(JournalEntry{codes[i], heldOf(was[i]), heldOf(now[i]),
                                                            c.version == 1 ? "" : c.barcode, "LOSARTANA 50MG", "ABC"});
        };
        undo::JournalHeader header = sampleHeader();
        header.version = c.version;
        header.pharmacyDatabase = QString::fromStdString(fixture.context.pharmacyDatabase);
        const QString path = undo::JournalIndex::pathFor(fixture.reports, header.startedAt);
        QByteArray journal = undo::format::header(header);
        runCommits("update produtos_precos set pro_venda = 4.40, pro_vendafracao = 4.40, ultima_alteracao = "
                   "'2024-01-15 10:32:16' where fil_codigo = 1 and pro_codigo = 4;\n"
                   "update produtos set pro_abastecidopor = 'PALVOR' where pro_codigo = 4;\ncommit;\n",
                   {4}, journal);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(journal);
        }

        undo::UndoRun run(tr, fixture.context, fixture.reports);
        bool lockedWhileRestoring = true;
        QObject::connect(&run, &undo::UndoRun::progress, [&] { lockedWhileRestoring &= run.holdsLock(); });
        run.setLockTaker([&](QString& warning) {
            // The run's last save, committed after the undo read the journal.
            runCommits("update produtos set pro_abastecidopor = 'PALVOR', pro_vigencia = '2024-05-01' "
                       "where pro_codigo = 1;\ncommit;\n",
                       {1}, journal);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(journal);
            file.close();
            return update::takeRunLock(fixture.connections.pharmacy, 1, warning);
        });
        run.start();
        ASSERT_EQ(run.state(), undo::UndoRun::State::Finished) << run.details().toStdString();
        EXPECT_EQ(run.restored(), 2);
        EXPECT_TRUE(lockedWhileRestoring);
        EXPECT_FALSE(run.holdsLock());
        EXPECT_EQ(testsupport::tableSnapshot(pharmacy, masked), before);
        QFile reportFile(run.reportPath());
        ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
        const std::string report = reportFile.readAll().toStdString();
        EXPECT_NE(report.find(std::string("\n4;") + c.barcode + ";LOSARTANA POTÁSSICA 50MG;ABC;4,40;4,00;"),
                  std::string::npos)
            << report;
    }
}

// An undo beside a run that holds the lock restores nothing and writes
// nothing: no report, no line in the log, the journal as it was.
TEST(UndoJournal, AnUndoBesideARunIsRefusedAndWritesNothing)
{
    testsupport::JournalPharmacy fixture;
    const QDateTime startedAt(QDate(2024, 1, 15), QTime(10, 32, 15));
    undo::JournalHeader header = sampleHeader();
    header.pharmacyDatabase = QString::fromStdString(fixture.context.pharmacyDatabase);
    const QString path = undo::JournalIndex::pathFor(fixture.reports, startedAt);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(undo::format::header(header) +
                   undo::format::entry(JournalEntry{7, held(500, "BALCAO"), held(600, "PALVOR"), {}, {}, {}}));
    }
    QString warning;
    const auto other = update::takeRunLock(fixture.connections.pharmacy, 1, warning);
    ASSERT_TRUE(other);
    undo::UndoRun run(fixture.connections.pharmacyTransaction, fixture.context, fixture.reports);
    run.setLockTaker([&](QString& w) { return update::takeRunLock(fixture.connections.pharmacy, 1, w); });
    run.start();
    EXPECT_EQ(run.state(), undo::UndoRun::State::AnotherRunUnderWay);
    EXPECT_TRUE(run.details().contains(QStringLiteral("Outra atualização desta filial")))
        << run.details().toStdString();
    EXPECT_EQ(QDir(fixture.reports).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}
