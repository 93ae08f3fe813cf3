// Putting back what a product held at a branch before a run wrote it: its
// price row as it stood (all nineteen columns the price write sets), or no
// row where the run inserted one, and its supplier mark. Prepared once;
// nothing here commits.
#pragma once

#include <cstdint>

#include "data/ProductState.h"
#include "firebird/Statement.h"

namespace data {

class ProductRestore {
public:
    explicit ProductRestore(firebird::Transaction& pharmacyTransaction);

    // `row` empty: the branch's row is deleted.
    void restorePriceRow(std::int32_t branchCode, std::int32_t productCode, const std::optional<StoredPriceRow>& row);
    void restoreMark(std::int32_t productCode, const SupplierMark& mark);

private:
    firebird::Statement restoreRow_;
    firebird::Statement deleteRow_;
    firebird::Statement restoreMark_;
};

}  // namespace data
