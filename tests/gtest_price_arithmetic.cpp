// Price arithmetic: rounding into Money, the price-type table, the fraction
// test, the choice of rate columns and the price set of a product.
#include <gtest/gtest.h>

#include <algorithm>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <ostream>
#include <string>

#include "pricing/Money.h"
#include "pricing/PriceArithmetic.h"
#include "pricing/PriceType.h"

namespace pricing {
void PrintTo(const Money& money, std::ostream* out)
{
    *out << money.toString();
}
void PrintTo(const RateColumns& columns, std::ostream* out)
{
    *out << columns.cost << '/' << columns.sale;
}
}  // namespace pricing

namespace {

using pricing::Money;
using pricing::RateColumns;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr long double twoTo63 = 9223372036854775808.0L;

// --- Money -----------------------------------------------------------------

TEST(Money, RoundsToNearestCountWithTiesToEven)
{
    struct Case {
        long double tenThousandths;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        {0.0L, 0},
        {312.4999999999999999L, 312},
        {312.5L, 312},  // tie, even below
        {937.5L, 938},  // tie, even above
        {312.5000000000000001L, 313},
        {0.5L, 0},
        {1.5L, 2},
        {-0.5L, 0},
        {-312.5L, -312},  // a negative tie also goes to even, not away from zero
        {-937.5L, -938},
        {-312.6L, -313},
        // The ends of the 64-bit range.
        {twoTo63 - 1.0L, int64Max},
        {twoTo63 - 1.5L, int64Max - 1},  // tie between an odd and an even count
        {twoTo63 - 0.5L, std::nullopt},  // the tie goes to the even 2^63, which does not fit
        {twoTo63, std::nullopt},
        {-twoTo63, int64Min},
        {-twoTo63 + 0.5L, int64Min},  // tie, even is -2^63
        {-twoTo63 - 1.0L, std::nullopt},
        {1e30L, std::nullopt},
        {std::numeric_limits<long double>::infinity(), std::nullopt},
        {-std::numeric_limits<long double>::infinity(), std::nullopt},
        {std::numeric_limits<long double>::quiet_NaN(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "amount " << static_cast<double>(c.tenThousandths));
        const auto money = Money::nearest(c.tenThousandths);
        ASSERT_EQ(money.has_value(), c.count.has_value());
        if (c.count) {
            EXPECT_EQ(money->count, *c.count);
        }
    }
}

// Some library or plug-in could leave another rounding mode in force; the
// count must not follow it.
TEST(Money, RoundingIgnoresTheRoundingModeInForce)
{
    const int saved = std::fegetround();
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ASSERT_EQ(std::fesetround(mode), 0);
        const auto tieDown = Money::nearest(312.5L);
        const auto tieUp = Money::nearest(937.5L);
        const auto below = Money::nearest(-312.6L);
        const auto above = Money::nearest(312.6L);
        std::fesetround(saved);
        EXPECT_EQ(tieDown, Money{312});
        EXPECT_EQ(tieUp, Money{938});
        EXPECT_EQ(below, Money{-313});
        EXPECT_EQ(above, Money{313});
    }
}

TEST(Money, TextHasFourDecimalPlaces)
{
    struct Case {
        std::int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.0000"},
        {33333, "3.3333"},
        {123400, "12.3400"},
        {-312, "-0.0312"},
        {-10000, "-1.0000"},
        {7, "0.0007"},
        {int64Max, "922337203685477.5807"},
        {int64Min, "-922337203685477.5808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money{c.count}.toString(), c.text) << "count " << c.count;
}

// --- Price types -------------------------------------------------------------

// The rate label is what the update button's caption names
// (gtest_app_window_texts); the columns are named for the code. Each of the
// table's codes is found by it.
TEST(PriceType, EveryCodeHasItsRateLabelAndColumns)
{
    for (const pricing::PriceType& type : pricing::priceTypes) {
        SCOPED_TRACE(testing::Message() << "code " << type.code);
        const std::string code = std::to_string(type.code);
        const std::string label = type.code < 100 ? code : code.substr(0, 2) + "." + code.substr(2);
        EXPECT_EQ(type.rateLabel, label);
        EXPECT_EQ(pricing::findPriceType(type.code), &type);
        EXPECT_EQ(pricing::rateColumnsFor(type.code),
                  std::optional<RateColumns>(RateColumns{"CUSTO" + code, "VENDA" + code}));
    }
}

// The price list's schema, and the demo's and the benchmark's data, know the
// same price types as the table: a type added to one and not the others
// fails here.
TEST(PriceType, TheSchemaAndTheDemoDataFollowTheTable)
{
    const auto read = [](const char* path) {
        std::ifstream file(std::string(PRECOS_SOURCE_DIR) + "/" + path);
        EXPECT_TRUE(file.good()) << path;
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const auto columnsIn = [](const std::string& text) {
        std::set<std::string> found;
        static const std::regex column(R"(\b(CUSTO|VENDA)([0-9]+)\b)");
        for (auto m = std::sregex_iterator(text.begin(), text.end(), column); m != std::sregex_iterator(); ++m)
            found.insert((*m)[0]);
        return found;
    };
    std::set<std::string> table;
    for (const std::string_view name : pricing::rateColumnNames)
        table.insert(std::string(name));

    EXPECT_EQ(columnsIn(read("schemas/pricelist-schema.sql")), table);
    const std::string demo = read("scripts/make-databases");
    EXPECT_EQ(columnsIn(demo), table);
    // The branches' price types.
    const std::smatch types = [&] {
        std::smatch m;
        std::regex_search(demo, m, std::regex(R"(tipos=\(([0-9 ]+)\))"));
        return m;
    }();
    ASSERT_FALSE(types.empty());
    std::istringstream codes(types[1].str());
    for (int code; codes >> code;)
        EXPECT_NE(pricing::findPriceType(code), nullptr) << "branch price type " << code;
}

TEST(PriceType, OtherCodesHaveNeitherRateNorColumns)
{
    // 0 is what a missing active branch leaves; 120 and 1750 carry a stray
    // zero.
    for (int code : {0, 16, -12, 1, 5, 120, 1750, 23}) {
        EXPECT_EQ(pricing::findPriceType(code), nullptr) << "code " << code;
        EXPECT_EQ(pricing::rateColumnsFor(code), std::nullopt) << "code " << code;
    }
}

// --- Fraction test -------------------------------------------------------------

TEST(FractionTest, QualifiesWhenThePriceListUnitIsAtLeastThePharmacys)
{
    struct Case {
        int unitsPerPack;
        int productUnitsPerPack;
        bool qualifies;
    };
    const Case cases[] = {
        {1, 1, true},
        {1, 2, false},
        {0, 0, true},  // an absent PRO_FRACAO against an absent QTD_FRAC
        {12, 0, true},
        {0, 1, false},
        {0, -1, true},  // signed: a negative PRO_FRACAO lets a 0 through
        {-1, 0, false},
        {-3, -3, true},
        {-2, -1, false},
        {std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), false},
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pricing::qualifies(c.unitsPerPack, c.productUnitsPerPack), c.qualifies)
            << "QTD_FRAC " << c.unitsPerPack << ", PRO_FRACAO " << c.productUnitsPerPack;
}

// --- Rate columns --------------------------------------------------------------

TEST(RateColumns, StateRuleComesBeforeThePriceType)
{
    struct Case {
        const char* branchState;
        int priceType;
        const char* classCode;
        std::optional<RateColumns> columns;
    };
    const RateColumns at12{"CUSTO12", "VENDA12"};
    const RateColumns at18{"CUSTO18", "VENDA18"};
    const Case cases[] = {
        {"MG", 18, "GEN", at12},
        {"MG", 18, "ABC", at18},
        {"MG", 19, "ABC", at18},  // the price type is not consulted
        {"SP", 175, "GEN", at12},
        {"SP", 12, "ABC", at18},
        {"SP", 16, "GEN", at12},  // not even an unknown one
        {"MG", 0, "", at18},
        {"MG", 18, "gen", at18},  // class codes compare case-sensitively
        {"MG", 18, "GEN ", at18},  // and as whole texts
        {"mg", 19, "GEN", RateColumns{"CUSTO19", "VENDA19"}},  // so do states
        {"MG ", 19, "GEN", RateColumns{"CUSTO19", "VENDA19"}},
        {"RJ", 175, "GEN", RateColumns{"CUSTO175", "VENDA175"}},
        {"RJ", 16, "GEN", std::nullopt},
        {"", 0, "ABC", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pricing::chooseRateColumns(c.branchState, c.priceType, c.classCode), c.columns)
            << "state '" << c.branchState << "', type " << c.priceType << ", class '" << c.classCode << "'";
}

TEST(RateColumns, OutsideTheStateRuleEveryCodeTakesItsOwnPair)
{
    for (const pricing::PriceType& type : pricing::priceTypes) {
        const auto columns = pricing::chooseRateColumns("RJ", type.code, "GEN");
        ASSERT_TRUE(columns) << "code " << type.code;
        const std::string digits = std::to_string(type.code);
        EXPECT_EQ(columns->cost, "CUSTO" + digits);
        EXPECT_EQ(columns->sale, "VENDA" + digits);
    }
}

// The walk reads only the usable columns: whatever the class, the pair the
// choice gives must be among them.
TEST(RateColumns, TheWalkReadsEveryPairTheChoiceCanGive)
{
    const RateColumns at12{"CUSTO12", "VENDA12"};
    const RateColumns at18{"CUSTO18", "VENDA18"};
    EXPECT_EQ(pricing::usableRateColumns("MG", 175), (std::vector<RateColumns>{at12, at18}));
    EXPECT_EQ(pricing::usableRateColumns("SP", 16), (std::vector<RateColumns>{at12, at18}));
    EXPECT_EQ(pricing::usableRateColumns("mg", 19), (std::vector<RateColumns>{RateColumns{"CUSTO19", "VENDA19"}}));
    EXPECT_EQ(pricing::usableRateColumns("RJ", 16), std::vector<RateColumns>{});
    std::vector<int> codes{0, 16};
    for (const pricing::PriceType& type : pricing::priceTypes)
        codes.push_back(type.code);
    for (const char* state : {"MG", "SP", "RJ", "mg", ""})
        for (int code : codes) {
            const auto usable = pricing::usableRateColumns(state, code);
            for (const char* classCode : {"GEN", "ABC", "gen", ""}) {
                const auto chosen = pricing::chooseRateColumns(state, code, classCode);
                if (chosen) {
                    EXPECT_NE(std::find(usable.begin(), usable.end(), *chosen), usable.end())
                        << "state '" << state << "', type " << code << ", class '" << classCode << "'";
                }
            }
        }
}

TEST(RateColumns, RunIsRefusedOnlyWhenNoProductCouldGetAPrice)
{
    // The column and the values that work, for the technician.
    EXPECT_EQ(pricing::priceTypeProblem("RJ", 16),
              "O tipo de preço 16 da filial ativa (coluna FIL_TIPOPRECO da tabela FILIAIS) não corresponde a "
              "nenhuma alíquota de ICMS. Os valores que servem: 12, 17, 175, 18, 19, 195, 20, 205, 21, 22 "
              "(175 é 17,5 %).");
    const auto zero = pricing::priceTypeProblem("", 0);
    ASSERT_TRUE(zero);
    EXPECT_NE(zero->find("tipo de preço 0 "), std::string::npos) << *zero;
    EXPECT_TRUE(pricing::priceTypeProblem("mg", 16));

    EXPECT_EQ(pricing::priceTypeProblem("RJ", 175), std::nullopt);
    EXPECT_EQ(pricing::priceTypeProblem("MG", 16), std::nullopt);
    EXPECT_EQ(pricing::priceTypeProblem("SP", 0), std::nullopt);
    for (const pricing::PriceType& type : pricing::priceTypes)
        EXPECT_EQ(pricing::priceTypeProblem("BA", type.code), std::nullopt) << "code " << type.code;
}

// --- Price set -----------------------------------------------------------------

// One price through the arithmetic: its pack and fraction counts.
struct AmountCase {
    const char* why;
    double price;
    int unitsPerPack;
    std::int64_t pack;
    std::int64_t fraction;
};

// The same arithmetic serves cost and sale price; every row is checked on both.
const AmountCase amountCases[] = {
    {"whole pack", 12.34, 1, 123400, 123400},
    {"repeating quotient rounds down", 10.00, 3, 100000, 33333},
    {"repeating quotient rounds up", 20.00, 3, 200000, 66667},
    {"exact tie goes to the even count below", 0.25, 8, 2500, 312},
    {"exact tie goes to the even count above", 0.75, 8, 7500, 938},
    {"zero price", 0.0, 6, 0, 0},
    {"negative tie also goes to even", -0.25, 8, -2500, -312},

    // Decimal ties that the double nearest the price pushes off the tie. In
    // double precision the excess is lost and the quotient lands on the tie;
    // 80-bit precision keeps it. Dividing the rounded pack count would also
    // land on the tie. Found by a search over prices and pack sizes.
    {"0.05 lies above: up to the odd count", 0.05, 8, 500, 63},
    {"0.01 lies above: up to the odd count", 0.01, 40, 100, 3},
    {"0.15 lies below: down to the odd count", 0.15, 8, 1500, 187},
    {"159.90 lies above, a real pack of 48", 159.90, 48, 1599000, 33313},
    {"99999.99 lies above, a large price", 99999.99, 24, 999999900, 41666663},

    // The largest price whose count fits: doubles here step by 0.125.
    {"largest price that fits", 922337203685477.5, 1, 9223372036854775000, 9223372036854775000},
    {"most negative price that fits", -922337203685477.5, 1, -9223372036854775000, -9223372036854775000},
};

TEST(PriceSet, AmountsAreRoundedOnceFromExtendedPrecision)
{
    for (const AmountCase& c : amountCases) {
        SCOPED_TRACE(testing::Message() << c.why << ": " << c.price << " / " << c.unitsPerPack);

        const auto asCost = pricing::computePriceSet(c.price, 0.0, c.unitsPerPack);
        ASSERT_TRUE(asCost);
        EXPECT_EQ(asCost->packCost, Money{c.pack});
        EXPECT_EQ(asCost->fractionCost, Money{c.fraction});
        EXPECT_EQ(asCost->packSale, Money{0});
        EXPECT_EQ(asCost->fractionSale, Money{0});

        const auto asSale = pricing::computePriceSet(0.0, c.price, c.unitsPerPack);
        ASSERT_TRUE(asSale);
        EXPECT_EQ(asSale->packSale, Money{c.pack});
        EXPECT_EQ(asSale->fractionSale, Money{c.fraction});
        EXPECT_EQ(asSale->packCost, Money{0});
        EXPECT_EQ(asSale->fractionCost, Money{0});

        EXPECT_EQ(pricing::priceSetProblem(c.price, c.price, c.unitsPerPack), std::nullopt);
    }
}

TEST(PriceSet, FractionAmountsAsText)
{
    const auto prices = pricing::computePriceSet(10.00, 20.00, 3);
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->packCost.toString(), "10.0000");
    EXPECT_EQ(prices->fractionCost.toString(), "3.3333");
    EXPECT_EQ(prices->packSale.toString(), "20.0000");
    EXPECT_EQ(prices->fractionSale.toString(), "6.6667");
}

TEST(PriceSet, MarginComesFromTheRoundedPackCounts)
{
    struct Case {
        const char* why;
        double cost;
        double sale;
        double margin;
    };
    const Case cases[] = {
        {"sale 30 % above cost", 10.00, 13.00, 30.0},  // in double it would be 30.000000000000004
        {"sale equal to cost", 12.34, 12.34, 0.0},
        {"sale price 0", 5.00, 0.0, -100.0},
        {"cost 0 has no margin; written as 0", 0.0, 7.50, 0.0},
        {"nothing at all", 0.0, 0.0, 0.0},
        // Where a double computation gives a neighbouring double.
        {"repeating ratio", 3.00, 4.00, 33.333333333333336},      // double: ...329
        {"typical prices", 12.34, 16.99, 37.682333873581847},     // double: ...84
        {"ratio in sevenths", 7.00, 10.00, 42.857142857142854},     // double: ...861
        {"negative margin", 7.01, 5.22, -25.534950071326676},      // double: ...68
    };
    for (const Case& c : cases) {
        const auto prices = pricing::computePriceSet(c.cost, c.sale, 1);
        ASSERT_TRUE(prices) << c.why;
        EXPECT_EQ(prices->margin, c.margin) << c.why;
    }
}

TEST(PriceSet, AbsentSalePriceGivesZeroSalesAndMinusHundredMargin)
{
    const auto prices = pricing::computePriceSet(8.40, 0.0, 4);
    ASSERT_TRUE(prices);
    const pricing::PriceSet expected{Money{84000}, Money{21000}, Money{0}, Money{0}, -100.0};
    EXPECT_EQ(*prices, expected);
}

TEST(PriceSet, NoPriceSetWithoutAUnitCountOrForAmountsMoneyCannotHold)
{
    struct Case {
        const char* why;
        double cost;
        double sale;
        int unitsPerPack;
        const char* problemMentions;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"QTD_FRAC absent", 10.00, 12.00, 0, "QTD_FRAC) é 0"},
        {"QTD_FRAC negative", 10.00, 12.00, -2, "QTD_FRAC) é -2"},
        {"QTD_FRAC most negative", 10.00, 12.00, std::numeric_limits<int>::min(), "QTD_FRAC"},
        {"absurd cost", 1e30, 12.00, 1, "grande demais"},
        {"absurd sale price", 10.00, 1e30, 6, "grande demais"},
        {"absurd negative cost", -1e30, 12.00, 1, "grande demais"},
        {"largest double", std::numeric_limits<double>::max(), 1.00, 1, "grande demais"},
        {"first price past the end", 922337203685477.625, 1.00, 1, "grande demais"},
        {"first negative price past the end", 1.00, -922337203685477.625, 1, "grande demais"},
        {"infinite cost", inf, 1.00, 1, "não é um número"},
        {"not a number", 1.00, nan, 1, "não é um número"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(pricing::computePriceSet(c.cost, c.sale, c.unitsPerPack), std::nullopt);
        const auto problem = pricing::priceSetProblem(c.cost, c.sale, c.unitsPerPack);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.problemMentions), std::string::npos) << *problem;
    }
}

// A fraction price too small for a ten-thousandth rounds to 0: still a price
// set, not a failure.
TEST(PriceSet, LargeUnitCountGivesZeroFractionPrices)
{
    const auto prices = pricing::computePriceSet(0.01, 0.02, std::numeric_limits<int>::max());
    ASSERT_TRUE(prices);
    EXPECT_EQ(prices->fractionCost, Money{0});
    EXPECT_EQ(prices->fractionSale, Money{0});
    EXPECT_EQ(prices->margin, 100.0);
}

}  // namespace

