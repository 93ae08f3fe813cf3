// Putting back what a product held at a branch before a run wrote it: its
// price row as it stood (all nineteen columns the price write sets), or no
// row where the run inserted one, and its supplier mark: a batch of products
// in an exchange for every 512, their values packed (data/BatchBlock.h).
// Prepared once; nothing here commits.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/ProductState.h"
#include "firebird/Statement.h"

namespace data {

class ProductRestore {
public:
    explicit ProductRestore(firebird::Transaction& pharmacyTransaction);
    ~ProductRestore();

    // What to put back of one product.
    struct Restore {
        std::int32_t productCode = 0;
        enum class Row { Leave, PutBack, Delete } row = Row::Leave;
        StoredPriceRow priceRow;  // for PutBack
        bool putBackMark = false;
        SupplierMark mark;
    };
    // Each of `products` in order at `branchCode`: its price row put back
    // as it stood (all nineteen columns) or deleted, or left; its mark put
    // back, or left.
    void restore(std::int32_t branchCode, const std::vector<Restore>& products);

private:
    struct Batch;

    firebird::Transaction& transaction_;
    std::unique_ptr<Batch> batch_;
};

}  // namespace data
