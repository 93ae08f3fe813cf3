// The write-back's order of statements and commits.
#include "update/PriceWriter.h"

#include "firebird/Transaction.h"
#include "update/WriteJournal.h"

namespace update {
namespace {

firebird::Decimal money(const pricing::Money& m) { return firebird::Decimal{m.count, -4}; }

}  // namespace

PriceWriter::PriceWriter(firebird::Transaction& tr, std::string digest)
    : writes_(tr), transaction_(tr), digest_(std::move(digest))
{
}

void PriceWriter::writeProduct(std::int32_t productCode, const pricing::PriceSet& prices, int fraction,
                               const firebird::Date& validFrom, std::int32_t branchCode, const firebird::Timestamp& now)
{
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
    if (journal_)
        journal_->aboutToWrite({ProductPrices{productCode, prices, fraction, validFrom, {}, {}, {}, {}}}, branchCode, now,
                               digest_);
    journaled([&] { writes_.writePrice(row); });
    commit();

    writes_.markSupplier(productCode, validFrom);
    commit();
}

void PriceWriter::writeProducts(const std::vector<ProductPrices>& products, std::int32_t branchCode,
                                const firebird::Timestamp& now)
{
    if (products.empty())
        return;
    // Each statement of the writes is all or nothing, and the journal keeps
    // what each one wrote: a later one that fails leaves the earlier ones
    // written and kept, and whatever writes them again finds them so.
    const bool oneStatement = products.size() <= static_cast<std::size_t>(data::PharmacyWrites::kMaxBatch);
    for (std::size_t first = 0; first < products.size(); first += data::PharmacyWrites::kMaxBatch) {
        // A batch of the walk is one statement: its products are the chunk
        // as they are, not copied.
        std::vector<ProductPrices> copied;
        if (!oneStatement)
            copied.assign(products.begin() + static_cast<std::ptrdiff_t>(first),
                          products.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(products.size(), first + data::PharmacyWrites::kMaxBatch)));
        const std::vector<ProductPrices>& chunk = oneStatement ? products : copied;
        std::vector<data::ProductWrite> rows;
        rows.reserve(chunk.size());
        for (const ProductPrices& p : chunk)
            rows.push_back(data::ProductWrite{p.productCode, money(p.prices.packCost), money(p.prices.fractionCost),
                                              money(p.prices.packSale), money(p.prices.fractionSale),
                                              p.unitsPerPack, p.prices.margin, p.validFrom});
        if (journal_)
            journal_->aboutToWrite(chunk, branchCode, now, digest_);
        journaled([&] { writes_.writeProducts(rows, branchCode, now, digest_); });
    }
}

void PriceWriter::journaled(const std::function<void()>& write)
{
    try {
        write();
    } catch (...) {
        // Nothing of it stays in the transaction: the journal forgets it too,
        // and keeps what earlier writes since the last commit left.
        if (journal_)
            journal_->forgetLastWrite();
        throw;
    }
}

void PriceWriter::commit()
{
    if (journal_) {
        try {
            journal_->save();
        } catch (const JournalError&) {
            // Nothing the journal does not cover may be committed.
            journal_->discard();
            transaction_.rollback();
            throw;
        }
    }
    transaction_.commitRetaining();
    if (journal_)
        journal_->committed();
}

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
