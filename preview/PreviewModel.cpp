// The preview's table model.
#include "preview/PreviewModel.h"

#include "report/PriceReport.h"
#include "report/RunSummary.h"

namespace preview {

namespace {


// The size has to be passed: these views point into one packed buffer, where the next text follows
// with no terminator between them.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QString amount(std::int64_t tenThousandths) { return QString::fromStdString(report::brazilianAmount(tenThousandths)); }

// The range rests on the order of Column's enumerators: everything from PackSaleBefore to
// SaleChangePercent is a number, and a column put between them is right-aligned too. The barcode
// counts as text.
bool isNumber(int column)
{
    return column == Column::ProductCode || (column >= Column::PackSaleBefore && column <= Column::SaleChangePercent);
}


}  // namespace

const QColor PreviewModel::kRaisedColour(0xff, 0x8a, 0x80);
const QColor PreviewModel::kLoweredColour(0x7d, 0xd9, 0x8b);

// Takes the rows over for good. Nothing here changes them afterwards, so row numbers stay valid
// for the model's life and it has no change signals to send.
PreviewModel::PreviewModel(PreviewRows rows, QObject* parent) : QAbstractTableModel(parent), rows_(std::move(rows)) {}

int PreviewModel::rowCount(const QModelIndex& parent) const
{
    // A cell has no children; only the invalid root index has rows. The column count follows the
    // same rule.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Column::ColumnCount; }

Qt::ItemFlags PreviewModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

// The wording comes from the report's own functions, so the preview and the report cannot drift
// apart. Only NotWritten leaves the switch, because its text depends on the row's outcome and not
// on a price change.
QString PreviewModel::kindText(const PreviewRows::Row& row)
{
    switch (row.kind) {
    case Kind::Raised: return report::changeText(report::PriceChange::Raised);
    case Kind::Lowered: return report::changeText(report::PriceChange::Lowered);
    case Kind::Unchanged: return report::changeText(report::PriceChange::Unchanged);
    case Kind::FirstAtBranch: return report::changeText(report::PriceChange::FirstAtBranch);
    case Kind::NotWritten: break;
    }
    return report::outcomeText(row.outcome);
}

// Cells without a value come back empty, not as zero: the "before" amounts need hasBefore, the
// code and the "after" amounts need a written row.
QString PreviewModel::text(const PreviewRows::Row& row, int column) const
{
    switch (column) {
    case Column::ProductCode: return row.written() ? QString::number(row.code) : QString();
    case Column::Barcode: return utf8(rows_.barcode(row));
    case Column::Description: return utf8(rows_.description(row));
    case Column::Class: return utf8(rows_.classCode(row));
    case Column::PackSaleBefore: return row.hasBefore ? amount(row.packSaleBefore) : QString();
    case Column::PackSaleAfter: return row.written() ? amount(row.packSaleAfter) : QString();
    case Column::UnitSaleBefore: return row.hasBefore ? amount(row.unitSaleBefore) : QString();
    case Column::UnitSaleAfter: return row.written() ? amount(row.unitSaleAfter) : QString();
    case Column::PackCostBefore: return row.hasBefore ? amount(row.packCostBefore) : QString();
    case Column::PackCostAfter: return row.written() ? amount(row.packCostAfter) : QString();
    case Column::SaleChangePercent:
        if (!row.hasChange)
            return QString();
        // Hundredths of a per cent times 100 are the ten-thousandths that amount() takes: 1000
        // becomes 100000, shown as "+10,00". Only the plus is added here; a negative amount brings
        // its own sign, and zero has none.
        return (row.changeHundredths > 0 ? QStringLiteral("+") : QString()) + amount(row.changeHundredths * 100);
    case Column::Outcome: return kindText(row);
    default: return QString();
    }
}

// An empty QVariant leaves the colour to the view. That covers the other columns and also rows
// that are unchanged, first at the branch or not written.
QVariant PreviewModel::foreground(const PreviewRows::Row& row, int column) const
{
    if (column != Column::PackSaleAfter && column != Column::SaleChangePercent && column != Column::Outcome)
        return QVariant();
    if (row.kind == Kind::Raised)
        return kRaisedColour;
    if (row.kind == Kind::Lowered)
        return kLoweredColour;
    return QVariant();
}

QVariant PreviewModel::data(const QModelIndex& index, int role) const
{
    // PreviewRows::row() does not check its index, so an index out of range or from another model
    // has to stop here.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const PreviewRows::Row& row = rows_.row(static_cast<std::size_t>(index.row()));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return text(row, index.column());
    case Qt::ToolTipRole:
        // The texts a narrow column may cut.
        if (index.column() == Column::Description || index.column() == Column::Outcome)
            return text(row, index.column());
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (isNumber(index.column()) ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::ForegroundRole: return foreground(row, index.column());
    default: return QVariant();
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers go to the base class, which numbers them. The bounds also guard the kColumns
    // lookups below.
    if (orientation != Qt::Horizontal || section < 0 || section >= Column::ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole: return QString::fromUtf8(kColumns[section].caption);
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        // The enumerator is used as a position, so header() must list its names in the order of
        // PriceReport::Column. A column without a report counterpart falls back to its caption on
        // one line: "Venda\nnova" reads "Venda nova".
        if (const auto mirrored = kColumns[section].report)
            return QString::fromStdString(report::PriceReport::header()[static_cast<std::size_t>(*mirrored)]);
        return QString::fromUtf8(kColumns[section].caption).replace(QLatin1Char('\n'), QLatin1Char(' '));
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignCenter);
    default: return QVariant();
    }
}

}  // namespace preview
