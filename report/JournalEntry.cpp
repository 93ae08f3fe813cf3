// The run's records as the journal takes them.
#include "report/JournalEntry.h"

#include <limits>

#include "data/PriceListRow.h"
#include "data/ProductLookup.h"
#include "pricing/PriceArithmetic.h"

namespace report {

namespace {

// Converting a floating-point value outside the integer's range is undefined, so the ends are cut
// off first. Where long double is no wider than double, top rounds up to 2^63, which no longer
// fits; hence >= and not >.
std::int64_t saturated(long double value)
{
    constexpr long double top = 9223372036854775807.0L;
    if (value >= top)
        return std::numeric_limits<std::int64_t>::max();
    if (value <= -top)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// A column's exact decimal in ten-thousandths. The price columns have two
// decimals; a column with more is rounded like Money.
std::int64_t tenThousandths(const firebird::Decimal& d)
{
    // The scale is a power of ten: 1234 at scale -2 is 12.34, is multiplied by ten twice and gives
    // 123400.
    long double v = static_cast<long double>(d.value);
    for (int s = d.scale; s < -4; ++s)
        v /= 10;
    for (int s = d.scale; s > -4; --s)
        v *= 10;
    if (d.scale < -4) {
        const auto money = pricing::Money::nearest(v);
        return money ? money->count : 0;
    }
    return saturated(v);
}

ShelfPrices storedPrices(const pricing::PriceSet& p)
{
    // The order is that of ShelfPrices, and journalWrite() fills the earlier prices in the same
    // one: pack cost, unit cost, pack sale, unit sale.
    return {asStored(p.packCost.count), asStored(p.fractionCost.count), asStored(p.packSale.count),
            asStored(p.fractionSale.count)};
}

}  // namespace

RunJournal::Row journalRow(const data::PriceListRow& row)
{
    return {row.barcode, row.description};
}

RunJournal::Write journalWrite(const data::PriceListRow& row, const data::LookupRow& product,
                               const pricing::PriceSet& prices)
{
    RunJournal::Write w;
    w.row = journalRow(row);
    w.code = product.productCode;
    w.classCode = product.classCode;
    // Without a price row at the branch, before and unitsBefore keep their defaults.
    if (product.branchRow) {
        const data::BranchPriceRow& b = *product.branchRow;
        w.before = ShelfPrices{tenThousandths(b.packCost), tenThousandths(b.unitCost), tenThousandths(b.packSale),
                               tenThousandths(b.unitSale)};
        w.unitsBefore = b.unitsPerPack;
    }
    w.after = storedPrices(prices);
    w.unitsAfter = row.unitsPerPack;
    return w;
}

}  // namespace report
