// What one price-list row gives a product found in the pharmacy database:
// whether it takes prices at all, which rate columns apply to the branch, and
// the price set to store. Pure computation on values already read.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pricing/Money.h"
#include "pricing/PriceType.h"

namespace pricing {

struct PriceSet {
    Money packCost;
    Money fractionCost;
    Money packSale;
    Money fractionSale;
    double margin = 0.0;  // percent of the pack cost

    friend bool operator==(const PriceSet&, const PriceSet&) = default;
};

// A product takes prices only when the price list sells it in units at least
// as fine as the pharmacy does. Signed: negative values compare as numbers.
// `unitsPerPack` is the list's pack (QTD_FRAC), `productUnitsPerPack` the
// pharmacy's (PRO_FRACAO).
bool qualifies(int unitsPerPack, int productUnitsPerPack);

// Branches in "MG" and "SP" buy generics ("GEN") at the 12 % columns and
// everything else at the 18 % ones whatever their price type; every other
// branch reads the columns of its price type. Both comparisons are exact and
// case-sensitive. Empty when the price type has no columns.
std::optional<RateColumns> chooseRateColumns(const std::string& branchState, int priceType,
                                             const std::string& classCode);

// Every pair of columns chooseRateColumns can give a branch, whatever the
// class: the 12 % and 18 % pairs in "MG" and "SP", else its price type's
// pair (none for a price type without columns). Known before the walk, so
// that it reads these columns only.
std::vector<RateColumns> usableRateColumns(const std::string& branchState, int priceType);
// The same as the walk names them: cost and sale of each pair.
std::vector<std::string> usableRateColumnNames(const std::string& branchState, int priceType);

// Checked once before a run: a branch outside "MG"/"SP" whose price type has
// no columns would get no price at all, so the run is refused with this
// warning instead of walking the list for nothing.
std::optional<std::string> priceTypeProblem(const std::string& branchState, int priceType);

// The price set from the pack cost and pack sale price of the chosen columns
// (0 when absent) and the units in the list's pack (QTD_FRAC). Every product and quotient is taken
// in 80-bit precision from the doubles and rounded to Money once; the
// fraction prices are divided from the unrounded pack price. A pack cost of 0
// gives a margin of 0.
//
// Empty ("no price set": the walk skips the product) when QTD_FRAC is 0 or
// negative, so there is no unit price, or when an amount is not finite or too
// large for Money. priceSetProblem says which.
std::optional<PriceSet> computePriceSet(double cost, double salePrice, int unitsPerPack);
std::optional<std::string> priceSetProblem(double cost, double salePrice, int unitsPerPack);

// The chosen rates of a price-list row as read: empty when the column is null.
struct RowRates {
    std::optional<double> cost;
    std::optional<double> sale;
};

// The price set a price-list row gives the product it found, or why the row
// is passed over, checked in this order: QTD_FRAC 0 or below gives no unit
// price (NoUnitQuantity); a null, zero or negative sale rate would make a
// shelf price of nothing (NoSalePrice); a negative cost rate (NegativeCost),
// while a null or zero one gives cost 0 and margin 0; OutOfRange when an
// amount does not fit the price columns, or the stored cost and sale would
// make the closing margin statement fail, or the margin does not fit
// PRO_MARGEM (see StoredPrice.h); and UnitPriceZero when the pack divided
// into its units leaves a unit sale price, or a unit cost of a pack that
// costs something, that the price columns store as 0.00 (a pack of 32767
// units sold for 2.00): the till would sell each unit for nothing.
enum class PriceProblem { NoUnitQuantity, NoSalePrice, NegativeCost, OutOfRange, UnitPriceZero };
struct RowPrices {
    std::optional<PriceSet> prices;       // set when the row can be written
    std::optional<PriceProblem> problem;  // set when it cannot
};
RowPrices pricesForRow(const RowRates& rates, int unitsPerPack);

}  // namespace pricing
