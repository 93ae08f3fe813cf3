// The price-list record.
#include "data/PriceListRow.h"

#include <algorithm>

#include "firebird/Error.h"
#include "firebird/SqlText.h"
#include "firebird/Statement.h"

namespace data {

using pricing::rateColumnIndex;
using pricing::rateColumnNames;

std::optional<firebird::Decimal> PriceListRow::rate(const std::string& column) const
{
    const auto i = rateColumnIndex(column);
    if (!i)
        return std::nullopt;
    if (!ratesRead[*i])
        throw firebird::Error("the price-list walk did not read the rate column '" + firebird::upperAscii(column) + "'");
    return rates[*i];
}

double PriceListRow::rateAsDouble(const std::string& column) const
{
    const auto value = rate(column);
    if (!value)
        throw firebird::Error("'" + column + "' is not a rate column of the price list");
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
            throw firebird::Error("'" + column + "' is not a rate column of the price list");
        if (std::find(rateSlots_.begin(), rateSlots_.end(), *slot) == rateSlots_.end())
            rateSlots_.push_back(*slot);
    }
    rateIndex_.resize(rateSlots_.size());
}

std::vector<std::string> PriceListBinding::rateColumns() const
{
    std::vector<std::string> names;
    for (std::size_t slot : rateSlots_)
        names.emplace_back(rateColumnNames[slot]);
    return names;
}

void PriceListBinding::bind(const firebird::Statement& query)
{
    index_ = {query.requiredFieldIndex("CODBAR"), query.requiredFieldIndex("QTD_FRAC"),
              query.requiredFieldIndex("DATA_VIG"), query.requiredFieldIndex("DESCRICAO")};
    for (std::size_t i = 0; i < rateSlots_.size(); ++i)
        rateIndex_[i] = query.requiredFieldIndex(std::string(rateColumnNames[rateSlots_[i]]));
}

void PriceListBinding::read(const firebird::Statement& q, PriceListRow& r) const
{
    r.barcode = q.field(index_[0]).asText();
    r.unitsPerPack = q.field(index_[1]).asInt();
    r.validFromNull = q.field(index_[2]).isNull();
    r.validFrom = q.field(index_[2]).asDate();
    const firebird::Field& description = q.field(index_[3]);
    r.description = descriptionAsUtf8Bytes_ ? description.asBytes() : description.asText();
    for (std::size_t i = 0; i < rateSlots_.size(); ++i) {
        const firebird::Field& rate = q.field(rateIndex_[i]);
        r.rates[rateSlots_[i]] = rate.asDecimal();
        r.ratesNull[rateSlots_[i]] = rate.isNull();
        r.ratesRead.set(rateSlots_[i]);
    }
}

}  // namespace data
