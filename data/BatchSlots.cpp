// Binding a batch's rows.
#include "data/BatchSlots.h"

#include <string>

namespace data {

BatchSlots::BatchSlots(const firebird::Statement& block, const std::vector<std::string_view>& names, int capacity)
    : used_(block.parameter("N"))
{
    rows_.reserve(static_cast<std::size_t>(capacity));
    for (int k = 0; k < capacity; ++k) {
        Row& row = rows_.emplace_back();
        for (std::string_view name : names)
            row.push_back(block.parameter(batch::slot(name, k)));
    }
}

void BatchSlots::bind(firebird::Statement& block, int count,
                      const std::function<void(int k, const Row& row)>& bindRow) const
{
    block.setInt(used_, count);
    for (int k = 0; k < static_cast<int>(rows_.size()); ++k) {
        const Row& row = rows_[static_cast<std::size_t>(k)];
        if (k < count) {
            bindRow(k, row);
            continue;
        }
        for (const firebird::Parameter& p : row)
            block.setNull(p);
    }
}

}  // namespace data
