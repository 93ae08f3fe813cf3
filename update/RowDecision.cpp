// What the walk makes of one row.
#include "update/RowDecision.h"

#include <algorithm>

#include "pricing/PriceType.h"

namespace update {

QString lookedUpBarcode(const data::PriceListRow& row) { return QString::fromStdString(row.barcode).left(13); }

bool isBlankBarcode(const QString& barcode)
{
    return std::all_of(barcode.begin(), barcode.end(), [](QChar c) { return c.isSpace(); });
}

RowOutcome outcomeFor(data::Unfound why)
{
    switch (why) {
    case data::Unfound::ClassNotTicked: return RowOutcome::ClassNotTicked;
    case data::Unfound::NoPriceRow: return RowOutcome::NoPriceAnyBranch;
    case data::Unfound::NoProduct: break;
    }
    return RowOutcome::NotFound;
}

RowOutcome decideRow(const data::PriceListRow& row, const std::optional<data::LookupRow>& product,
                     const Context& context, pricing::PriceSet& prices, RowOutcome unfound)
{
    if (!product)
        return unfound;
    if (!pricing::qualifies(row.unitsPerPack, product->unitsPerPack))
        return RowOutcome::FailsFractionTest;
    // Always found: a price type without columns was refused before the walk.
    const auto columns = pricing::chooseRateColumns(context.branchState, context.priceType, product->classCode);
    if (!columns)
        return RowOutcome::NoRateColumns;
    const pricing::RowPrices computed = pricing::pricesForRow(
        pricing::RowRates{row.rateIfSet(std::string(columns->cost)), row.rateIfSet(std::string(columns->sale))},
        row.unitsPerPack);
    if (!computed.prices)
        return passedOverFor(*computed.problem);
    prices = *computed.prices;
    return RowOutcome::Written;
}

}  // namespace update
