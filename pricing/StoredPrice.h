// What the pharmacy database makes of the amounts the run writes. Its price
// columns are NUMERIC(18,2): a signed 64-bit count of hundredths, rounded
// half away from zero from the four places an amount is sent with. After the
// walk the closing margin statement recomputes
//     pro_margem = (((pro_venda / pro_custo) -1)* 100)
// in the server's decimal arithmetic: the quotient of two amounts of two
// places has four, the dividend is scaled up by as many of the four powers of
// ten as fit in 64 bits, the divisor loses trailing zeros for the rest, the
// quotient is truncated and scaled up for whatever is still missing; every
// step that leaves 64 bits fails the statement ("Integer overflow",
// "numeric value is out of range"). A price stored where that statement
// fails would fail it on every later run, so the run never writes one.
#pragma once

#include <cstdint>
#include <optional>

#include "pricing/Money.h"

namespace pricing {

// The hundredths a NUMERIC(18,2) column keeps of `amount`.
std::int64_t storedHundredths(Money amount);

// The margin of a product: ((sale / cost) - 1) * 100, a percentage of the
// cost; 0 without a cost. The run writes it from the amounts it computed, in
// long double; the closing margin statement (data/Sql.h) computes the same
// formula again on the stored amounts, which closingMarginHundredths models.
double marginPercent(Money sale, Money cost);

// The margin, in hundredths of a percent, that the closing margin statement
// stores for a row with these stored sale and cost hundredths; empty when
// the statement's arithmetic fails on them. The statement only touches rows
// whose sale and cost are both positive.
std::optional<std::int64_t> closingMarginHundredths(std::int64_t saleHundredths, std::int64_t costHundredths);

// Whether PRO_MARGEM takes `margin` (a double percentage) as it is: the
// server scales it to hundredths in double precision; at 2^63 hundredths it
// stores the value wrapped around to the most negative one, beyond it fails.
bool marginFitsColumn(double margin);

}  // namespace pricing
