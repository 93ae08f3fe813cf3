// Why the product lookup found no product for some barcodes: a product has
// the barcode but its class is not flagged for price supply, or it has no
// price row at any branch, or no product has it. Asked once for all the
// barcodes of a batch that were not found, so the walk pays one more
// exchange per batch only when some were not found.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "firebird/Statement.h"

namespace firebird {
class Transaction;
}

namespace data {

enum class Unfound {
    NoProduct,       // no product has the barcode
    ClassNotTicked,  // a product with a price row has it, in a class not flagged for price supply
    NoPriceRow,      // its products have no price row at any branch
};

// What a block's reason code says (data/BatchBlock.h: 1 a class not
// flagged, 2 no price row at any branch; 0, no product, is never returned).
inline Unfound unfoundOfReason(int reason) { return reason == 1 ? Unfound::ClassNotTicked : Unfound::NoPriceRow; }

class UnfoundBarcodes {
public:
    explicit UnfoundBarcodes(firebird::Transaction& pharmacyTransaction);
    ~UnfoundBarcodes();

    // Why each barcode was not found, in the same order.
    std::vector<Unfound> why(const std::vector<std::string>& barcodes);

private:
    struct Batch;
    // `count` barcodes packed (data/PackedFields.h).
    void whyChunk(const std::string& packed, int count, Unfound* reasons);

    firebird::Transaction& transaction_;
    std::unique_ptr<Batch> batch_;
};

}  // namespace data
