// The product lookup by barcode on the pharmacy database and its typed row.
// One statement, prepared once and executed for every price-list row; it
// runs in the pharmacy transaction, so it sees what the run wrote before.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "db/Statement.h"
#include "db/Types.h"

namespace db {
class Transaction;
}

namespace data {

// The active branch's price row of a product, read with the lookup (the
// BRANCH_* columns): what the branch sells it for before the run writes it.
struct BranchPriceRow {
    db::Decimal packCost;    // PRO_CUSTO
    db::Decimal unitCost;    // PRO_CUSTOFRACAO
    db::Decimal packSale;    // PRO_VENDA
    db::Decimal unitSale;    // PRO_VENDAFRACAO
    int unitsPerPack = 0;    // PRO_FRACAO
};

// The first row the lookup returns: the fields the run reads. Where the
// joined tables share a column name, the field is the column of the first
// table in the order CODBARRAS, PRODUTOS_PRECOS, PRODUTOS, CLASSES.
struct LookupRow {
    std::int32_t productCode = 0;  // PRO_CODIGO, CODBARRAS's
    int unitsPerPack = 0;          // PRO_FRACAO, PRODUTOS_PRECOS's: the units the pharmacy sells a pack in
    std::string classCode;         // CLA_CODIGO, PRODUTOS's
    // The branch of the price row unitsPerPack was read from: any branch's.
    std::int32_t priceRowBranch = 0;
    // Empty when the product has no price row at the active branch yet.
    // Nothing the run writes depends on it; the run's report shows it.
    std::optional<BranchPriceRow> branchRow;
};

class ProductLookup {
public:
    explicit ProductLookup(db::Transaction& pharmacyTransaction);

    // Closes the lookup, binds the barcode and the active branch's code,
    // opens it and reads its first row.
    std::optional<LookupRow> find(const std::string& barcode, std::int32_t branchCode);
    void close() { productByBarcode_.close(); }

private:
    db::Statement productByBarcode_;
    void bindColumns();
    std::array<int, 4> index_{};
    std::array<int, 6> branchIndex_{};
};

}  // namespace data
