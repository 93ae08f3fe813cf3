// What became of one row of the price list in the update run: written, not
// the pharmacy's (barcode not found, fraction test), or passed over because
// its values cannot make a shelf price. The window, the run's summary and its
// report all count rows by this.
#pragma once

#include "pricing/PriceArithmetic.h"

namespace update {

enum class RowOutcome {
    Written,            // price row and supplier mark stored
    NotFound,           // no product has this barcode (see also the last two)
    FailsFractionTest,  // the product is sold by the unit and the list's pack is not
    // Passed over: the row's values cannot become a price.
    NoBarcode,          // barcode null, empty or blank
    NoRateColumns,      // no rate columns for the branch's price type
    NoUnitQuantity,     // QTD_FRAC 0 or below: no unit price
    NoSalePrice,        // the chosen sale rate null, zero or negative
    NegativeCost,       // the chosen cost rate negative
    OutOfRange,         // amounts or margin beyond what the price columns hold
    UnitPriceZero,      // the unit sale price, or the unit cost of a pack with a cost, stored as 0.00
    // Not found by the lookup either, for a reason the pharmacy can mend.
    ClassNotTicked,     // a product has the barcode, but its class is not flagged for price supply
    NoPriceAnyBranch,   // the products that have it have no price row at any branch
};

constexpr bool passedOver(RowOutcome outcome)
{
    return outcome != RowOutcome::Written && outcome != RowOutcome::NotFound &&
           outcome != RowOutcome::ClassNotTicked && outcome != RowOutcome::NoPriceAnyBranch &&
           outcome != RowOutcome::FailsFractionTest;
}

// Not found by the lookup: why.
constexpr bool notFound(RowOutcome outcome)
{
    return outcome == RowOutcome::NotFound || outcome == RowOutcome::ClassNotTicked ||
           outcome == RowOutcome::NoPriceAnyBranch;
}

// The row's rates could not become a price: the reason it is passed over with.
constexpr RowOutcome passedOverFor(pricing::PriceProblem problem)
{
    switch (problem) {
    case pricing::PriceProblem::NoUnitQuantity: return RowOutcome::NoUnitQuantity;
    case pricing::PriceProblem::NoSalePrice: return RowOutcome::NoSalePrice;
    case pricing::PriceProblem::NegativeCost: return RowOutcome::NegativeCost;
    case pricing::PriceProblem::UnitPriceZero: return RowOutcome::UnitPriceZero;
    case pricing::PriceProblem::OutOfRange: break;
    }
    return RowOutcome::OutOfRange;
}

}  // namespace update
