// The product lookup by barcode on the pharmacy database and its typed row.
// One statement, prepared once and executed for every price-list row; it
// runs in the pharmacy transaction, so it sees what the run wrote before.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "db/Statement.h"
#include "db/Types.h"

namespace db {
class Transaction;
}

namespace data {

// The first row the lookup returns: the fields the run reads. Where the
// joined tables share a column name, the field is the column of the first
// table in the order CODBARRAS, PRODUTOS_PRECOS, PRODUTOS, CLASSES.
struct LookupRow {
    std::int32_t PRO_CODIGO = 0;   // CODBARRAS's
    int PRO_FRACAO = 0;            // PRODUTOS_PRECOS's
    std::string CLA_CODIGO;        // PRODUTOS's
};

class ProductLookup {
public:
    explicit ProductLookup(db::Transaction& pharmacyTransaction);

    // Closes the lookup, binds the barcode, opens it and reads its first row.
    std::optional<LookupRow> find(const std::string& barcode);
    void close() { productByBarcode_.close(); }

private:
    db::Statement productByBarcode_;
    void bindColumns();
    std::array<int, 3> index_{};
};

}  // namespace data
