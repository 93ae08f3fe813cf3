// Reading what products hold now, a batch in one exchange.
#include "data/ProductState.h"

#include "data/BatchBlock.h"
#include "data/JournalSql.h"
#include "data/PackedFields.h"

#include <algorithm>

namespace data {

bool StoredPriceRow::sameButMargin(const StoredPriceRow& other) const
{
    StoredPriceRow a = *this;
    StoredPriceRow b = other;
    a.money[Margin].reset();
    b.money[Margin].reset();
    return a == b;
}

std::int64_t toHundredths(const firebird::Decimal& value)
{
    std::int64_t v = value.value;
    int scale = value.scale;
    for (; scale > -2; --scale)
        v *= 10;
    if (scale == -2)
        return v;
    // Only the first dropped digit decides.
    std::int64_t divisor = 1;
    for (; scale < -3; ++scale)
        divisor *= 10;
    v /= divisor;
    const std::int64_t dropped = v % 10;
    v /= 10;
    if (dropped >= 5)
        ++v;
    else if (dropped <= -5)
        --v;
    return v;
}

StateColumns StateColumns::of(const firebird::Statement& q, const std::string& rowKey, const std::string& rowPrefix,
                              const std::string& markPrefix)
{
    StateColumns c;
    c.rowKey = q.requiredFieldIndex(rowKey);
    for (std::size_t m = 0; m < sql::priceRowMoneyColumns.size(); ++m)
        c.money[m] = q.requiredFieldIndex(rowPrefix + std::string(sql::priceRowMoneyColumns[m]));
    c.fraction = q.requiredFieldIndex(rowPrefix + "PRO_FRACAO");
    c.changedAt = q.requiredFieldIndex(rowPrefix + "ULTIMA_ALTERACAO");
    c.digest = q.requiredFieldIndex(rowPrefix + "MD5");
    c.source = q.requiredFieldIndex(markPrefix + "PRO_ABASTECIDOPOR");
    c.validFrom = q.requiredFieldIndex(markPrefix + "PRO_VIGENCIA");
    return c;
}

ProductState stateFrom(const firebird::Statement& q, const StateColumns& c)
{
    ProductState s;
    s.found = true;
    if (const firebird::Field& f = q.field(c.source); !f.isNull())
        s.mark.source = f.asText();
    if (const firebird::Field& f = q.field(c.validFrom); !f.isNull())
        s.mark.validFrom = f.asDate();
    if (q.field(c.rowKey).isNull())
        return s;
    StoredPriceRow row;
    for (std::size_t m = 0; m < c.money.size(); ++m)
        if (const firebird::Field& f = q.field(c.money[m]); !f.isNull())
            row.money[m] = toHundredths(f.asDecimal());
    if (const firebird::Field& f = q.field(c.fraction); !f.isNull())
        row.fraction = f.asInt();
    if (const firebird::Field& f = q.field(c.changedAt); !f.isNull())
        row.changedAt = f.asTimestamp();
    if (const firebird::Field& f = q.field(c.digest); !f.isNull())
        row.digest = f.asText();
    s.priceRow = row;
    return s;
}

struct ProductStateQuery::Batch {
    Batch(firebird::Transaction& tr, batch::StateNames names)
        : query(tr, std::string(batch::productStatesName), batch::productStatesText(kMaxBatch, names)),
          branch(query.parameter("FIL_CODIGO")), count(query.parameter("N")), codes(query.parameter("CODES"))
    {
    }
    firebird::Statement query;
    firebird::Parameter branch;
    firebird::Parameter count;
    firebird::Parameter codes;
};

ProductStateQuery::ProductStateQuery(firebird::Transaction& tr, Names names) : transaction_(tr), names_(names) {}

ProductStateQuery::~ProductStateQuery() = default;

std::vector<ProductState> ProductStateQuery::read(const std::vector<std::int32_t>& codes, std::int32_t branchCode)
{
    std::unordered_map<std::int32_t, ProductState> found;
    found.reserve(codes.size());
    for (std::size_t first = 0; first < codes.size(); first += kMaxBatch) {
        const int count = static_cast<int>(std::min<std::size_t>(kMaxBatch, codes.size() - first));
        readChunk(codes.data() + first, count, branchCode, found);
    }
    std::vector<ProductState> states;
    states.reserve(codes.size());
    // Each state read is moved to its code's first place; a code given
    // again gets a copy of it.
    std::unordered_map<std::int32_t, std::size_t> firstAt;
    firstAt.reserve(codes.size());
    for (std::int32_t code : codes) {
        const auto [first, added] = firstAt.emplace(code, states.size());
        if (!added) {
            states.push_back(states[first->second]);
            continue;
        }
        const auto it = found.find(code);
        if (it != found.end()) {
            states.push_back(std::move(it->second));
        } else {
            ProductState missing;
            missing.productCode = code;
            states.push_back(std::move(missing));
        }
    }
    return states;
}

void ProductStateQuery::readChunk(const std::int32_t* codes, int count, std::int32_t branchCode,
                                  std::unordered_map<std::int32_t, ProductState>& into)
{
    if (!batch_)
        batch_ = std::make_unique<Batch>(transaction_, names_ == Names::Without ? batch::StateNames::None
                                                       : names_ == Names::With  ? batch::StateNames::Product
                                                                                : batch::StateNames::Barcode);
    std::string packed;
    packed.reserve(static_cast<std::size_t>(batch::kStateCodeWidth * count));
    for (int k = 0; k < count; ++k)
        batch::appendInteger(packed, codes[k], batch::kStateCodeWidth, "leitura");
    firebird::Statement& q = batch_->query;
    q.close();
    q.setInt(batch_->branch, branchCode);
    q.setInt(batch_->count, count);
    q.setText(batch_->codes, packed);
    q.open();
    const StateColumns columns = StateColumns::of(q, "ROW_FIL_CODIGO", "", "");
    const int code = q.requiredFieldIndex("PRO_CODIGO");
    const int description = names_ != Names::Without ? q.requiredFieldIndex("PRO_DESCRICAO") : -1;
    const int classCode = names_ != Names::Without ? q.requiredFieldIndex("CLA_CODIGO") : -1;
    const int barcode = names_ == Names::WithBarcode ? q.requiredFieldIndex("BAR_CODIGO") : -1;
    for (; !q.eof(); q.next()) {
        ProductState s = stateFrom(q, columns);
        s.productCode = q.field(code).asInt();
        if (description >= 0) {
            s.description = q.field(description).asText();
            s.classCode = q.field(classCode).asText();
        }
        if (barcode >= 0)
            s.barcode = q.field(barcode).asText();
        into[s.productCode] = std::move(s);
    }
    q.close();
}

}  // namespace data
