// What became of one row of the price list in the update run: written, not
// the pharmacy's (barcode not found, fraction test), or passed over because
// its values cannot make a shelf price. The window, the run's summary and its
// report all count rows by this.
#pragma once

#include "pricing/PriceArithmetic.h"

namespace update {

enum class RowOutcome {
    Written,            // price row and supplier mark stored
    NotFound,           // no product with this barcode in a class flagged for price supply
    FailsFractionTest,  // the product is sold by the unit and the list's pack is not
    // Passed over: the row's values cannot become a price.
    NoBarcode,          // barcode null, empty or blank
    NoRateColumns,      // no rate columns for the branch's price type
    NoUnitQuantity,     // QTD_FRAC 0 or below: no unit price
    NoSalePrice,        // the chosen sale rate null, zero or negative
    NegativeCost,       // the chosen cost rate negative
    OutOfRange,         // amounts or margin beyond what the price columns hold
    UnitPriceZero,      // the unit sale price, or the unit cost of a pack with a cost, stored as 0.00
};

constexpr bool passedOver(RowOutcome outcome)
{
    return outcome != RowOutcome::Written && outcome != RowOutcome::NotFound &&
           outcome != RowOutcome::FailsFractionTest;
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
