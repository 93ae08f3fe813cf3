// The preview's sort and filters.
#include "preview/PreviewFilter.h"

#include <algorithm>
#include <cstdlib>

#include "preview/PreviewModel.h"
#include "report/PriceReport.h"

namespace preview {

namespace {


// Folds the filter text once, when it is set, so that containsFolded folds only the rows' texts as
// it reads them. The loop ends because nextFolded moves `at` past what it has read; the byte count
// is room enough, as one call yields one character and takes at least a byte.
std::u32string folded(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();)
        out.push_back(report::PriceReport::nextFolded(utf8, at));
    return out;
}

// Whether folded `needle` occurs in `text` folded, without making a copy.
bool containsFolded(std::string_view text, const std::u32string& needle)
{
    // An empty text never enters the loop below, so without this an empty needle would not be
    // found in it.
    if (needle.empty())
        return true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t at = start;
        std::size_t matched = 0;
        // Compares from `start` on a cursor of its own, so a failed attempt loses nothing: "aab"
        // in "aaab" fails from the first letter after two matches, then succeeds from the second.
        while (matched < needle.size() && at < text.size() && report::PriceReport::nextFolded(text, at) == needle[matched])
            ++matched;
        if (matched == needle.size())
            return true;
        // On to the next code point.
        report::PriceReport::nextFolded(text, start);
    }
    return false;
}

// Three-way comparison of two cells that may be empty, negative when the left one sorts first. It
// compares instead of subtracting, which could overflow.
int compareNumbers(bool hasLeft, std::int64_t left, bool hasRight, std::int64_t right)
{
    // Empty cells first.
    if (hasLeft != hasRight)
        return hasLeft ? 1 : -1;
    // Both flags are the same here. Two empty cells are equal whatever their amounts hold, so such
    // rows keep their order.
    if (!hasLeft || left == right)
        return 0;
    return left < right ? -1 : 1;
}

// A row's place when sorted by what happens: the kinds in their order, the
// rows not written by their reason.
int kindRank(const PreviewRows::Row& row)
{
    // Written rows rank 0, 100, 200 or 300. NotWritten, last in Kind, starts at 400 and adds the
    // value of its outcome, so the reasons sort among themselves after the written rows.
    return static_cast<int>(row.kind) * 100 + (row.written() ? 0 : static_cast<int>(row.outcome));
}

}  // namespace

// The typed pointer lets the filter and the sort read the rows' values instead of their display
// text. It must stay the same model as the source: giving the base class another would leave
// model_ on the old one. Neither pointer owns the model.
PreviewFilter::PreviewFilter(PreviewModel* model, QObject* parent) : QSortFilterProxyModel(parent), model_(model)
{
    setSourceModel(model);
}

void PreviewFilter::setText(const QString& text)
{
    std::u32string next = folded(text.trimmed().toStdString());
    // Compared after folding, so a change of case, accents or outer blanks alone does not filter
    // the rows again.
    if (next == folded_)
        return;
    folded_ = std::move(next);
    invalidateRowsFilter();
}

void PreviewFilter::setShown(Shown shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    invalidateRowsFilter();
}

void PreviewFilter::setMinimumChange(std::optional<std::int64_t> hundredths)
{
    // None and 0 are different filters: 0 still leaves out rows whose price stays the same and
    // rows without a percentage.
    if (hundredths == minimumChange_)
        return;
    minimumChange_ = hundredths;
    invalidateRowsFilter();
}

// Works on the digits as text, with no floating point: "12,5 %" loses its sign and blanks, splits
// into "12" and "5", the fraction is padded to "50", and the result is 12 * 100 + 50 = 1250.
std::optional<std::int64_t> PreviewFilter::parsePercent(const QString& text)
{
    QString t = text.trimmed();
    if (t.endsWith(QLatin1Char('%')))
        t.chop(1);
    t = t.trimmed();
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    const QString whole = comma < 0 ? t : t.left(comma);
    QString fraction = comma < 0 ? QString() : t.mid(comma + 1);
    // One side may be missing, so ",5" gives 50 and "7," gives 700; a comma alone gives none.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    const auto digitsOnly = [](const QString& s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // A minus sign or a point is no digit, so "-5" and "7.5" are unreadable. A third decimal is
    // refused, not rounded. Twelve whole digits times 100 stay well inside 64 bits.
    if (!digitsOnly(whole) || !digitsOnly(fraction) || whole.size() > 12 || fraction.size() > 2)
        return std::nullopt;
    fraction = fraction.leftJustified(2, QLatin1Char('0'));
    return (whole.isEmpty() ? 0 : whole.toLongLong()) * 100 + fraction.toLongLong();
}

