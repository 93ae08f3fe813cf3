// The preview's rows, copied from the run's journal.
#include "preview/PreviewRows.h"

#include "report/PriceReport.h"
#include "report/RunJournal.h"

namespace preview {

// The size the README gives for a row.
static_assert(sizeof(PreviewRows::Row) == 80);

namespace {

// Never gives NotWritten: a journal product is a written row, and fromJournal sets that kind
// itself for the others.
Kind kindOf(report::PriceChange change)
{
    switch (change) {
    case report::PriceChange::Raised: return Kind::Raised;
    case report::PriceChange::Lowered: return Kind::Lowered;
    case report::PriceChange::Unchanged: return Kind::Unchanged;
    case report::PriceChange::FirstAtBranch: break;
    }
    return Kind::FirstAtBranch;
}

}  // namespace

// Returns where the barcode starts. The order of the three appends is the one the accessors count
// on: with a 13-byte barcode, the description is read from 13 bytes further on. Rows keep offsets,
// not pointers, so the buffer may grow or move; its size must fit in 32 bits.
std::uint32_t PreviewRows::addTexts(std::string_view barcode, std::string_view description,
                                    std::string_view classCode)
{
    const auto at = static_cast<std::uint32_t>(texts_.size());
    texts_.append(barcode).append(description).append(classCode);
    return at;
}

PreviewRows PreviewRows::fromJournal(const report::RunJournal& journal)
{
    PreviewRows rows;
    const std::vector<std::uint32_t> order = report::PriceReport::productOrder(journal);
    // One row for each product and each row not written, so the records are allocated just once.
    rows.rows_.reserve(order.size() + journal.rowsNotWritten());
    for (const std::uint32_t index : order) {
        const report::RunJournal::Product p = journal.product(index);
        Row r;
        r.code = p.code;
        r.text = rows.addTexts(p.barcode, p.description, p.classCode);
        // The sizes are kept in 16 bits, so a text must stay under 65,536 bytes for the accessors
        // to find it and those after it.
        r.barcodeSize = static_cast<std::uint16_t>(p.barcode.size());
        r.descriptionSize = static_cast<std::uint16_t>(p.description.size());
        r.classSize = static_cast<std::uint16_t>(p.classCode.size());
        // The flag, not the amount, tells a missing price from a price of zero.
        if (p.before) {
            r.hasBefore = true;
            r.packSaleBefore = p.before->packSale;
            r.unitSaleBefore = p.before->unitSale;
            r.packCostBefore = p.before->packCost;
        }
        r.packSaleAfter = p.after.packSale;
        r.unitSaleAfter = p.after.unitSale;
        r.packCostAfter = p.after.packCost;
        if (const auto change = report::PriceReport::changeHundredths(p)) {
            r.hasChange = true;
            r.changeHundredths = *change;
        }
        r.kind = kindOf(p.change);
        rows.rows_.push_back(r);
    }
    for (std::size_t i = 0; i < journal.rowsNotWritten(); ++i) {
        const report::RunJournal::RowNotWritten n = journal.rowNotWritten(i);
        Row r;
        // These rows have no class, so classSize stays 0; the code, amounts and flags also keep
        // their defaults.
        r.text = rows.addTexts(n.barcode, n.description, {});
        r.barcodeSize = static_cast<std::uint16_t>(n.barcode.size());
        r.descriptionSize = static_cast<std::uint16_t>(n.description.size());
        r.kind = Kind::NotWritten;
        r.outcome = n.outcome;
        rows.rows_.push_back(r);
    }
    // The text buffer grew by appending and may hold spare capacity, which bytes() would count.
    rows.texts_.shrink_to_fit();
    return rows;
}

}  // namespace preview
