// Look-ups in the table of price-type codes.
#include "pricing/PriceType.h"

#include <algorithm>

namespace pricing {

std::optional<std::size_t> rateColumnIndex(std::string_view column)
{
    const auto sameName = [column](std::string_view name) {
        // The size test comes first because std::equal reads as many characters of the column as
        // the name has; it also keeps CUSTO17 from matching CUSTO175.
        return name.size() == column.size() &&
               std::equal(name.begin(), name.end(), column.begin(), [](char a, char b) {
                   // Only the caller's letter is raised, a to z alone, since the table's names are
                   // already capitals: custo17 gives index 2.
                   return a == ((b >= 'a' && b <= 'z') ? char(b - 'a' + 'A') : b);
               });
    };
    for (std::size_t i = 0; i < rateColumnNames.size(); ++i)
        if (sameName(rateColumnNames[i]))
            return i;
    return std::nullopt;
}

const PriceType* findPriceType(int priceType)
{
    const auto found = std::find_if(priceTypes.begin(), priceTypes.end(),
                                    [priceType](const PriceType& type) { return type.code == priceType; });
    // The pointer leads into the constant table itself, so it stays valid and is never freed.
    return found == priceTypes.end() ? nullptr : &*found;
}

std::optional<RateColumns> rateColumnsFor(int priceType)
{
    const PriceType* type = findPriceType(priceType);
    if (!type)
        return std::nullopt;
    return type->columns;
}

}  // namespace pricing
