// Why barcodes were not found, a batch at a time.
#include "data/UnfoundBarcodes.h"

#include "data/ProductLookup.h"
#include "data/Sql.h"
#include "firebird/Error.h"

#include <algorithm>

namespace data {

struct UnfoundBarcodes::Batch {
    Batch(firebird::Transaction& tr, int capacity)
        : query(tr, std::string(sql::unfoundBarcodesName), sql::unfoundBarcodesText(capacity)),
          used(query.parameter("N"))
    {
        for (int k = 0; k < capacity; ++k)
            barcodes.push_back(query.parameter(sql::batch::slot("BAR_CODIGO", k)));
    }
    firebird::Statement query;
    firebird::Parameter used;
    std::vector<firebird::Parameter> barcodes;
};

UnfoundBarcodes::UnfoundBarcodes(firebird::Transaction& tr) : transaction_(tr) {}

UnfoundBarcodes::~UnfoundBarcodes() = default;

UnfoundBarcodes::Batch& UnfoundBarcodes::batchFor(int count)
{
    const int capacity = sql::batchCapacity(count);
    std::unique_ptr<Batch>& batch = batches_[capacity];
    if (!batch)
        batch = std::make_unique<Batch>(transaction_, capacity);
    return *batch;
}

std::vector<Unfound> UnfoundBarcodes::why(const std::vector<std::string>& barcodes)
{
    std::vector<Unfound> reasons(barcodes.size(), Unfound::NoProduct);
    for (std::size_t first = 0; first < barcodes.size(); first += ProductLookup::kMaxBatch) {
        const int count = static_cast<int>(std::min<std::size_t>(ProductLookup::kMaxBatch, barcodes.size() - first));
        whyChunk(barcodes.data() + first, count, reasons.data() + first);
    }
    return reasons;
}

void UnfoundBarcodes::whyChunk(const std::string* barcodes, int count, Unfound* reasons)
{
    Batch& batch = batchFor(count);
    firebird::Statement& query = batch.query;
    query.close();
    query.setInt(batch.used, count);
    for (int k = 0; k < static_cast<int>(batch.barcodes.size()); ++k) {
        if (k < count)
            query.setText(batch.barcodes[static_cast<std::size_t>(k)], barcodes[k]);
        else
            query.setNull(batch.barcodes[static_cast<std::size_t>(k)]);
    }
    query.open();
    for (; !query.eof(); query.next()) {
        const int k = query.field("ROW_INDEX").asInt();
        if (k < 0 || k >= count)
            throw firebird::Error(query.name() + ": row index " + std::to_string(k) + " out of range");
        reasons[k] = query.field("REASON").asInt() == 1 ? Unfound::ClassNotTicked : Unfound::NoPriceRow;
    }
    query.close();
}

}  // namespace data
