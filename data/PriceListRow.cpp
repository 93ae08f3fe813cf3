// The price-list record.
#include "data/PriceListRow.h"

#include <algorithm>

#include "db/Error.h"
#include "db/SqlText.h"
#include "db/Statement.h"

namespace data {

const std::array<const char*, 20>& PriceListRow::rateColumnNames()
{
    static const std::array<const char*, 20> names = {
        "CUSTO12",  "CUSTO17",  "CUSTO18",  "CUSTO19",  "CUSTO20",  "CUSTO21",  "CUSTO22",
        "VENDA12",  "VENDA17",  "VENDA18",  "VENDA19",  "VENDA20",  "VENDA21",  "VENDA22",
        "CUSTO175", "CUSTO195", "CUSTO205", "VENDA175", "VENDA195", "VENDA205"};
    return names;
}

std::optional<std::size_t> rateColumnIndex(const std::string& column)
{
    const std::string key = db::upperAscii(column);
    const auto& names = PriceListRow::rateColumnNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (key == names[i])
            return i;
    return std::nullopt;
}

std::optional<db::Decimal> PriceListRow::rate(const std::string& column) const
{
    const auto i = rateColumnIndex(column);
    if (!i)
        return std::nullopt;
    if (!ratesRead[*i])
        throw db::Error("the price-list walk did not read the rate column '" + db::upperAscii(column) + "'");
    return rates[*i];
}

double PriceListRow::rateAsDouble(const std::string& column) const
{
    const auto value = rate(column);
    if (!value)
        throw db::Error("'" + column + "' is not a rate column of the price list");
    return value->toDouble();
}

std::optional<double> PriceListRow::rateIfSet(const std::string& column) const
{
    const double value = rateAsDouble(column);
    if (ratesNull[*rateColumnIndex(column)])
        return std::nullopt;
    return value;
}

PriceListBinding::PriceListBinding(std::vector<std::string> rateColumns, bool descriptionAsUtf8Bytes)
    : descriptionAsUtf8Bytes_(descriptionAsUtf8Bytes)
{
    for (const std::string& column : rateColumns) {
        const auto slot = rateColumnIndex(column);
        if (!slot)
            throw db::Error("'" + column + "' is not a rate column of the price list");
        if (std::find(rateSlots_.begin(), rateSlots_.end(), *slot) == rateSlots_.end())
            rateSlots_.push_back(*slot);
    }
    rateIndex_.resize(rateSlots_.size());
}

std::vector<std::string> PriceListBinding::rateColumns() const
{
    std::vector<std::string> names;
    for (std::size_t slot : rateSlots_)
        names.emplace_back(PriceListRow::rateColumnNames()[slot]);
    return names;
}

void PriceListBinding::bind(const db::Statement& query)
{
    index_ = {query.requiredFieldIndex("CODBAR"), query.requiredFieldIndex("QTD_FRAC"),
              query.requiredFieldIndex("DATA_VIG"), query.requiredFieldIndex("DESCRICAO")};
    for (std::size_t i = 0; i < rateSlots_.size(); ++i)
        rateIndex_[i] = query.requiredFieldIndex(PriceListRow::rateColumnNames()[rateSlots_[i]]);
}

void PriceListBinding::read(const db::Statement& q, PriceListRow& r) const
{
    r.CODBAR = q.field(index_[0]).asText();
    r.QTD_FRAC = q.field(index_[1]).asInt();
    r.DATA_VIG_null = q.field(index_[2]).isNull();
    r.DATA_VIG = q.field(index_[2]).asDate();
    const db::Field& description = q.field(index_[3]);
    r.DESCRICAO = descriptionAsUtf8Bytes_ ? description.asBytes() : description.asText();
    for (std::size_t i = 0; i < rateSlots_.size(); ++i) {
        const db::Field& rate = q.field(rateIndex_[i]);
        r.rates[rateSlots_[i]] = rate.asDecimal();
        r.ratesNull[rateSlots_[i]] = rate.isNull();
        r.ratesRead.set(rateSlots_[i]);
    }
}

}  // namespace data
