// The numbered parameters of one batched block (data/BatchBlock.h), found
// once for its capacity: :N, the rows used, and for every row k the
// parameters NAME_k of each of the block's per-row names. Binding a batch
// fills the rows used and leaves the others null, so that a block prepared
// for a capacity carries any batch it holds.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "data/BatchBlock.h"
#include "firebird/Statement.h"

namespace data {

class BatchSlots {
public:
    // One row's parameters, in the order of the names.
    using Row = std::vector<firebird::Parameter>;

    BatchSlots(const firebird::Statement& block, const std::vector<std::string_view>& names, int capacity);

    // Binds :N to `count`, rows 0 to count - 1 by `bindRow(k, its
    // parameters)`, and every parameter of the rows from `count` on to null.
    void bind(firebird::Statement& block, int count, const std::function<void(int k, const Row& row)>& bindRow) const;

private:
    firebird::Parameter used_;
    std::vector<Row> rows_;
};

// The batch in `batches` for the capacity that holds `count` rows
// (batch::capacityFor), made with `transaction` on first use.
template <class Batch>
Batch& batchFor(std::map<int, std::unique_ptr<Batch>>& batches, firebird::Transaction& transaction, int count)
{
    const int capacity = batch::capacityFor(count);
    std::unique_ptr<Batch>& made = batches[capacity];
    if (!made)
        made = std::make_unique<Batch>(transaction, capacity);
    return *made;
}

}  // namespace data
