// Look-ups in the table of price-type codes.
#include "pricing/PriceType.h"

#include <algorithm>

namespace pricing {

const PriceType* findPriceType(int tipoPreco)
{
    const auto found = std::find_if(priceTypes.begin(), priceTypes.end(),
                                    [tipoPreco](const PriceType& type) { return type.code == tipoPreco; });
    return found == priceTypes.end() ? nullptr : &*found;
}

std::optional<std::string> buttonCaptionFor(int tipoPreco)
{
    const PriceType* type = findPriceType(tipoPreco);
    if (!type)
        return std::nullopt;
    // Two blanks before the hyphen, as on every caption the button has had.
    return "ATUALIZAR PREÇOS  - " + std::string(type->rateLabel) + "% ICMS";
}

std::optional<RateColumns> rateColumnsFor(int tipoPreco)
{
    const PriceType* type = findPriceType(tipoPreco);
    if (!type)
        return std::nullopt;
    return type->columns;
}

}  // namespace pricing
