// One row of the price list `precos_palvor` as the walk reads it: the
// columns the update run uses and nothing else, and the binding that finds
// each of them by name when the walk opens.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "firebird/Types.h"
#include "pricing/PriceType.h"

namespace firebird {
class Statement;
}

namespace data {

struct PriceListRow {
    std::string barcode;               // CODBAR as stored; the run looks up its first 13 characters
    // DESCRICAO, for the run's report only; see PriceListBinding for how it is read.
    std::string description;
    int unitsPerPack = 0;              // QTD_FRAC: units in the list's pack
    firebird::Date validFrom;                // DATA_VIG; an absent date reads as the zero date, 30/12/1899
    bool validFromNull = true;
    // The rate columns, in the order of pricing::rateColumnNames; only those
    // the walk was opened with are read, the others stay 0.
    std::array<firebird::Decimal, pricing::rateColumnCount> rates{};
    std::bitset<pricing::rateColumnCount> ratesRead;
    std::bitset<pricing::rateColumnCount> ratesNull;  // which of those read are null (read as 0)

    // A rate column by name ("CUSTO175"); nullopt for a name that is not one.
    // A rate column the walk did not read fails with a message naming it.
    std::optional<firebird::Decimal> rate(const std::string& column) const;
    // The stored two-decimal amount as the nearest double, 0 when absent.
    double rateAsDouble(const std::string& column) const;
    // The same, empty when the column is null.
    std::optional<double> rateIfSet(const std::string& column) const;
};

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
    void bind(const firebird::Statement& query);
    void read(const firebird::Statement& query, PriceListRow& row) const;

private:
    std::vector<std::size_t> rateSlots_;        // the rate columns read: their places in PriceListRow::rates
    bool descriptionAsUtf8Bytes_ = false;
    std::array<int, 4> index_{};                // CODBAR, QTD_FRAC, DATA_VIG, DESCRICAO
    std::vector<int> rateIndex_;
};

}  // namespace data
