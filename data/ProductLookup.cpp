// The product lookup.
#include "data/ProductLookup.h"

#include "data/Sql.h"
#include "db/Transaction.h"

namespace data {
namespace {

// The fields of LookupRow, in the order of the lookup's select list.
const std::array<const char*, 4> kColumns = {"PRO_CODIGO", "PRO_FRACAO", "CLA_CODIGO", "PRICE_FIL_CODIGO"};

// The active branch's price row; BRANCH_FIL_CODIGO is null when there is none.
const std::array<const char*, 6> kBranchColumns = {"BRANCH_FIL_CODIGO", "BRANCH_PRO_CUSTO",
                                                   "BRANCH_PRO_CUSTOFRACAO", "BRANCH_PRO_VENDA",
                                                   "BRANCH_PRO_VENDAFRACAO", "BRANCH_PRO_FRACAO"};

}  // namespace

ProductLookup::ProductLookup(db::Transaction& tr) : productByBarcode_(tr, sql::productByBarcode.name, sql::productByBarcode.text)
{
}

void ProductLookup::bindColumns()
{
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        index_[i] = productByBarcode_.requiredFieldIndex(kColumns[i]);
    for (std::size_t i = 0; i < kBranchColumns.size(); ++i)
        branchIndex_[i] = productByBarcode_.requiredFieldIndex(kBranchColumns[i]);
}

std::optional<LookupRow> ProductLookup::find(const std::string& barcode, std::int32_t branchCode)
{
    productByBarcode_.close();
    const bool wasPrepared = productByBarcode_.prepared();
    productByBarcode_.setText("BAR_CODIGO", barcode);
    productByBarcode_.setInt("FIL_CODIGO", branchCode);
    productByBarcode_.open();
    // The columns are found again whenever the statement was prepared anew
    // (the first time, or after the connection was reopened).
    if (!wasPrepared)
        bindColumns();
    if (productByBarcode_.eof())
        return std::nullopt;
    auto f = [&](std::size_t i) -> const db::Field& { return productByBarcode_.field(index_[i]); };
    LookupRow row;
    row.productCode = f(0).asInt();
    row.unitsPerPack = f(1).asInt();
    row.classCode = f(2).asText();
    row.priceRowBranch = f(3).asInt();
    auto b = [&](std::size_t i) -> const db::Field& { return productByBarcode_.field(branchIndex_[i]); };
    if (!b(0).isNull())
        row.branchRow = BranchPriceRow{b(1).asDecimal(), b(2).asDecimal(), b(3).asDecimal(), b(4).asDecimal(),
                                       b(5).asInt()};
    return row;
}

}  // namespace data
