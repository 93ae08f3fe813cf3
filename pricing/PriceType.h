// The branch's price-type codes: the ICMS rate each one stands for, the
// caption of the update button and the price-list columns that hold the
// pack cost and pack sale price at that rate. Texts are UTF-8.
#pragma once

#include <array>
#include <optional>
#include <string>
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

inline constexpr std::array<PriceType, 10> priceTypes{{
    {12, "12", {"CUSTO12", "VENDA12"}},
    {17, "17", {"CUSTO17", "VENDA17"}},
    {175, "17.5", {"CUSTO175", "VENDA175"}},
    {18, "18", {"CUSTO18", "VENDA18"}},
    {19, "19", {"CUSTO19", "VENDA19"}},
    {195, "19.5", {"CUSTO195", "VENDA195"}},
    {20, "20", {"CUSTO20", "VENDA20"}},
    {205, "20.5", {"CUSTO205", "VENDA205"}},
    {21, "21", {"CUSTO21", "VENDA21"}},
    {22, "22", {"CUSTO22", "VENDA22"}},
}};

// Null for a code outside the table.
const PriceType* findPriceType(int tipoPreco);

// "ATUALIZAR PREÇOS  - 17.5% ICMS", the update as offered to a branch of
// the code; empty for a code outside the table.
std::optional<std::string> buttonCaptionFor(int tipoPreco);

// The columns of the code's rate, before any state rule; empty for a code
// outside the table.
std::optional<RateColumns> rateColumnsFor(int tipoPreco);

}  // namespace pricing
