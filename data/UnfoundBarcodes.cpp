// Why barcodes were not found, a batch at a time.
#include "data/UnfoundBarcodes.h"

#include "data/BatchSlots.h"
#include "data/ProductLookup.h"
#include "firebird/Error.h"

#include <algorithm>

namespace data {

struct UnfoundBarcodes::Batch {
    Batch(firebird::Transaction& tr, int capacity)
        : query(tr, std::string(batch::unfoundBarcodesName), batch::unfoundBarcodesText(capacity)),
          barcodes(query, {"BAR_CODIGO"}, capacity)
    {
    }
    firebird::Statement query;
    BatchSlots barcodes;
};

UnfoundBarcodes::UnfoundBarcodes(firebird::Transaction& tr) : transaction_(tr) {}

UnfoundBarcodes::~UnfoundBarcodes() = default;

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
    Batch& batch = batchFor(batches_, transaction_, count);
    firebird::Statement& query = batch.query;
    query.close();
    batch.barcodes.bind(query, count, [&](int k, const BatchSlots::Row& row) { query.setText(row[0], barcodes[k]); });
    query.open();
    for (; !query.eof(); query.next()) {
        const int k = query.field("ROW_INDEX").asInt();
        if (k < 0 || k >= count)
            throw firebird::Error(query.name() + ": row index " + std::to_string(k) + " out of range");
        reasons[k] = unfoundOfReason(query.field("REASON").asInt());
    }
    query.close();
}

}  // namespace data