bool PreviewFilter::kindMatches(const PreviewRows::Row& row) const
{
    switch (shown_) {
    case Shown::All: return true;
    case Shown::Raised: return row.kind == Kind::Raised;
    case Shown::Lowered: return row.kind == Kind::Lowered;
    case Shown::Unchanged: return row.kind == Kind::Unchanged;
    case Shown::FirstAtBranch: return row.kind == Kind::FirstAtBranch;
    case Shown::NotWritten: return row.kind == Kind::NotWritten;
    }
    return true;
}

bool PreviewFilter::textMatches(const PreviewRows::Row& row) const
{
    if (folded_.empty())
        return true;
    // Each text is searched separately, so a match cannot run from the end of one into the start
    // of the next.
    const PreviewRows& rows = model_->rows();
    if (containsFolded(rows.description(row), folded_) || containsFolded(rows.barcode(row), folded_) ||
        containsFolded(rows.classCode(row), folded_))
        return true;
    // Rows not written carry code 0 and show an empty cell; without the check a search for "0"
    // would find them all.
    return row.written() && containsFolded(std::to_string(row.code), folded_);
}

bool PreviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    const PreviewRows::Row& row = model_->rows().row(static_cast<std::size_t>(sourceRow));
    if (!kindMatches(row))
        return false;
    // The limit itself is left out: with 1000, changes of 1000 and -1000 go and 1001 and -1001
    // stay.
    if (minimumChange_ && (!row.hasChange || std::llabs(row.changeHundredths) <= *minimumChange_))
        return false;
    return textMatches(row);
}

// Both indexes belong to the source model, so their row numbers lead straight into PreviewRows.
// Amounts go with the flag that says whether the cell is filled, because an empty cell's amount is
// a plain 0 that must not sort as a price. Equal cells give false both ways round.
bool PreviewFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const PreviewRows& rows = model_->rows();
    const PreviewRows::Row& a = rows.row(static_cast<std::size_t>(left.row()));
    const PreviewRows::Row& b = rows.row(static_cast<std::size_t>(right.row()));
    switch (left.column()) {
    case Column::ProductCode: return compareNumbers(a.written(), a.code, b.written(), b.code) < 0;
    // A barcode is compared as text, not by its value as a number.
    case Column::Barcode: return report::PriceReport::compareNames(rows.barcode(a), rows.barcode(b)) < 0;
    case Column::Description:
        return report::PriceReport::compareNames(rows.description(a), rows.description(b)) < 0;
    case Column::Class: return report::PriceReport::compareNames(rows.classCode(a), rows.classCode(b)) < 0;
    case Column::PackSaleBefore:
        return compareNumbers(a.hasBefore, a.packSaleBefore, b.hasBefore, b.packSaleBefore) < 0;
    case Column::PackSaleAfter:
        return compareNumbers(a.written(), a.packSaleAfter, b.written(), b.packSaleAfter) < 0;
    case Column::UnitSaleBefore:
        return compareNumbers(a.hasBefore, a.unitSaleBefore, b.hasBefore, b.unitSaleBefore) < 0;
    case Column::UnitSaleAfter:
        return compareNumbers(a.written(), a.unitSaleAfter, b.written(), b.unitSaleAfter) < 0;
    case Column::PackCostBefore:
        return compareNumbers(a.hasBefore, a.packCostBefore, b.hasBefore, b.packCostBefore) < 0;
    case Column::PackCostAfter:
        return compareNumbers(a.written(), a.packCostAfter, b.written(), b.packCostAfter) < 0;
    case Column::SaleChangePercent:
        return compareNumbers(a.hasChange, a.changeHundredths, b.hasChange, b.changeHundredths) < 0;
    case Column::Outcome: return kindRank(a) < kindRank(b);
    default: return false;
    }
}

}  // namespace preview
