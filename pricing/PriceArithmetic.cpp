// The fraction test, the choice of rate columns and the price arithmetic.
//
// No floating-point operation here can divide by zero, overflow or be invalid:
// divisors are checked first and the inputs are finite doubles, whose products
// with 10000 stay far inside the long double range. So the run never depends
// on how floating-point faults are configured.
#include "pricing/PriceArithmetic.h"

#include <cmath>
#include <variant>

#include "pricing/StoredPrice.h"

namespace pricing {

namespace {

bool usesStateRule(const std::string& branchState)
{
    return branchState == "MG" || branchState == "SP";
}

std::variant<PriceSet, std::string> evaluate(double cost, double salePrice, int unitsPerPack)
{
    if (unitsPerPack <= 0)
        return "A quantidade de fração (QTD_FRAC) é " + std::to_string(unitsPerPack) +
               ": o produto não tem preço por unidade.";
    if (!std::isfinite(cost) || !std::isfinite(salePrice))
        return std::string("O custo ou o preço de venda não é um número.");

    const long double c = cost;
    const long double s = salePrice;
    const long double units = unitsPerPack;

    // Kept in the listed order; each amount is rounded exactly once.
    const auto packCost = Money::nearest(c * 10000.0L);
    const auto fractionCost = Money::nearest((c / units) * 10000.0L);
    const auto packSale = Money::nearest(s * 10000.0L);
    const auto fractionSale = Money::nearest((s / units) * 10000.0L);
    if (!packCost || !fractionCost || !packSale || !fractionSale)
        return std::string("O custo ou o preço de venda é grande demais para ser gravado.");

    return PriceSet{*packCost, *fractionCost, *packSale, *fractionSale,
                    marginPercent(*packSale, *packCost)};
}

}  // namespace

bool qualifies(int unitsPerPack, int productUnitsPerPack)
{
    return unitsPerPack >= productUnitsPerPack;
}

std::optional<RateColumns> chooseRateColumns(const std::string& branchState, int priceType,
                                             const std::string& classCode)
{
    if (usesStateRule(branchState))
        return rateColumnsFor(classCode == "GEN" ? 12 : 18);
    return rateColumnsFor(priceType);
}

std::vector<RateColumns> usableRateColumns(const std::string& branchState, int priceType)
{
    std::vector<RateColumns> usable;
    if (usesStateRule(branchState)) {
        usable.push_back(*rateColumnsFor(12));
        usable.push_back(*rateColumnsFor(18));
    } else if (const auto columns = rateColumnsFor(priceType)) {
        usable.push_back(*columns);
    }
    return usable;
}

std::vector<std::string> usableRateColumnNames(const std::string& branchState, int priceType)
{
    std::vector<std::string> names;
    for (const RateColumns& pair : usableRateColumns(branchState, priceType)) {
        names.emplace_back(pair.cost);
        names.emplace_back(pair.sale);
    }
    return names;
}

std::optional<std::string> priceTypeProblem(const std::string& branchState, int priceType)
{
    if (usesStateRule(branchState) || findPriceType(priceType))
        return std::nullopt;
    // Where the value is and what would work, for the technician.
    std::string values;
    for (const PriceType& type : priceTypes)
        values += (values.empty() ? "" : ", ") + std::to_string(type.code);
    return "O tipo de preço " + std::to_string(priceType) +
           " da filial ativa (coluna FIL_TIPOPRECO da tabela FILIAIS) não corresponde a nenhuma alíquota de ICMS. "
           "Os valores que servem: " + values + " (175 é 17,5 %).";
}

std::optional<PriceSet> computePriceSet(double cost, double salePrice, int unitsPerPack)
{
    auto outcome = evaluate(cost, salePrice, unitsPerPack);
    if (auto* prices = std::get_if<PriceSet>(&outcome))
        return *prices;
    return std::nullopt;
}

std::optional<std::string> priceSetProblem(double cost, double salePrice, int unitsPerPack)
{
    auto outcome = evaluate(cost, salePrice, unitsPerPack);
    if (auto* problem = std::get_if<std::string>(&outcome))
        return *problem;
    return std::nullopt;
}

RowPrices pricesForRow(const RowRates& rates, int unitsPerPack)
{
    if (unitsPerPack <= 0)
        return {std::nullopt, PriceProblem::NoUnitQuantity};
    if (!rates.sale || !(*rates.sale > 0.0))
        return {std::nullopt, PriceProblem::NoSalePrice};
    if (rates.cost && *rates.cost < 0.0)
        return {std::nullopt, PriceProblem::NegativeCost};

    const auto prices = computePriceSet(rates.cost.value_or(0.0), *rates.sale, unitsPerPack);
    if (!prices || !marginFitsColumn(prices->margin))
        return {std::nullopt, PriceProblem::OutOfRange};
    // The closing margin statement takes the row when both stored amounts
    // are positive; it must be able to compute it on this and every later run.
    const std::int64_t sale = storedHundredths(prices->packSale);
    const std::int64_t cost = storedHundredths(prices->packCost);
    if (sale > 0 && cost > 0 && !closingMarginHundredths(sale, cost))
        return {std::nullopt, PriceProblem::OutOfRange};
    // The unit prices as the columns keep them, to the cent.
    if (storedHundredths(prices->fractionSale) == 0 || (cost > 0 && storedHundredths(prices->fractionCost) == 0))
        return {std::nullopt, PriceProblem::UnitPriceZero};
    return {prices, std::nullopt};
}

}  // namespace pricing
