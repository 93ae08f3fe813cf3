// The statements the update run writes to the pharmacy database: per
// product the price write and the supplier mark, prepared once and executed
// with new values for every product; after the walk the three closing
// statements. Nothing here commits: the caller decides when.
#pragma once

#include <cstdint>
#include <string>

#include "db/Statement.h"
#include "db/Types.h"

namespace db {
class Transaction;
}

namespace data {

// One branch's PRODUTOS_PRECOS row as the run writes it. Amounts leave the
// program as exact decimals with four places.
struct PriceRow {
    std::int32_t branchCode = 0;       // FIL_CODIGO
    std::int32_t productCode = 0;      // PRO_CODIGO
    db::Decimal packCost;              // PRO_CUSTO
    db::Decimal fractionCost;          // PRO_CUSTOFRACAO
    db::Decimal packSale;              // PRO_VENDA
    db::Decimal fractionSale;          // PRO_VENDAFRACAO
    int fraction = 0;                  // PRO_FRACAO
    double margin = 0.0;               // PRO_MARGEM
    db::Timestamp changedAt;           // ULTIMA_ALTERACAO
    std::string digest;                // MD5
};

class PharmacyWrites {
public:
    explicit PharmacyWrites(db::Transaction& pharmacyTransaction);

    void writePrice(const PriceRow& row);
    // `validFrom` is the price-list row's validity date.
    void markSupplier(std::int32_t productCode, const db::Date& validFrom);

    void recomputeMargins();
    void recomputePromotionDiscounts(std::int32_t branchCode);
    void recomputeQuantityDiscounts(std::int32_t branchCode);

private:
    db::Statement writePrice_;
    db::Statement markSupplier_;
    db::Statement recomputeMargins_;
    db::Statement recomputePromotionDiscounts_;
    db::Statement recomputeQuantityDiscounts_;
};

}  // namespace data
