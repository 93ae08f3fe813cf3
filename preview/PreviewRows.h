// The rows of a dry run's preview: every product the run would write and
// every row of the list it would not, as its report lists them and in the
// report's order. Copied from the run's journal once the run ended, so that
// the preview outlives the journal (the next run clears it): each row a
// fixed record of 80 bytes, the texts (barcode, description, class) packed
// one after the other in one buffer. 100,000 rows take about 12 MB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update/RowOutcome.h"

namespace report {
class RunJournal;
}

namespace preview {

// What happens to a row, as the preview tells rows apart and filters them.
enum class Kind : std::uint8_t {
    Raised,         // written, pack sale price up
    Lowered,        // written, pack sale price down
    Unchanged,      // written, same pack sale price
    FirstAtBranch,  // written, no price row at the branch before
    NotWritten,     // not found, fails the fraction test, or passed over
};

class PreviewRows {
public:
    // Amounts in ten-thousandths, as stored (two decimals).
    struct Row {
        std::int64_t packSaleBefore = 0;
        std::int64_t packSaleAfter = 0;
        std::int64_t unitSaleBefore = 0;
        std::int64_t unitSaleAfter = 0;
        std::int64_t packCostBefore = 0;
        std::int64_t packCostAfter = 0;
        std::int64_t changeHundredths = 0;  // change of the pack sale price, 1250 is 12,50 %
        std::uint32_t text = 0;             // barcode, description, class, one after the other
        std::int32_t code = 0;              // the product's; 0 for a row not written
        std::uint16_t barcodeSize = 0;
        std::uint16_t descriptionSize = 0;
        std::uint16_t classSize = 0;
        Kind kind = Kind::NotWritten;
        update::RowOutcome outcome = update::RowOutcome::Written;  // why a row is not written
        bool hasBefore = false;  // the "before" amounts hold a price
        bool hasChange = false;  // changeHundredths holds one
        bool written() const { return kind != Kind::NotWritten; }
    };

    PreviewRows() = default;
    // The journal's products and rows not written, in the report's order.
    static PreviewRows fromJournal(const report::RunJournal& journal);

    std::size_t size() const { return rows_.size(); }
    const Row& row(std::size_t index) const { return rows_[index]; }
    std::string_view barcode(const Row& row) const { return text(row.text, row.barcodeSize); }
    std::string_view description(const Row& row) const
    {
        return text(row.text + row.barcodeSize, row.descriptionSize);
    }
    std::string_view classCode(const Row& row) const
    {
        return text(row.text + row.barcodeSize + row.descriptionSize, row.classSize);
    }

    // The memory the rows hold.
    std::size_t bytes() const { return rows_.capacity() * sizeof(Row) + texts_.capacity(); }

private:
    std::string_view text(std::uint32_t at, std::size_t size) const { return {texts_.data() + at, size}; }
    std::uint32_t addTexts(std::string_view barcode, std::string_view description, std::string_view classCode);

    std::vector<Row> rows_;
    std::string texts_;
};

}  // namespace preview
