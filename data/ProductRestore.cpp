// The restoring statements.
#include "data/ProductRestore.h"

#include "data/BatchBlock.h"
#include "data/JournalSql.h"
#include "data/PackedFields.h"
#include "firebird/Charset.h"
#include "firebird/Connection.h"
#include "firebird/Transaction.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace data {

namespace {

// What a failure to carry a value names.
constexpr std::string_view kBatch = "restauração";

}  // namespace

struct ProductRestore::Batch {
    explicit Batch(firebird::Transaction& tr)
        : charset(tr.connection().charset()),
          block(tr, std::string(batch::restoreProductsName),
                batch::restoreProductsText(batch::kRestoreProductsMax, firebird::charsetName(charset))),
          branch(block.parameter("FIL_CODIGO")), count(block.parameter("N"))
    {
        for (const batch::RestoreField& f : batch::restoreProductsFields())
            fixed.push_back(block.parameter(f.packed));
        for (const batch::RestoreText& t : batch::restoreProductsTexts)
            texts.push_back(block.parameter(std::string(t.packed)));
    }
    firebird::Charset charset;
    firebird::Statement block;
    firebird::Parameter branch;
    firebird::Parameter count;
    std::vector<firebird::Parameter> fixed;   // in the order of batch::restoreProductsFields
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
    const std::vector<batch::RestoreField>& fields = batch::restoreProductsFields();
    std::vector<std::string> fixed(fields.size());
    std::array<std::string, batch::restoreProductsTexts.size()> texts;
    std::array<int, batch::restoreProductsTexts.size()> bytes{};
    int count = 0;
    const auto send = [&] {
        firebird::Statement& q = batch_->block;
        q.setInt(batch_->branch, branchCode);
        q.setInt(batch_->count, count);
        for (std::size_t kind = 0; kind < fixed.size(); ++kind)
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
        // The fixed-width values, in the order of batch::restoreProductsFields.
        std::size_t kind = 0;
        const auto put = [&](const std::optional<std::string>& value) {
            if (value)
                batch::appendField(fixed[kind], *value, fields[kind].width, kBatch);
            else
                batch::appendNull(fixed[kind], fields[kind].width);
            ++kind;
        };
        const auto text = [](const auto& value, auto format) -> std::optional<std::string> {
            return value ? std::optional<std::string>(format(*value)) : std::nullopt;
        };
        put(std::to_string(p.productCode));
        put(std::to_string(p.row == Restore::Row::PutBack ? 1 : p.row == Restore::Row::Delete ? 2 : 0));
        put(std::to_string(p.putBackMark ? 1 : 0));
        put(text(row.fraction, [](int units) { return std::to_string(units); }));
        put(text(row.changedAt, [](const firebird::Timestamp& at) {
            char text[40];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%04d", at.date.year, at.date.month,
                          at.date.day, at.time.hour, at.time.minute, at.time.second, at.time.fraction);
            return std::string(text);
        }));
        put(text(p.mark.validFrom, [](const firebird::Date& day) { return day.iso(); }));
        for (const auto& money : row.money)
            put(text(money, [](std::int64_t cents) { return firebird::Decimal{cents, -2}.text(); }));
        ++count;
    }
    send();
}

}  // namespace data
