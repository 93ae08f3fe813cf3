// One row of the price list `precos_palvor` as the walk reads it: the
// columns the update run uses and nothing else, and the binding that finds
// each of them by name when the walk opens.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "db/Types.h"

namespace db {
class Statement;
}

namespace data {

struct PriceListRow {
    std::string CODBAR;
    // For the run's report only; see PriceListBinding for how it is read.
    std::string DESCRICAO;
    int QTD_FRAC = 0;
    db::Date DATA_VIG;                 // an absent date reads as the zero date, 30/12/1899
    bool DATA_VIG_null = true;
    // The twenty rate columns (CUSTO12 ... VENDA205), in the table's order;
    // only those the walk was opened with are read, the others stay 0.
    std::array<db::Decimal, 20> rates{};
    std::bitset<20> ratesRead;
    std::bitset<20> ratesNull;         // which of those read are null (read as 0)

    static const std::array<const char*, 20>& rateColumnNames();
    // A rate column by name ("CUSTO175"); nullopt for a name that is not one.
    // A rate column the walk did not read fails with a message naming it.
    std::optional<db::Decimal> rate(const std::string& column) const;
    // The stored two-decimal amount as the nearest double, 0 when absent.
    double rateAsDouble(const std::string& column) const;
    // The same, empty when the column is null.
    std::optional<double> rateIfSet(const std::string& column) const;
};

// The position of a rate column among rateColumnNames(), in any case;
// empty for a name that is not one.
std::optional<std::size_t> rateColumnIndex(const std::string& column);

// Finds the walk's columns by name in an open query (CODBAR, DESCRICAO,
// QTD_FRAC, DATA_VIG and the rate columns given) and fills the record from
// its current row. A missing column fails with a message naming it; extra
// columns are ignored. With descriptionAsUtf8Bytes the query brings the
// description as the UTF-8 bytes it is stored in (no conversion by the
// connection) and they are taken as they are.
class PriceListBinding {
public:
    explicit PriceListBinding(std::vector<std::string> rateColumns = {}, bool descriptionAsUtf8Bytes = false);
    // The rate columns it reads, each once, upper case, in the order given.
    std::vector<std::string> rateColumns() const;
    void bind(const db::Statement& query);
    void read(const db::Statement& query, PriceListRow& row) const;

private:
    std::vector<std::size_t> rateSlots_;        // the rate columns read: their places in PriceListRow::rates
    bool descriptionAsUtf8Bytes_ = false;
    std::array<int, 4> index_{};                // CODBAR, QTD_FRAC, DATA_VIG, DESCRICAO
    std::vector<int> rateIndex_;
};

}  // namespace data
