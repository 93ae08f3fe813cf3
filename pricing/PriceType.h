// The branch's price-type codes: the ICMS rate each one stands for, its
// label as the update button shows it, and the price-list columns that hold
// the pack cost and pack sale price at that rate. Texts are UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pricing {

// The pack cost and pack sale price columns of one ICMS rate in precos_palvor.
struct RateColumns {
    std::string_view cost;  // CUSTO12 ... CUSTO22
    std::string_view sale;  // VENDA12 ... VENDA22

    friend bool operator==(const RateColumns&, const RateColumns&) = default;
};

struct PriceType {
    int code;                    // the rate in percent with the point dropped: 175 is 17.5 %
    std::string_view rateLabel;  // as the button shows it: "17.5"
    RateColumns columns;
};

// The one table of price types: every other list of codes or rate columns,
// and their counts, is derived from it.
inline constexpr std::array priceTypes{
    PriceType{12, "12", {"CUSTO12", "VENDA12"}},
    PriceType{17, "17", {"CUSTO17", "VENDA17"}},
    PriceType{175, "17.5", {"CUSTO175", "VENDA175"}},
    PriceType{18, "18", {"CUSTO18", "VENDA18"}},
    PriceType{19, "19", {"CUSTO19", "VENDA19"}},
    PriceType{195, "19.5", {"CUSTO195", "VENDA195"}},
    PriceType{20, "20", {"CUSTO20", "VENDA20"}},
    PriceType{205, "20.5", {"CUSTO205", "VENDA205"}},
    PriceType{21, "21", {"CUSTO21", "VENDA21"}},
    PriceType{22, "22", {"CUSTO22", "VENDA22"}},
};

// Every rate column of the price list, each price type's cost then its
// sale, in the order of the table above.
inline constexpr std::size_t rateColumnCount = 2 * priceTypes.size();
inline constexpr std::array<std::string_view, rateColumnCount> rateColumnNames = [] {
    std::array<std::string_view, rateColumnCount> names{};
    for (std::size_t i = 0; i < priceTypes.size(); ++i) {
        names[2 * i] = priceTypes[i].columns.cost;
        names[2 * i + 1] = priceTypes[i].columns.sale;
    }
    return names;
}();

static_assert(
    [] {
        for (std::size_t i = 0; i < rateColumnNames.size(); ++i)
            for (std::size_t j = i + 1; j < rateColumnNames.size(); ++j)
                if (rateColumnNames[i] == rateColumnNames[j])
                    return false;
        return true;
    }(),
    "each price type has rate columns of its own");

// The position of a rate column among rateColumnNames, in any case; empty
// for a name that is not one.
std::optional<std::size_t> rateColumnIndex(std::string_view column);

// Null for a code outside the table.
const PriceType* findPriceType(int priceType);

// The columns of the code's rate, before any state rule; empty for a code
// outside the table.
std::optional<RateColumns> rateColumnsFor(int priceType);

}  // namespace pricing
