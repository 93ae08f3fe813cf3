// Writing the reports their runs could not.
#include "undo/LateReport.h"

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "data/ProductState.h"
#include "report/FileWrite.h"
#include "report/PriceReport.h"
#include "report/RunJournal.h"
#include "report/RunLog.h"
#include "report/RunSummary.h"
#include "undo/JournalCheck.h"
#include "undo/JournalIndex.h"

namespace undo {
namespace {

// Dates in the report and the log, whatever the computer's language.
const QString kWhen = QStringLiteral("dd/MM/yyyy HH:mm:ss");

std::optional<QByteArray> readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// A price row's four shelf prices, in ten-thousandths, and its units.
report::ShelfPrices shelfPrices(const data::StoredPriceRow& row)
{
    using M = data::StoredPriceRow;
    const auto at = [&](M::Money m) { return row.money[m].value_or(0) * 100; };
    return {at(M::Cost), at(M::UnitCost), at(M::Sale), at(M::UnitSale)};
}

bool sameButMargin(const data::ProductState& now, const ProductHeld& held)
{
    return held.sameButMargin(ProductHeld{now.priceRow, now.mark});
}

// Whether the journal's last save is in the database: its writes set
// ULTIMA_ALTERACAO to the run's time, so a product of that save that holds
// what the save wrote, and no longer what it held before, shows that its
// commit happened; a commit is all or nothing.
bool lastSaveCommitted(firebird::Transaction& pharmacy, const format::Journal& journal)
{
    std::map<std::int32_t, std::pair<const ProductHeld*, const ProductHeld*>> firstBeforeLastAfter;
    std::vector<std::int32_t> codes;
    for (const JournalWrite& w : journal.writes) {
        if (w.save != journal.saves)
            continue;
        auto [it, added] = firstBeforeLastAfter.try_emplace(w.entry.productCode, &w.entry.before, &w.entry.after);
        if (added)
            codes.push_back(w.entry.productCode);
        else
            it->second.second = &w.entry.after;
    }
    data::ProductStateQuery query(pharmacy);
    const std::vector<data::ProductState> states = query.read(codes, journal.header.branchCode);
    for (const data::ProductState& now : states) {
        const auto& [before, after] = firstBeforeLastAfter.at(now.productCode);
        if (sameButMargin(now, *after) && !sameButMargin(now, *before))
            return true;
    }
    return false;
}

QString closingLine(const LateReport& late, const QDateTime& now)
{
    QString why;
    if (late.replacedRunsOwn)
        why = QStringLiteral("a atualização parou sem a resposta do banco da farmácia à sua última gravação, e o "
                             "relatório que ela gravou não sabia se esse lote tinha sido gravado");
    else
        why = QStringLiteral("a atualização terminou sem gravá-lo (o programa foi encerrado, o computador desligou "
                             "ou a resposta do banco da farmácia se perdeu)");
    QString line = QStringLiteral("Relatório completado depois, em ") + now.toString(kWhen) +
                   QStringLiteral(", a partir do registro para desfazer da atualização iniciada em ") +
                   late.header.startedAt.toString(kWhen) + QStringLiteral(": ") + why + QLatin1Char('.');
    if (late.lastSave == LateReport::LastSave::Committed)
        line += QStringLiteral(" O último lote foi conferido no banco da farmácia: estava gravado.");
    else if (late.lastSave == LateReport::LastSave::NotCommitted)
        line += QStringLiteral(" O último lote foi conferido no banco da farmácia: não estava gravado e não consta.");
    return line;
}

// The run's account made of its journal: every write of the saves that
// were committed and the rows not written, as the run reported them.
void account(const format::Journal& journal, bool lastSaveIn, report::RunJournal& into)
{
    for (const JournalWrite& w : journal.writes) {
        if (w.save == journal.saves && !lastSaveIn)
            continue;
        report::RunJournal::Write write;
        write.row = {w.entry.barcode, w.entry.description};
        write.code = w.entry.productCode;
        write.classCode = w.entry.classCode;
        if (w.entry.before.priceRow) {
            write.before = shelfPrices(*w.entry.before.priceRow);
            write.unitsBefore = w.entry.before.priceRow->fraction.value_or(0);
        }
        if (w.entry.after.priceRow) {
            write.after = shelfPrices(*w.entry.after.priceRow);
            write.unitsAfter = w.entry.after.priceRow->fraction.value_or(0);
        }
        into.productWritten(write);
        into.rowDone(write.row, update::RowOutcome::Written);
    }
    for (const JournalRowNotWritten& r : journal.rowsNotWritten)
        into.rowDone({r.barcode, r.description}, r.outcome);
}

QString appendClosing(const QString& journalPath, const QString& reportPath, const format::Journal& journal)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return file.errorString();
    QByteArray bytes = format::closing(QFileInfo(reportPath).fileName());
    if (journal.header.version >= 3) {
        // A last save cut short, never committed, is no part of the run:
        // the closing part follows the last whole one.
        if (!file.resize(journal.wholeSize))
            return file.errorString();
        bytes += format::seal(bytes, 1);
    }
    if (!file.seek(file.size()))
        return file.errorString();
    QString problem = report::writeAll(file, bytes.constData(), bytes.size());
    if (problem.isEmpty())
        problem = report::syncToDisk(file);
    return problem;
}

}  // namespace

