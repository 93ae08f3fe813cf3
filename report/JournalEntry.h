// The journal's plain values made of what the run's signals carry: the
// price list's row, what the lookup found of the product (the branch's price
// row before the write) and the prices written. The texts stay the
// records' own: an entry lives no longer than the records it was made of.
#pragma once

#include "report/RunJournal.h"

namespace data {
struct LookupRow;
struct PriceListRow;
}  // namespace data

namespace pricing {
struct PriceSet;
}

namespace report {

RunJournal::Row journalRow(const data::PriceListRow& row);

// The product of `row` got `prices` at the active branch; `product` carries
// the branch's price row as it was before.
RunJournal::Write journalWrite(const data::PriceListRow& row, const data::LookupRow& product,
                               const pricing::PriceSet& prices);

}  // namespace report
