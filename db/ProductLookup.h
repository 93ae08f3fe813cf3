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

// The first row the lookup returns. Where the joined tables share a column
// name, the first table's column counts: CODBARRAS, PRODUTOS_PRECOS,
// PRODUTOS, CLASSES.
struct LookupRow {
    std::string BAR_CODIGO;
    std::int32_t PRO_CODIGO = 0;
    Timestamp ULTIMA_ALTERACAO;
    Decimal PRO_CUSTO;
    Decimal PRO_CUSTOFRACAO;
    Decimal PRO_VENDA;
    Decimal PRO_VENDAFRACAO;
    int PRO_FRACAO = 0;
    Decimal PRO_PORCALTERACAO;
    Decimal PRO_MARGEM;
    Decimal PRO_PRECO_FCIAPOP;
    std::string CLA_CODIGO;
};

class ProductLookup {
public:
    explicit ProductLookup(Transaction& pharmacyTransaction);

    // Closes the lookup, binds the barcode, opens it and reads its first row.
    std::optional<LookupRow> find(const std::string& barcode);
    void close() { Qry_precos.close(); }

    Statement Qry_precos;

private:
    void bindColumns();
    std::array<int, 12> index_{};
};

}  // namespace db
