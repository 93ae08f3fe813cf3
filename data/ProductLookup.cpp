// The product lookup.
#include "data/ProductLookup.h"

#include "data/Sql.h"
#include "db/Error.h"
#include "db/Transaction.h"

namespace data {
namespace {

// The fields of LookupRow, in the order of the lookup's select list.
const std::array<const char*, 3> kColumns = {"PRO_CODIGO", "PRO_FRACAO", "CLA_CODIGO"};

}  // namespace

ProductLookup::ProductLookup(db::Transaction& tr) : productByBarcode_(tr, sql::productByBarcode.name, sql::productByBarcode.text)
{
}

void ProductLookup::bindColumns()
{
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        index_[i] = productByBarcode_.fieldIndex(kColumns[i]);
        if (index_[i] < 0)
            throw db::Error(productByBarcode_.name() + ": Field '" + kColumns[i] + "' not found");
    }
}

std::optional<LookupRow> ProductLookup::find(const std::string& barcode)
{
    productByBarcode_.close();
    const bool wasPrepared = productByBarcode_.prepared();
    productByBarcode_.setText("BAR_CODIGO", barcode);
    productByBarcode_.open();
    // The columns are found again whenever the statement was prepared anew
    // (the first time, or after the connection was reopened).
    if (!wasPrepared)
        bindColumns();
    if (productByBarcode_.eof())
        return std::nullopt;
    auto f = [&](std::size_t i) -> const db::Field& { return productByBarcode_.field(index_[i]); };
    LookupRow row;
    row.PRO_CODIGO = f(0).asInt();
    row.PRO_FRACAO = f(1).asInt();
    row.CLA_CODIGO = f(2).asText();
    return row;
}

}  // namespace data
