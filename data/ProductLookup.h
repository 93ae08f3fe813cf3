// The product lookup by barcode on the pharmacy database and its typed row:
// one barcode at a time, or every barcode of a batch in one exchange with
// the same answer per barcode. Prepared once and executed again and again;
// it runs in the pharmacy transaction, so it sees what the run wrote before.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/ProductState.h"
#include "data/UnfoundBarcodes.h"
#include "firebird/Statement.h"
#include "firebird/Types.h"

namespace firebird {
class Transaction;
}

namespace data {

// The active branch's price row of a product, read with the lookup (the
// BRANCH_* columns): what the branch sells it for before the run writes it.
struct BranchPriceRow {
    firebird::Decimal packCost;    // PRO_CUSTO
    firebird::Decimal unitCost;    // PRO_CUSTOFRACAO
    firebird::Decimal packSale;    // PRO_VENDA
    firebird::Decimal unitSale;    // PRO_VENDAFRACAO
    int unitsPerPack = 0;    // PRO_FRACAO
};

// The first row the lookup returns: the fields the run reads. Where the
// joined tables share a column name, the field is the column of the first
// table in the order CODBARRAS, PRODUTOS_PRECOS, PRODUTOS, CLASSES.
struct LookupRow {
    std::int32_t productCode = 0;  // PRO_CODIGO, CODBARRAS's
    int unitsPerPack = 0;          // PRO_FRACAO, PRODUTOS_PRECOS's (of priceRowBranch): the units the pharmacy sells a pack in
    std::string classCode;         // CLA_CODIGO, PRODUTOS's
    // The branch of the price row unitsPerPack was read from: the active
    // branch when the product has a price row there, else the lowest branch
    // code that prices it.
    std::int32_t priceRowBranch = 0;
    // Empty when the product has no price row at the active branch yet.
    // Nothing the run writes depends on it; the run's report shows it.
    std::optional<BranchPriceRow> branchRow;
    // What the product holds where the run writes (its price row at the
    // active branch, every column, and its supplier mark) as the lookup
    // read it: the undo journal's "before" of the batch's write.
    ProductState held;
};

class ProductLookup {
public:
    explicit ProductLookup(firebird::Transaction& pharmacyTransaction);
    ~ProductLookup();

    // The product of `barcode` that the run would price at `branchCode`
    // (data/BatchBlock.h, productLookupSteps), as one batch of one barcode.
    std::optional<LookupRow> find(const std::string& barcode, std::int32_t branchCode);
    void close();

    // What find() gives for each barcode, in the same order, at most
    // kMaxBatch barcodes in one exchange with the server (fewer when their
    // packed texts would not fit one parameter). With `unfound`,
    // also why each barcode found nothing (what UnfoundBarcodes::why says;
    // NoProduct for one that was found), from the same exchange.
    std::vector<std::optional<LookupRow>> findEach(const std::vector<std::string>& barcodes,
                                                   std::int32_t branchCode, std::vector<Unfound>* unfound = nullptr);
    static constexpr int kMaxBatch = 512;

private:
    // The batched lookup: its statement, its parameters and its columns,
    // found once.
    struct Batch;
    // `count` barcodes packed (data/PackedFields.h).
    void findChunk(const std::string& packed, int count, std::int32_t branchCode, std::optional<LookupRow>* found,
                   Unfound* unfound);

    firebird::Transaction& transaction_;
    std::unique_ptr<Batch> batch_;
};

}  // namespace data