qsizetype LateReports::reportRows(const format::Journal& journal)
{
    report::RunJournal everything;
    undo::account(journal, true, everything);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/relatorio.csv");
    if (!dir.isValid() || !report::PriceReport::write(everything, path).isEmpty())
        return -1;
    return reportRows(path);
}

qsizetype LateReports::reportRows(const QString& path)
{
    const auto bytes = readAll(path);
    return bytes ? std::max<qsizetype>(bytes->count('\n') - 1, 0) : 0;
}

QString LateReport::text() const
{
    const QString run = QStringLiteral("atualização iniciada em ") + header.startedAt.toString(kWhen) +
                        QStringLiteral(", edição ") + QString::number(header.edition);
    if (!problem.isEmpty())
        return QStringLiteral("O relatório da ") + run +
               QStringLiteral(", que terminou sem ele, não pôde ser completado: ") + problem +
               (problem.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
    return QStringLiteral("O relatório da ") + run + QStringLiteral(", que terminou sem ") +
           (replacedRunsOwn ? QStringLiteral("saber se o último lote foi gravado") : QStringLiteral("gravá-lo")) +
           QStringLiteral(", foi completado agora: ") + QDir::toNativeSeparators(reportPath) +
           QStringLiteral("\n") + summary;
}

QStringList LateReports::pending(const QString& folder, const PharmacyKey& key)
{
    QStringList found;
    for (const JournalFile& journal : JournalIndex::journalsOf(folder, key)) {
        // A version 1 journal keeps nothing of its report: its run wrote it.
        // A file of no known run is the undo's to refuse.
        if (journal.header.version < 2)
            continue;
        QFile file(journal.path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QByteArray closing = format::closing(QFileInfo(JournalIndex::reportPathFor(journal.path)).fileName());
        if (journal.header.version >= 3)
            closing += format::seal(closing, 1);
        if (file.size() >= closing.size() && file.seek(file.size() - closing.size()) &&
            file.read(closing.size()) == closing)
            continue;
        // Not closed at its end: read whole, a closing cut short is found too.
        file.seek(0);
        const auto read = format::read(file.readAll(), format::Reading::Products);
        if (read && read->damage.isEmpty() && read->report)
            continue;
        found << journal.path;
    }
    return found;
}

std::vector<LateReport> LateReports::write(firebird::Transaction& pharmacy, const QStringList& journals,
                                           const QString& folder, const QDateTime& now, const PharmacyKey& key)
{
    std::vector<LateReport> done;
    for (const QString& path : journals) {
        LateReport late;
        late.journalPath = path;
        late.reportPath = JournalIndex::reportPathFor(path);
        const CheckedJournal checked = readChecked(pharmacy, path, key, format::Reading::Writes);
        const auto& journal = checked.journal;
        if (!journal) {
            late.problem = checked.problem;
            if (const auto bytes = readAll(path))
                late.header = format::readHeader(*bytes).value_or(JournalHeader{});
            report::LogLine line;
            line.at = now;
            line.kind = report::LogKind::ReportNotWrittenLater;
            line.outcome = late.text();
            report::RunLog::in(folder).append(line);
            done.push_back(late);
            continue;
        }
        late.header = journal->header;
        late.replacedRunsOwn = QFile::exists(late.reportPath);
        bool lastSaveIn = true;
        if (journal->saves > 0) {
            lastSaveIn = lastSaveCommitted(pharmacy, *journal);
            late.lastSave = lastSaveIn ? LateReport::LastSave::Committed : LateReport::LastSave::NotCommitted;
        }
        report::RunJournal account;
        undo::account(*journal, lastSaveIn, account);
        late.summary = report::summaryText(account.counts());
        late.problem = report::PriceReport::writeAfterwards(account, late.reportPath, closingLine(late, now));
        if (late.problem.isEmpty()) {
            // Closed, it is not completed again; left open (a folder that
            // became read-only), the next start writes the same report again.
            appendClosing(path, late.reportPath, *journal);
            report::LogLine line;
            line.at = now;
            line.kind = report::LogKind::ReportWrittenLater;
            line.runStartedAt = late.header.startedAt.toString(kWhen);
            line.edition = late.header.edition;
            line.branch = QStringLiteral("filial ") + QString::number(late.header.branchCode) +
                          QStringLiteral(", CNPJ ") + late.header.branchCnpj;
            line.summary = late.summary;
            line.report = QStringLiteral("Relatório: ") + QDir::toNativeSeparators(late.reportPath);
            report::RunLog::in(folder).append(line);
        } else {
            report::LogLine line;
            line.at = now;
            line.kind = report::LogKind::ReportNotWrittenLater;
            line.outcome = late.text();
            report::RunLog::in(folder).append(line);
        }
        done.push_back(late);
    }
    return done;
}

}  // namespace undo
