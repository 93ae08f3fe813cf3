// What the run assumes of the pharmacy server's decimal arithmetic, checked
// against the server itself at every bound: how an amount sent with four
// places is kept by a NUMERIC(18,2) column, what the closing margin
// statement computes or where it fails, and which margins PRO_MARGEM takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/TestServer.h"
#include "data/Sql.h"
#include "pricing/Money.h"
#include "pricing/StoredPrice.h"

using testsupport::TestDatabase;

namespace {

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

class StoredPriceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pharmacy.runScript("insert into produtos_precos (fil_codigo, pro_codigo) values (1, 1);");
        connection.open();
    }

    // Runs `statement` on the one price row; empty when the server refuses it.
    std::optional<std::string> margin(const std::string& set, const std::function<void(firebird::Statement&)>& bind)
    {
        firebird::Statement update(transaction);
        update.setSql("update produtos_precos set " + set + " where fil_codigo = 1 and pro_codigo = 1");
        bind(update);
        try {
            update.execute();
        } catch (const firebird::Error&) {
            return std::nullopt;
        }
        firebird::Statement read(transaction);
        read.setSql("select pro_venda, pro_custo, pro_margem from produtos_precos where fil_codigo = 1 and pro_codigo = 1");
        read.open();
        const std::string margin = read.field("PRO_MARGEM").asText();
        read.close();
        return margin;
    }

    // Stores the two amounts as hundredths, then runs the closing margin
    // statement itself, as the run and the undo send it. The statement
    // passes over a row its arithmetic fails on, which keeps its margin.
    std::optional<std::string> closingMargin(std::int64_t sale, std::int64_t cost)
    {
        const auto stored = margin("pro_venda = :V, pro_custo = :C, pro_margem = :M", [&](firebird::Statement& s) {
            s.setDecimal("V", firebird::Decimal{sale, -2});
            s.setDecimal("C", firebird::Decimal{cost, -2});
            s.setDecimal("M", firebird::Decimal{kUntouched, -2});
        });
        if (!stored)
            return std::nullopt;
        firebird::Statement closing(transaction);
        closing.setSql(std::string(data::sql::recomputeMargins.text));
        closing.execute();
        const auto after = margin("pro_margem = pro_margem", [](firebird::Statement&) {});
        if (after == hundredthsText(kUntouched))
            return std::nullopt;
        return after;
    }

    // A margin no case computes: the closing statement left the row alone.
    static constexpr std::int64_t kUntouched = -1234567;

    static std::string hundredthsText(std::int64_t hundredths) { return firebird::Decimal{hundredths, -2}.text(); }

    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}};
    firebird::Connection connection{"pharmacy", pharmacy.settings()};
    firebird::Transaction transaction{connection, firebird::Isolation::ReadCommittedNoWait};
};

}  // namespace

TEST_F(StoredPriceTest, ColumnKeepsHundredthsRoundedHalfAwayFromZero)
{
    for (const std::int64_t count : {std::int64_t{0}, std::int64_t{49}, std::int64_t{50}, std::int64_t{-49},
                                     std::int64_t{-50}, std::int64_t{123449}, std::int64_t{123450}, int64Max,
                                     -int64Max}) {
        SCOPED_TRACE(count);
        firebird::Statement write(transaction);
        write.setSql("update produtos_precos set pro_venda = :V where fil_codigo = 1 and pro_codigo = 1");
        write.setDecimal("V", firebird::Decimal{count, -4});
        write.execute();
        firebird::Statement read(transaction);
        read.setSql("select pro_venda from produtos_precos where fil_codigo = 1 and pro_codigo = 1");
        read.open();
        EXPECT_EQ(read.field("PRO_VENDA").asText(), hundredthsText(pricing::storedHundredths(pricing::Money{count})));
        read.close();
    }
}

// The quotient takes four places by scaling the dividend up as far as 64
// bits allow and dropping trailing zeros of the divisor for the rest; the
// truncated quotient is scaled up for whatever is still missing. Then less
// one, times 100. Each row: stored sale and cost in hundredths.
TEST_F(StoredPriceTest, ClosingMarginAsTheServerComputesIt)
{
    const struct {
        const char* why;
        std::int64_t sale;
        std::int64_t cost;
    } cases[] = {
        {"ordinary, truncated", 700, 600},
        {"ordinary, exact", 1300, 1000},
        {"below cost", 1, 10000},
        {"largest sale over 0.01", 9223372036855, 1},
        {"first sale past it: times 100 overflows", 9223372036856, 1},
        {"the issue's row", 9999999999999, 1},
        {"largest sale over 0.03", 27670116110567, 3},
        {"first past it", 27670116110568, 3},
        {"dividend scaled three times, divisor gives the fourth", 922337203685577, 100},
        {"first past it", 922337203685578, 100},
        {"dividend scaled three times, quotient once: digits lost", 922337203685500, 101},
        {"dividend scaled twice, divisor twice", 9000000000000000, 10000},
        {"the issue's sale of 900000000000000.00 over 1.00", 90000000000000000, 100},
        {"dividend not scaled, quotient cannot be", int64Max, 1},
        {"dividend not scaled, divisor gives all four", int64Max, 1000000},
        {"dividend not scaled, quotient scaled four times", int64Max, 9223372036854775},
        {"largest amounts, equal", int64Max, int64Max},
        {"quotient just scaled", 92233720368547758, 1000001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto expected = pricing::closingMarginHundredths(c.sale, c.cost);
        ASSERT_NE(expected, kUntouched);
        const auto actual = closingMargin(c.sale, c.cost);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << c.sale << " / " << c.cost;
        if (expected) {
            EXPECT_EQ(*actual, hundredthsText(*expected));
            // On a shelf's amounts the run's own margin is the same formula:
            // it differs from the statement's by less than the hundredth the
            // quotient's four places lose.
            if (c.sale <= 100000000 && c.cost <= 100000000) {
                const double walk =
                    pricing::marginPercent(pricing::Money{c.sale * 100}, pricing::Money{c.cost * 100});
                EXPECT_NEAR(walk * 100.0, static_cast<double>(*expected), 1.0);
            }
        }
    }
    // The model's own arithmetic on two of them.
    EXPECT_EQ(pricing::closingMarginHundredths(700, 600), 1666);
    EXPECT_EQ(pricing::closingMarginHundredths(922337203685500, 101), std::int64_t{91320515216386130 - 10000});
}

// PRO_MARGEM takes the double the run computes, scaled to hundredths in
// double precision: at 2^63 hundredths the server stores it wrapped around
// (no error), beyond it fails; -2^63 hundredths is kept.
TEST_F(StoredPriceTest, MarginColumnTakesDoublesBelowTwoToTheSixtyThird)
{
    const double below = 92233720368547744.0;   // the double just below 2^63 / 100
    const double at = 92233720368547760.0;      // rounds to 2^63 hundredths
    for (const double value : {0.0, -100.0, 1e15, below, -below, at, -at, 1e17, -1e17}) {
        SCOPED_TRACE(value);
        const auto stored = margin("pro_margem = :M", [&](firebird::Statement& s) { s.setDouble("M", value); });
        const bool storedAsItIs = stored && !stored->empty() && ((*stored)[0] == '-') == (value < 0) &&
                                  std::abs(std::stod(*stored) - value) <= std::abs(value) * 1e-15;
        EXPECT_EQ(storedAsItIs, pricing::marginFitsColumn(value)) << stored.value_or("<refused>");
    }
}
