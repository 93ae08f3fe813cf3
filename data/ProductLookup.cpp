// The product lookup.
#include "data/ProductLookup.h"

#include "data/BatchBlock.h"
#include "data/PackedFields.h"
#include "firebird/Connection.h"
#include "data/Sql.h"
#include "firebird/Error.h"
#include "firebird/Transaction.h"

#include <algorithm>

namespace data {
namespace {

// The fields of LookupRow, in the order of the lookup's select list.
const std::array<const char*, 4> kColumns = {"PRO_CODIGO", "PRO_FRACAO", "CLA_CODIGO", "PRICE_FIL_CODIGO"};

// The active branch's price row; BRANCH_FIL_CODIGO is null when there is none.
const std::array<const char*, 6> kBranchColumns = {"BRANCH_FIL_CODIGO", "BRANCH_PRO_CUSTO",
                                                   "BRANCH_PRO_CUSTOFRACAO", "BRANCH_PRO_VENDA",
                                                   "BRANCH_PRO_VENDAFRACAO", "BRANCH_PRO_FRACAO"};

// A lookup row from the current row of `query`, whose columns are at
// `index` (kColumns) and `branchIndex` (kBranchColumns), and what the product holds at `held`.
LookupRow readRow(const firebird::Statement& query, const std::array<int, 4>& index, const std::array<int, 6>& branchIndex,
                  const StateColumns& held)
{
    auto f = [&](std::size_t i) -> const firebird::Field& { return query.field(index[i]); };
    LookupRow row;
    row.productCode = f(0).asInt();
    row.unitsPerPack = f(1).asInt();
    row.classCode = f(2).asText();
    row.priceRowBranch = f(3).asInt();
    auto b = [&](std::size_t i) -> const firebird::Field& { return query.field(branchIndex[i]); };
    if (!b(0).isNull())
        row.branchRow = BranchPriceRow{b(1).asDecimal(), b(2).asDecimal(), b(3).asDecimal(), b(4).asDecimal(),
                                       b(5).asInt()};
    row.held = stateFrom(query, held);
    row.held.productCode = row.productCode;
    return row;
}

}  // namespace

struct ProductLookup::Batch {
    explicit Batch(firebird::Transaction& tr)
        : query(tr, std::string(batch::productsByBarcodesName),
                batch::productsByBarcodesText(firebird::charsetName(tr.connection().charset()))),
          branch(query.parameter("FIL_CODIGO")), count(query.parameter("N")), barcodes(query.parameter("BARCODES"))
    {
    }
    firebird::Statement query;
    firebird::Parameter branch;
    firebird::Parameter count;
    firebird::Parameter barcodes;
    bool columnsFound = false;
    int rowIndex = -1;
    int unfoundReason = -1;
    std::array<int, 4> index{};
    std::array<int, 6> branchIndex{};
    StateColumns held;
};

ProductLookup::ProductLookup(firebird::Transaction& tr) : transaction_(tr) {}

ProductLookup::~ProductLookup() = default;

void ProductLookup::close()
{
    if (batch_)
        batch_->query.close();
}

std::optional<LookupRow> ProductLookup::find(const std::string& barcode, std::int32_t branchCode)
{
    return findEach({barcode}, branchCode).front();
}

std::vector<std::optional<LookupRow>> ProductLookup::findEach(const std::vector<std::string>& barcodes,
                                                              std::int32_t branchCode, std::vector<Unfound>* unfound)
{
    std::vector<std::optional<LookupRow>> found(barcodes.size());
    if (unfound)
        unfound->assign(barcodes.size(), Unfound::NoProduct);
    if (!batch_)
        batch_ = std::make_unique<Batch>(transaction_);
    batch::packTexts(barcodes.data(), barcodes.size(), transaction_.connection().charset(), kMaxBatch, "busca",
                     [&](std::size_t first, int count, const std::string& packed) {
                         findChunk(packed, count, branchCode, found.data() + first,
                                   unfound ? unfound->data() + first : nullptr);
                     });
    return found;
}

void ProductLookup::findChunk(const std::string& packed, int count, std::int32_t branchCode,
                              std::optional<LookupRow>* found, Unfound* unfound)
{
    Batch& batch = *batch_;
    firebird::Statement& query = batch.query;
    query.close();
    const bool wasPrepared = query.prepared();
    query.setInt(batch.branch, branchCode);
    query.setInt(batch.count, count);
    query.setText(batch.barcodes, packed);
    query.open();
    // The columns are found again whenever the block was prepared anew
    // (the first time, or after the connection was reopened).
    if (!wasPrepared || !batch.columnsFound) {
        batch.rowIndex = query.requiredFieldIndex("ROW_INDEX");
        batch.unfoundReason = query.requiredFieldIndex("UNFOUND_REASON");
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            batch.index[i] = query.requiredFieldIndex(kColumns[i]);
        for (std::size_t i = 0; i < kBranchColumns.size(); ++i)
            batch.branchIndex[i] = query.requiredFieldIndex(kBranchColumns[i]);
        batch.held = StateColumns::of(query, "BRANCH_FIL_CODIGO", "BRANCH_", "HELD_");
        batch.columnsFound = true;
    }
    for (; !query.eof(); query.next()) {
        const int k = query.field(batch.rowIndex).asInt();
        if (k < 0 || k >= count)
            throw firebird::Error(query.name() + ": row index " + std::to_string(k) + " out of range");
        if (const firebird::Field& reason = query.field(batch.unfoundReason); !reason.isNull()) {
            if (unfound)
                unfound[k] = unfoundOfReason(reason.asInt());
            continue;
        }
        found[k] = readRow(query, batch.index, batch.branchIndex, batch.held);
    }
    query.close();
}

}  // namespace data
