// The undo's report file.
#include "undo/UndoReport.h"

#include <cmath>

#include <QFile>
#include <QSaveFile>

#include "report/FileWrite.h"
#include "report/PriceReport.h"
#include "report/RunSummary.h"

namespace undo {
namespace {

using Row = std::optional<data::StoredPriceRow>;

std::string amount(const Row& row, data::StoredPriceRow::Money column)
{
    // A missing row and a null column both leave the cell empty, which keeps "no price" apart from
    // a stored zero, since that is still printed.
    if (!row || !row->money[column])
        return std::string();
    return report::brazilianAmount(*row->money[column] * 100);
}

std::string change(const Row& from, const Row& to)
{
    using M = data::StoredPriceRow;
    // A row deleted or absent on either side has no percentage, and a zero starting price would
    // divide by zero.
    if (!from || !to || !from->money[M::Sale] || !to->money[M::Sale] || *from->money[M::Sale] == 0)
        return std::string();
    // Converted before dividing, as integer division would drop the fraction. From 1000 to 1250
    // the ratio is 1.25 and percent is 25; the return below rounds 2500 and passes 250000, so two
    // decimals of the percentage survive.
    const long double percent =
        (static_cast<long double>(*to->money[M::Sale]) / static_cast<long double>(*from->money[M::Sale]) - 1) * 100;
    return report::brazilianAmount(static_cast<std::int64_t>(std::llround(static_cast<double>(percent * 100))) * 100)
;
}

}  // namespace

QString outcomeText(UndoOutcome outcome)
{
    switch (outcome) {
    case UndoOutcome::Restored:
        return QStringLiteral("restaurado");
    case UndoOutcome::RowDeleted:
        return QStringLiteral("restaurado: linha incluída pela atualização apagada");
    case UndoOutcome::AlreadyRestored:
        return QStringLiteral("já restaurado");
    case UndoOutcome::ChangedSince:
        return QStringLiteral("alterado depois da atualização: mantido");
    }
    // Reached only by a value outside the enumerators; without a default case, a compiler can warn
    // when a new outcome is not handled.
    return QString();
}

QString writeUndoReport(const std::vector<UndoLine>& lines, const QString& path)
{
    using P = report::PriceReport;
    using M = data::StoredPriceRow;
    // QSaveFile would replace an existing file on commit, so an earlier report has to be ruled out
    // first.
    if (QFile::exists(path))
        return QStringLiteral("o arquivo %1 já existe").arg(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // The UTF-8 byte order mark lets spreadsheet programs read the accented letters correctly.
    std::string text = "\xEF\xBB\xBF" + P::csvLine(P::header());
    for (const UndoLine& l : lines) {
        P::Line f;
        f[P::ProductCode] = std::to_string(l.now.productCode);
        f[P::Barcode] = l.now.barcode;
        f[P::Description] = l.now.description;
        f[P::Class] = l.now.classCode;
        // For a product kept or already restored, left is a copy of the row found, so both columns
        // agree. For a deleted row left is empty, and so are the "after" cells and the percentage.
        f[P::PackSaleBefore] = amount(l.now.priceRow, M::Sale);
        f[P::PackSaleAfter] = amount(l.left, M::Sale);
        f[P::UnitSaleBefore] = amount(l.now.priceRow, M::UnitSale);
        f[P::UnitSaleAfter] = amount(l.left, M::UnitSale);
        f[P::PackCostBefore] = amount(l.now.priceRow, M::Cost);
        f[P::PackCostAfter] = amount(l.left, M::Cost);
        f[P::SaleChangePercent] = change(l.now.priceRow, l.left);
        f[P::Outcome] = outcomeText(l.outcome).toStdString();
        text += P::csvLine(f);
    }
    QString problem = report::writeAll(file, text.data(), static_cast<qint64>(text.size()));
    // Synced before the commit renames the temporary file into place, so that a power failure does
    // not leave the final name on incomplete data.
    if (problem.isEmpty())
        problem = report::syncToDisk(file);
    if (!problem.isEmpty()) {
        file.cancelWriting();
        return problem;
    }
    if (!file.commit())
        return file.errorString();
    return QString();
}

}  // namespace undo
