// The dry run's writer: it writes nothing to any database (the dry run's
// pharmacy transaction is read-only besides) and runs no closing statement.
// It remembers, of every product it was given, the active branch's price
// row as a run would have left it (the amounts as the price columns store
// them, the units per pack), so that the lookup of a product listed again
// finds what a run's lookup would find there: the fraction test and the
// report's prices of the later row then come out as in a run.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "update/RunWriter.h"

namespace update {

class SimulatedWriter final : public RunWriter {
public:
    void writeProduct(std::int32_t productCode, const pricing::PriceSet& prices, int fraction,
                      const firebird::Date& validFrom, std::int32_t branchCode, const firebird::Timestamp& now) override;
    void writeProducts(const std::vector<ProductPrices>& products, std::int32_t branchCode,
                       const firebird::Timestamp& now) override;
    void runClosingStatements(std::int32_t) override {}

    // The branch's price row becomes the one remembered. The units per pack
    // the lookup reads come from the active branch's own price row when the
    // product has one, and a run's write gives it one: after a write they
    // are the written ones, read from that branch's row.
    void showWrites(data::LookupRow& product, std::int32_t branchCode) const override;

    // Products remembered, each once.
    std::size_t products() const { return written_.size(); }

private:
    // The branch's price row after the write: hundredths as stored.
    struct Stored {
        std::int64_t packCost = 0;
        std::int64_t fractionCost = 0;
        std::int64_t packSale = 0;
        std::int64_t fractionSale = 0;
        std::int32_t branchCode = 0;
        int fraction = 0;
    };
    std::unordered_map<std::int32_t, Stored> written_;
};

}  // namespace update
