// Everything the update run writes to the pharmacy database: per product the
// price write (update-or-insert of the branch's PRODUTOS_PRECOS row) and the
// supplier mark in PRODUTOS, and after the walk the three closing statements
// that recompute margins and promotion discounts. Every statement is
// committed on its own at once (commit-retaining); nothing is ever rolled
// back, so what was written before a failure stays.
#pragma once

#include <cstdint>
#include <string>

#include "db/Statement.h"
#include "db/Types.h"
#include "update/PriceArithmetic.h"

namespace db {
class Transaction;
}

namespace update {

class PriceWriter {
public:
    // `digest` is the integrity digest stored in MD5 of every row written.
    PriceWriter(db::Transaction& pharmacyTransaction, std::string digest);

    // The price write, commit, the supplier mark, commit. `dataVig` is the
    // price-list row's validity date (the zero date, 30/12/1899, when it was
    // absent); `now` goes to ULTIMA_ALTERACAO. Throws on any failure; a price
    // write that succeeded stays committed when the supplier mark fails.
    void writeProduct(std::int32_t proCodigo, const PriceSet& prices, int qtdFrac, const db::Date& dataVig,
                      std::int32_t filialCodigo, const db::Timestamp& now);

    // Margins of every price row, then the promotion and quantity-promotion
    // discounts against the branch's unit sale price; a commit after each.
    void runClosingStatements(std::int32_t filialCodigo);

    // The two per-product statements are prepared once and executed with new
    // values for every product; QRY_update runs the closing statements.
    db::Statement priceWrite;
    db::Statement supplierMark;
    db::Statement QRY_update;

private:
    void runClosing(const std::vector<std::string>& lines, std::int32_t filialCodigo);

    db::Transaction& transaction_;
    std::string digest_;
};

}  // namespace update