// --- What a price-list row gives ------------------------------------------

namespace pricing {
void PrintTo(PriceProblem problem, std::ostream* out)
{
    const char* names[] = {"NoUnitQuantity", "NoSalePrice", "NegativeCost", "OutOfRange", "UnitPriceZero"};
    *out << names[static_cast<int>(problem)];
}
}  // namespace pricing

namespace {

// Each reason in the order the row is checked, and the rows at the edges
// that are still written. The bounds themselves are checked against the
// server in gtest_stored_price and gtest_update_run.
TEST(RowPrices, PassedOverWithItsReasonOrWritten)
{
    using pricing::PriceProblem;
    const std::optional<PriceProblem> written;
    const std::optional<double> null;
    struct Case {
        const char* why;
        std::optional<double> cost;
        std::optional<double> sale;
        int unitsPerPack;
        std::optional<PriceProblem> problem;
    };
    const Case cases[] = {
        {"no unit quantity comes first", -1.00, null, 0, PriceProblem::NoUnitQuantity},
        {"sale null", 1.00, null, 1, PriceProblem::NoSalePrice},
        {"sale zero", 1.00, 0.0, 1, PriceProblem::NoSalePrice},
        {"sale negative", 1.00, -0.01, 1, PriceProblem::NoSalePrice},
        {"sale negative, cost negative too", -1.00, -0.01, 1, PriceProblem::NoSalePrice},
        {"cost negative", -0.01, 1.00, 1, PriceProblem::NegativeCost},
        {"cost null", null, 1.00, 1, written},
        {"cost zero", 0.0, 1.00, 1, written},
        {"smallest sale", 0.01, 0.01, 1, written},
        // Money holds up to 922337203685477.5807; the double nearest to
        // .56 is .5, the one nearest to .57 is .625.
        {"largest sale Money holds", 1000000.00, 922337203685477.56, 1, written},
        {"first sale past Money", 1000000.00, 922337203685477.57, 1, PriceProblem::OutOfRange},
        {"largest cost Money holds", 922337203685477.56, 922337203685477.56, 1, written},
        {"first cost past Money", 922337203685477.57, 1.00, 1, PriceProblem::OutOfRange},
        // The closing margin statement: sale / cost with four places, less
        // one, times 100 within 64 bits.
        {"largest sale over a cost of 0.01", 0.01, 92233720368.55, 1, written},
        {"first sale the margin statement cannot divide by 0.01", 0.01, 92233720368.56, 1, PriceProblem::OutOfRange},
        {"the sale of the issue over 0.01", 0.01, 99999999999.99, 1, PriceProblem::OutOfRange},
        {"largest sale over a cost of 1.00", 1.00, 9223372036855.77, 1, written},
        {"first sale past it", 1.00, 9223372036855.78, 1, PriceProblem::OutOfRange},
        {"the same ratio with no cost is no margin", 0.0, 9223372036855.78, 1, written},
        // The unit prices as the columns store them, to the cent: the four
        // places sent, then rounded half away from zero.
        {"a pack of 32767 units for 2.00 sells each for 0.00", null, 2.00, 32767, PriceProblem::UnitPriceZero},
        {"the same with a cost", 1.00, 2.00, 32767, PriceProblem::UnitPriceZero},
        {"a unit sale of 0.0049 is stored as 0.00", null, 1.96, 400, PriceProblem::UnitPriceZero},
        {"a unit sale of 0.0050 is stored as 0.01", null, 2.00, 400, written},
        {"a unit cost of 0.0033 from a pack that costs 0.01", 0.01, 5.00, 3, PriceProblem::UnitPriceZero},
        {"a unit cost of 0.0050 is stored as 0.01", 0.01, 5.00, 2, written},
        {"no pack cost, no unit cost", 0.0, 5.00, 3, written},
        {"out of range comes before a unit price of 0.00", 0.01, 92233720368.56, 32767, PriceProblem::OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const pricing::RowPrices result = pricing::pricesForRow({c.cost, c.sale}, c.unitsPerPack);
        EXPECT_EQ(result.problem, c.problem);
        EXPECT_EQ(result.prices.has_value(), !c.problem);
    }
}

// A row that is written gets the same price set as the arithmetic alone.
TEST(RowPrices, WrittenRowsKeepThePriceSet)
{
    const pricing::RowPrices noCost = pricing::pricesForRow({std::nullopt, 7.00}, 3);
    ASSERT_TRUE(noCost.prices);
    EXPECT_EQ(*noCost.prices, *pricing::computePriceSet(0.0, 7.00, 3));
    EXPECT_EQ(noCost.prices->margin, 0.0);
    const pricing::RowPrices both = pricing::pricesForRow({6.00, 7.00}, 3);
    ASSERT_TRUE(both.prices);
    EXPECT_EQ(*both.prices, *pricing::computePriceSet(6.00, 7.00, 3));
}

}  // namespace
