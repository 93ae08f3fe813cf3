// The restoring statements.
#include "data/ProductRestore.h"

#include "data/BatchSlots.h"
#include "data/JournalSql.h"

#include <algorithm>

namespace data {

struct ProductRestore::Batch {
    Batch(firebird::Transaction& tr, int capacity)
        : block(tr, std::string(batch::restoreProductsName), batch::restoreProductsText(capacity)),
          branch(block.parameter("FIL_CODIGO")), products(block, batch::restoreProductsSlots(), capacity)
    {
    }
    firebird::Statement block;
    firebird::Parameter branch;
    // In the order of batch::restoreProductsSlots: code, row action, mark
    // action, units, time of change, digest, mark source, mark date, then
    // the money columns.
    BatchSlots products;
};

ProductRestore::~ProductRestore() = default;

ProductRestore::ProductRestore(firebird::Transaction& tr) : transaction_(tr) {}

void ProductRestore::restore(std::int32_t branchCode, const std::vector<Restore>& products)
{
    for (std::size_t first = 0; first < products.size(); first += batch::kRestoreProductsMax) {
        const int count =
            static_cast<int>(std::min<std::size_t>(batch::kRestoreProductsMax, products.size() - first));
        restoreChunk(branchCode, products.data() + first, count);
    }
}

void ProductRestore::restoreChunk(std::int32_t branchCode, const Restore* products, int count)
{
    Batch& batch = batchFor(batches_, transaction_, count);
    firebird::Statement& q = batch.block;
    q.setInt(batch.branch, branchCode);
    batch.products.bind(q, count, [&](int k, const BatchSlots::Row& s) {
        const Restore& p = products[k];
        q.setInt(s[0], p.productCode);
        q.setInt(s[1], p.row == Restore::Row::PutBack ? 1 : p.row == Restore::Row::Delete ? 2 : 0);
        q.setInt(s[2], p.putBackMark ? 1 : 0);
        const StoredPriceRow& row = p.priceRow;
        const auto put = [&](firebird::Parameter at, const auto& value, auto set) {
            if (value)
                set(at, *value);
            else
                q.setNull(at);
        };
        put(s[3], row.fraction, [&](firebird::Parameter at, int v) { q.setInt(at, v); });
        put(s[4], row.changedAt, [&](firebird::Parameter at, const firebird::Timestamp& v) { q.setTimestamp(at, v); });
        put(s[5], row.digest, [&](firebird::Parameter at, const std::string& v) { q.setText(at, v); });
        put(s[6], p.mark.source, [&](firebird::Parameter at, const std::string& v) { q.setText(at, v); });
        put(s[7], p.mark.validFrom, [&](firebird::Parameter at, const firebird::Date& v) { q.setDate(at, v); });
        for (std::size_t c = 0; c < sql::priceRowMoneyColumns.size(); ++c)
            put(s[8 + c], row.money[c],
                [&](firebird::Parameter at, std::int64_t v) { q.setDecimal(at, firebird::Decimal{v, -2}); });
    });
    q.execute();
}

}  // namespace data
