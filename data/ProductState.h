// What a product holds at a branch, as far as the update run writes it:
// its price row there (the seventeen columns besides the key that the price
// write sets) and its supplier mark. Read for a batch of products in one
// exchange, in the pharmacy transaction: the run reads it before writing
// them, so that the run can be taken back; taking it back reads it again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "firebird/Statement.h"
#include "firebird/Types.h"

namespace firebird {
class Transaction;
}

namespace data {

// A branch's price row without its key. Money in hundredths, as the
// NUMERIC(18,2) columns hold it; a null column is empty.
struct StoredPriceRow {
    // In the order of sql::priceRowMoneyColumns.
    enum Money {
        Cost, UnitCost, Sale, UnitSale, ChangePercent, Ipi, Margin, FciaPop, CostBefore, SaleBefore, OldValue,
        Wholesale, AppPrice, AppPromotionPrice, MoneyCount
    };
    std::array<std::optional<std::int64_t>, MoneyCount> money{};
    std::optional<int> fraction;                     // PRO_FRACAO
    std::optional<firebird::Timestamp> changedAt;    // ULTIMA_ALTERACAO
    std::optional<std::string> digest;               // MD5

    bool operator==(const StoredPriceRow&) const = default;
    // The same but for PRO_MARGEM, which the closing statements recompute.
    bool sameButMargin(const StoredPriceRow& other) const;
};

// The supplier mark of PRODUTOS.
struct SupplierMark {
    std::optional<std::string> source;           // PRO_ABASTECIDOPOR
    std::optional<firebird::Date> validFrom;     // PRO_VIGENCIA
    bool operator==(const SupplierMark&) const = default;
};

struct ProductState {
    std::int32_t productCode = 0;
    bool found = false;                      // a PRODUTOS row exists
    std::optional<StoredPriceRow> priceRow;  // empty: no row at the branch
    SupplierMark mark;
    // Only when read with names (for a report): the description and class
    // of PRODUTOS; the barcode only when read with one (Names::WithBarcode).
    std::string description;
    std::string classCode;
    std::string barcode;
};

// `value` in hundredths, rounded as a NUMERIC(18,2) column stores it: half
// away from zero on the first dropped digit.
std::int64_t toHundredths(const firebird::Decimal& value);

// Where a statement returns what a product holds: its price row when the
// column `rowKey` is not null, from the columns named `rowPrefix` and the
// column's name (PRO_FRACAO, ULTIMA_ALTERACAO, MD5, the money columns), and
// its supplier mark from `markPrefix` PRO_ABASTECIDOPOR and PRO_VIGENCIA.
// Found once for a prepared statement, read for each of its rows.
struct StateColumns {
    static StateColumns of(const firebird::Statement& query, const std::string& rowKey, const std::string& rowPrefix,
                           const std::string& markPrefix);
    int rowKey = -1;
    std::array<int, StoredPriceRow::MoneyCount> money{};
    int fraction = -1;
    int changedAt = -1;
    int digest = -1;
    int source = -1;
    int validFrom = -1;
};

// A product found, from the current row of `query`.
ProductState stateFrom(const firebird::Statement& query, const StateColumns& columns);

class ProductStateQuery {
public:
    // With: the description and class too; WithBarcode: one of its barcodes
    // too, which reads CODBARRAS whole per product where CODBARRAS(PRO_CODIGO)
    // has no index (data/BatchBlock.h).
    enum class Names { Without, With, WithBarcode };
    explicit ProductStateQuery(firebird::Transaction& pharmacyTransaction, Names names = Names::Without);
    ~ProductStateQuery();

    // What each of `codes` holds at `branchCode`, in the order of `codes`
    // (a product not found has found false): one exchange for every kMaxBatch.
    std::vector<ProductState> read(const std::vector<std::int32_t>& codes, std::int32_t branchCode);
    static constexpr int kMaxBatch = 512;

private:
    struct Batch;
    void readChunk(const std::int32_t* codes, int count, std::int32_t branchCode,
                   std::unordered_map<std::int32_t, ProductState>& into);

    firebird::Transaction& transaction_;
    Names names_;
    std::unique_ptr<Batch> batch_;
};

}  // namespace data
