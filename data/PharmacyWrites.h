// The statements the update run writes to the pharmacy database: per
// product the price write and the supplier mark, prepared once and executed
// with new values for every product, or for a batch of products in one
// statement; after the walk the three closing statements. Nothing here
// commits: the caller decides when.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "firebird/Statement.h"
#include "firebird/Types.h"

namespace firebird {
class Transaction;
}

namespace data {

// One branch's PRODUTOS_PRECOS row as the run writes it. Amounts leave the
// program as exact decimals with four places.
struct PriceRow {
    std::int32_t branchCode = 0;       // FIL_CODIGO
    std::int32_t productCode = 0;      // PRO_CODIGO
    firebird::Decimal packCost;              // PRO_CUSTO
    firebird::Decimal fractionCost;          // PRO_CUSTOFRACAO
    firebird::Decimal packSale;              // PRO_VENDA
    firebird::Decimal fractionSale;          // PRO_VENDAFRACAO
    int fraction = 0;                  // PRO_FRACAO
    double margin = 0.0;               // PRO_MARGEM
    firebird::Timestamp changedAt;           // ULTIMA_ALTERACAO
    std::string digest;                // MD5
};

// One product of a batch write: its price row at the branch (the branch,
// the time of the write and the digest are the batch's) and the validity
// date of its supplier mark.
struct ProductWrite {
    std::int32_t productCode = 0;      // PRO_CODIGO
    firebird::Decimal packCost;              // PRO_CUSTO
    firebird::Decimal fractionCost;          // PRO_CUSTOFRACAO
    firebird::Decimal packSale;              // PRO_VENDA
    firebird::Decimal fractionSale;          // PRO_VENDAFRACAO
    int fraction = 0;                  // PRO_FRACAO
    double margin = 0.0;               // PRO_MARGEM
    firebird::Date validFrom;                // PRO_VIGENCIA
};

class PharmacyWrites {
public:
    explicit PharmacyWrites(firebird::Transaction& pharmacyTransaction);
    ~PharmacyWrites();

    void writePrice(const PriceRow& row);
    // `validFrom` is the price-list row's validity date.
    void markSupplier(std::int32_t productCode, const firebird::Date& validFrom);

    // Per product, in order, the price write and the supplier mark, as
    // writePrice and markSupplier do them; one statement for every
    // kMaxBatch products, which stores all of them or, when one fails, none.
    // The products' values travel packed (data/BatchBlock.h), some 72 KB
    // for 512 products: a batch of the walk (512 rows at most) is written
    // in one statement.
    // A value the packing cannot carry exactly (a margin that is not a
    // finite number, a date beyond year 9999) fails the statement before it
    // is sent, and the caller writes its products one by one.
    void writeProducts(const std::vector<ProductWrite>& products, std::int32_t branchCode,
                       const firebird::Timestamp& changedAt, const std::string& digest);
    static constexpr int kMaxBatch = 512;

    void recomputeMargins();
    void recomputePromotionDiscounts(std::int32_t branchCode);
    void recomputeQuantityDiscounts(std::int32_t branchCode);

private:
    // The batch write: its statement and its parameters, found once.
    struct Batch;
    void writeChunk(const ProductWrite* products, int count, std::int32_t branchCode, const firebird::Timestamp& changedAt,
                    const std::string& digest);

    firebird::Transaction& transaction_;
    std::unique_ptr<Batch> batch_;
    firebird::Statement writePrice_;
    firebird::Statement markSupplier_;
    firebird::Statement recomputeMargins_;
    firebird::Statement recomputePromotionDiscounts_;
    firebird::Statement recomputeQuantityDiscounts_;
};

}  // namespace data
