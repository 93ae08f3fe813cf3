// The dry run's writer: what a run's writes would leave, kept in memory.
#include "update/SimulatedWriter.h"

#include "data/ProductLookup.h"
#include "pricing/StoredPrice.h"

namespace update {

void SimulatedWriter::writeProduct(std::int32_t productCode, const pricing::PriceSet& prices, int fraction,
                                   const firebird::Date&, std::int32_t branchCode, const firebird::Timestamp&)
{
    written_[productCode] = Stored{pricing::storedHundredths(prices.packCost),
                                   pricing::storedHundredths(prices.fractionCost),
                                   pricing::storedHundredths(prices.packSale),
                                   pricing::storedHundredths(prices.fractionSale),
                                   branchCode,
                                   fraction};
}

void SimulatedWriter::showWrites(data::LookupRow& product, std::int32_t branchCode) const
{
    const auto found = written_.find(product.productCode);
    if (found == written_.end() || found->second.branchCode != branchCode)
        return;
    const Stored& s = found->second;
    product.branchRow = data::BranchPriceRow{firebird::Decimal{s.packCost, -2}, firebird::Decimal{s.fractionCost, -2},
                                             firebird::Decimal{s.packSale, -2}, firebird::Decimal{s.fractionSale, -2},
                                             s.fraction};
    product.unitsPerPack = s.fraction;
    product.priceRowBranch = branchCode;
}

void SimulatedWriter::writeProducts(const std::vector<ProductPrices>& products, std::int32_t branchCode,
                                    const firebird::Timestamp& now)
{
    for (const ProductPrices& p : products)
        writeProduct(p.productCode, p.prices, p.unitsPerPack, p.validFrom, branchCode, now);
}

}  // namespace update
