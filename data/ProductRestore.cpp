// The restoring statements.
#include "data/ProductRestore.h"

#include "data/BatchBlock.h"
#include "data/JournalSql.h"
#include "data/PackedFields.h"
#include "firebird/Charset.h"
#include "firebird/Connection.h"
#include "firebird/Transaction.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace data {

namespace {

// What a failure to carry a value names.
constexpr std::string_view kBatch = "restauração";

constexpr std::size_t kFixedCount = batch::restoreProductsColumns.size() + 1 + sql::priceRowMoneyColumns.size();

// The fixed-width kinds in the order the block's text names them: the
// columns of restoreProductsColumns, the mark's date, the money columns.
int fixedWidth(std::size_t kind)
{
    if (kind < batch::restoreProductsColumns.size())
        return batch::restoreProductsColumns[kind].width;
    if (kind == batch::restoreProductsColumns.size())
        return batch::restoreValidFrom.width;
    return batch::kRestoreMoneyWidth;
}

std::string fixedPacked(std::size_t kind)
{
    if (kind < batch::restoreProductsColumns.size())
        return std::string(batch::restoreProductsColumns[kind].packed);
    if (kind == batch::restoreProductsColumns.size())
        return std::string(batch::restoreValidFrom.packed);
    return batch::restoreMoneyPacked(sql::priceRowMoneyColumns[kind - batch::restoreProductsColumns.size() - 1]);
}

}  // namespace

struct ProductRestore::Batch {
    explicit Batch(firebird::Transaction& tr)
        : charset(tr.connection().charset()),
          block(tr, std::string(batch::restoreProductsName),
                batch::restoreProductsText(batch::kRestoreProductsMax, firebird::charsetName(charset))),
          branch(block.parameter("FIL_CODIGO")), count(block.parameter("N"))
    {
        for (std::size_t kind = 0; kind < kFixedCount; ++kind)
            fixed.push_back(block.parameter(fixedPacked(kind)));
        for (const batch::RestoreText& t : batch::restoreProductsTexts)
            texts.push_back(block.parameter(std::string(t.packed)));
    }
    firebird::Charset charset;
    firebird::Statement block;
    firebird::Parameter branch;
    firebird::Parameter count;
    std::vector<firebird::Parameter> fixed;   // in the order of fixedPacked
    std::vector<firebird::Parameter> texts;   // in the order of batch::restoreProductsTexts
};

ProductRestore::~ProductRestore() = default;

ProductRestore::ProductRestore(firebird::Transaction& tr) : transaction_(tr) {}

void ProductRestore::restore(std::int32_t branchCode, const std::vector<Restore>& products)
{
    if (products.empty())
        return;
    if (!batch_)
        batch_ = std::make_unique<Batch>(transaction_);
    const std::size_t capacity = batch::kRestoreProductsMax;
    std::array<std::string, kFixedCount> fixed;
    std::array<std::string, batch::restoreProductsTexts.size()> texts;
    std::array<int, batch::restoreProductsTexts.size()> bytes{};
    int count = 0;
    const auto send = [&] {
        firebird::Statement& q = batch_->block;
        q.setInt(batch_->branch, branchCode);
        q.setInt(batch_->count, count);
        for (std::size_t kind = 0; kind < kFixedCount; ++kind)
            q.setText(batch_->fixed[kind], fixed[kind]);
        for (std::size_t t = 0; t < texts.size(); ++t)
            q.setText(batch_->texts[t], texts[t]);
        q.execute();
        for (std::string& f : fixed)
            f.clear();
        for (std::string& t : texts)
            t.clear();
        bytes.fill(0);
        count = 0;
    };
    for (const Restore& p : products) {
        const StoredPriceRow& row = p.priceRow;
        // The texts first: a product whose texts do not fit beside the
        // batch's goes with the next.
        const std::array<const std::optional<std::string>*, 2> values{&row.digest, &p.mark.source};
        std::array<std::optional<batch::LinkText>, 2> linked;
        bool fits = static_cast<std::size_t>(count) < capacity;
        for (std::size_t t = 0; t < values.size(); ++t) {
            if (*values[t])
                linked[t] = batch::onLink(**values[t], batch_->charset, kBatch);
            fits = fits && bytes[t] + batch::packedBytes(linked[t]) <= batch::kPackedTextBytes;
        }
        if (!fits)
            send();
        for (std::size_t t = 0; t < values.size(); ++t) {
            batch::appendText(texts[t], linked[t], kBatch);
            bytes[t] += batch::packedBytes(linked[t]);
        }
        std::size_t kind = 0;
        batch::appendInteger(fixed[kind], p.productCode, fixedWidth(kind), kBatch);
        ++kind;
        batch::appendInteger(fixed[kind], p.row == Restore::Row::PutBack ? 1 : p.row == Restore::Row::Delete ? 2 : 0,
                             fixedWidth(kind), kBatch);
        ++kind;
        batch::appendInteger(fixed[kind], p.putBackMark ? 1 : 0, fixedWidth(kind), kBatch);
        ++kind;
        if (row.fraction)
            batch::appendInteger(fixed[kind], *row.fraction, fixedWidth(kind), kBatch);
        else
            batch::appendNull(fixed[kind], fixedWidth(kind));
        ++kind;
        if (row.changedAt) {
            const firebird::Timestamp& at = *row.changedAt;
            char text[40];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%04d", at.date.year, at.date.month,
                          at.date.day, at.time.hour, at.time.minute, at.time.second, at.time.fraction);
            batch::appendField(fixed[kind], text, fixedWidth(kind), kBatch);
        } else {
            batch::appendNull(fixed[kind], fixedWidth(kind));
        }
        ++kind;
        if (p.mark.validFrom)
            batch::appendField(fixed[kind], p.mark.validFrom->iso(), fixedWidth(kind), kBatch);
        else
            batch::appendNull(fixed[kind], fixedWidth(kind));
        ++kind;
        for (const auto& money : row.money) {
            if (money)
                batch::appendField(fixed[kind], firebird::Decimal{*money, -2}.text(), fixedWidth(kind), kBatch);
            else
                batch::appendNull(fixed[kind], fixedWidth(kind));
            ++kind;
        }
        ++count;
    }
    send();
}

}  // namespace data
