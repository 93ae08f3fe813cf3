// The write-back's order of statements and commits.
#include "update/PriceWriter.h"

#include "firebird/Transaction.h"
#include "settings/AppSettings.h"

namespace update {
namespace {

firebird::Decimal money(const pricing::Money& m) { return firebird::Decimal{m.count, -4}; }

}  // namespace

PriceWriter::PriceWriter(firebird::Transaction& tr, std::string digest)
    : writes_(tr), transaction_(tr), digest_(std::move(digest))
{
}

void PriceWriter::checkDigest() const
{
    // The run refuses to start without a good digest; this keeps a wrong one
    // from reaching the table by any other path.
    if (!settings::isValidDigest(digest_))
        throw settings::SettingsError("O Digest configurado deve ter exatamente 32 dígitos hexadecimais maiúsculos "
                                      "(0-9 e A-F); nenhum preço foi gravado.");
}

void PriceWriter::writeProduct(std::int32_t productCode, const pricing::PriceSet& prices, int fraction,
                               const firebird::Date& validFrom, std::int32_t branchCode, const firebird::Timestamp& now)
{
    checkDigest();

    data::PriceRow row;
    row.branchCode = branchCode;
    row.productCode = productCode;
    row.packCost = money(prices.packCost);
    row.fractionCost = money(prices.fractionCost);
    row.packSale = money(prices.packSale);
    row.fractionSale = money(prices.fractionSale);
    row.fraction = fraction;
    row.margin = prices.margin;
    row.changedAt = now;
    row.digest = digest_;
    writes_.writePrice(row);
    transaction_.commitRetaining();

    writes_.markSupplier(productCode, validFrom);
    transaction_.commitRetaining();
}

void PriceWriter::writeProducts(const std::vector<ProductPrices>& products, std::int32_t branchCode,
                                const firebird::Timestamp& now)
{
    checkDigest();
    if (products.empty())
        return;
    std::vector<data::ProductWrite> rows;
    rows.reserve(products.size());
    for (const ProductPrices& p : products)
        rows.push_back(data::ProductWrite{p.productCode, money(p.prices.packCost), money(p.prices.fractionCost),
                                          money(p.prices.packSale), money(p.prices.fractionSale), p.unitsPerPack,
                                          p.prices.margin, p.validFrom});
    writes_.writeProducts(rows, branchCode, now, digest_);
}

void PriceWriter::commit() { transaction_.commitRetaining(); }

void PriceWriter::runClosingStatements(std::int32_t branchCode)
{
    writes_.recomputeMargins();
    transaction_.commitRetaining();
    writes_.recomputePromotionDiscounts(branchCode);
    transaction_.commitRetaining();
    writes_.recomputeQuantityDiscounts(branchCode);
    transaction_.commitRetaining();
}

}  // namespace update
