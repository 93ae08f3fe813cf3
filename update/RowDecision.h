// What the walk makes of one row of the price list, whatever way it walks
// (in batches or row by row, updating or only simulating): the barcode it
// looks up, and, once the lookup answered, whether the row's product gets
// prices and which, or why not.
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "data/PriceListRow.h"
#include "data/ProductLookup.h"
#include "data/UnfoundBarcodes.h"
#include "pricing/PriceArithmetic.h"
#include "update/Context.h"
#include "update/RowOutcome.h"

namespace update {

// The barcode a row is looked up by: its first 13 characters.
QString lookedUpBarcode(const data::PriceListRow& row);
// A blank barcode is never looked up: it would find whatever product has
// an empty one.
bool isBlankBarcode(const QString& barcode);

// Why a barcode was not found, as the row's outcome.
RowOutcome outcomeFor(data::Unfound why);

// The row's outcome given the product its barcode found (nothing: the
// lookup's `unfound` answer); when Written, `prices` holds what to write:
// the fraction test, the branch's rate columns for the product's class, the
// prices from the row's rates.
RowOutcome decideRow(const data::PriceListRow& row, const std::optional<data::LookupRow>& product,
                     const Context& context, pricing::PriceSet& prices, RowOutcome unfound);

}  // namespace update
