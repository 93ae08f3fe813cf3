// The run's journal: compact records and their texts.
#include "report/RunJournal.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace report {

namespace {

// Must stay larger than the texts of one record taken together: three texts of at most 1000 bytes
// each fit easily, so a fresh block has room for any record.
constexpr std::size_t kBlock = std::size_t(1) << 16;
// Longer texts are cut (at a character boundary): the list's descriptions
// are 50 characters wide.
constexpr std::size_t kLongestText = 1000;

// The limit also lets the sizes of the texts fit the 16-bit fields of the records.
std::string_view cut(std::string_view text)
{
    if (text.size() <= kLongestText)
        return text;
    std::size_t end = kLongestText;
    // Steps back while the first byte left out is a continuation byte. With a two-byte character
    // at bytes 999 and 1000, the cut moves from 1000 to 999 and the whole character goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::int64_t asStored(std::int64_t tenThousandths)
{
    // The remainder has the sign of the amount, so the two branches below round away from zero on
    // either side: 123450 becomes 123500 and -123450 becomes -123500, while 123449 becomes 123400.
    const std::int64_t rest = tenThousandths % 100;  // the sign of the amount
    const std::int64_t cents = tenThousandths - rest;
    // Close to the limits of 64 bits the amount is cut to the cent instead of rounded, since the
    // addition would overflow.
    if (rest >= 50 && cents <= std::numeric_limits<std::int64_t>::max() - 100)
        return cents + 100;
    if (rest <= -50 && cents >= std::numeric_limits<std::int64_t>::min() + 100)
        return cents - 100;
    return cents;
}

// Texts one after the other in blocks that never move, so that the journal
// grows without copying what it holds. A text never straddles two blocks.
class RunJournal::Texts {
public:
    // Where the texts begin: block number times the block size plus the offset.
    std::uint32_t add(std::initializer_list<std::string_view> texts)
    {
        // The sizes are summed first so that all the texts of a record go into the same block, one
        // right after the other; product() and rowNotWritten() find the later texts by adding the
        // sizes of the earlier ones.
        std::size_t size = 0;
        for (auto t : texts)
            size += t.size();
        if (blocks_.empty() || used_ + size > kBlock) {
            blocks_.push_back(std::make_unique<char[]>(kBlock));
            used_ = 0;
        }
        // Offset 10 in the third block gives 2 * 65536 + 10 = 131082, which at() splits again by
        // division and remainder. 32 bits cover 65,536 blocks, or 4 GiB of texts.
        const auto at = static_cast<std::uint32_t>((blocks_.size() - 1) * kBlock + used_);
        for (auto t : texts) {
            std::copy(t.begin(), t.end(), blocks_.back().get() + used_);
            used_ += t.size();
        }
        return at;
    }
    std::string_view at(std::uint32_t where, std::size_t size) const
    {
        return {blocks_[where / kBlock].get() + where % kBlock, size};
    }
    void clear()
    {
        blocks_.clear();
        used_ = 0;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;
};

// The constructor and the destructor are defined here because Texts is only declared in the
// header, and unique_ptr needs the complete type to delete it.
RunJournal::RunJournal() : texts_(std::make_unique<Texts>()) {}
RunJournal::~RunJournal() = default;

void RunJournal::clear()
{
    written_.clear();
    skipped_.clear();
    texts_->clear();
    rows_ = 0;
    notWritten_.clear();
    merged_.clear();
    // An empty merged list is the right one for no writes, so it counts as up to date. Views
    // handed out before this call no longer point to anything.
    mergedValid_ = true;
}

namespace {

// The barcode the run looked the row up by: its first 13 characters.
std::string_view lookedUpBarcode(const RunJournal::Row& row)
{
    const std::string_view code = row.barcode;
    std::size_t characters = 0;
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes. In a code of 14 digits
    // the count reaches 14 at offset 13, and the first 13 are returned.
    for (std::size_t at = 0; at < code.size(); ++at)
        if ((static_cast<unsigned char>(code[at]) & 0xC0) != 0x80 && ++characters > 13)
            return code.substr(0, at);
    return code;
}

}  // namespace

void RunJournal::productWritten(const Write& write)
{
    const std::string_view code = cut(lookedUpBarcode(write.row));
    const std::string_view description = cut(trimmed(write.row.description));
    const std::string_view classCode = cut(trimmed(write.classCode));
    Written w;
    // The order barcode, description, class is the one product() relies on when it works out the
    // offsets.
    w.text = texts_->add({code, description, classCode});
    w.barcodeSize = static_cast<std::uint16_t>(code.size());
    w.descriptionSize = static_cast<std::uint16_t>(description.size());
    w.classSize = static_cast<std::uint16_t>(classCode.size());
    w.code = write.code;
    if (write.before) {
        // Tells a product without a price row from one whose prices were all zero, as the record's
        // prices are zero in both cases.
        w.hadBranchRow = true;
        w.before = *write.before;
        w.unitsBefore = write.unitsBefore;
    }
    w.after = write.after;
    w.unitsAfter = write.unitsAfter;
    written_.push_back(w);
    mergedValid_ = false;
}

void RunJournal::rowDone(const Row& row, update::RowOutcome outcome)
{
    // Counts every row, also a written one, whose record productWritten has already made. The
    // merged list stays valid, since it depends on the writes alone.
    ++rows_;
    if (outcome == update::RowOutcome::Written)
        return;
    ++notWritten_[outcome];
    const std::string_view code = cut(lookedUpBarcode(row));
    const std::string_view description = cut(trimmed(row.description));
    Skipped s;
    s.text = texts_->add({code, description});
    s.barcodeSize = static_cast<std::uint16_t>(code.size());
    s.descriptionSize = static_cast<std::uint16_t>(description.size());
    s.outcome = outcome;
    skipped_.push_back(s);
}

const std::vector<std::pair<std::uint32_t, std::uint32_t>>& RunJournal::merged() const
{
    if (mergedValid_)
        return merged_;
    std::vector<std::uint32_t> order(written_.size());
    std::iota(order.begin(), order.end(), 0u);
    // The sort must be stable: writes of the same product stay in the order they were made, so
    // each group starts with the earliest and ends with the latest.
    std::stable_sort(order.begin(), order.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return written_[a].code < written_[b].code; });
    merged_.clear();
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && written_[order[j + 1]].code == written_[order[i]].code)
            ++j;
        // Products written in the order 7, 3, 7 sort to the indexes 1, 0, 2 and give the pairs (1,
        // 1) and (0, 2). A product written once has the same index twice.
        merged_.emplace_back(order[i], order[j]);
        i = j + 1;
    }
    mergedValid_ = true;
    return merged_;
}

std::size_t RunJournal::productCount() const { return merged().size(); }

RunJournal::Product RunJournal::product(std::size_t index) const
{
    // An index out of range throws std::out_of_range here.
    const auto [firstIndex, lastIndex] = merged().at(index);
    const Written& first = written_[firstIndex];
    const Written& last = written_[lastIndex];
    Product p;
    p.code = last.code;
    p.barcode = texts_->at(last.text, last.barcodeSize);
    p.description = texts_->at(last.text + last.barcodeSize, last.descriptionSize);
    p.classCode = texts_->at(last.text + last.barcodeSize + last.descriptionSize, last.classSize);
    // The price before comes from the first write, because the later ones already found what this
    // run had written. A pack going from 10,00 to 12,00 and back to 10,00 ends up Unchanged.
    if (first.hadBranchRow) {
        p.before = first.before;
        p.unitsBefore = first.unitsBefore;
    }
    p.after = last.after;
    p.unitsAfter = last.unitsAfter;
    // Only the pack sale price decides; a product whose cost or unit price alone changed is
    // Unchanged.
    if (!p.before)
        p.change = PriceChange::FirstAtBranch;
    else if (p.after.packSale > p.before->packSale)
        p.change = PriceChange::Raised;
    else if (p.after.packSale < p.before->packSale)
        p.change = PriceChange::Lowered;
    else
        p.change = PriceChange::Unchanged;
    return p;
}

RunJournal::RowNotWritten RunJournal::rowNotWritten(std::size_t index) const
{
    const Skipped& s = skipped_.at(index);
    return {texts_->at(s.text, s.barcodeSize), texts_->at(s.text + s.barcodeSize, s.descriptionSize), s.outcome};
}

RunJournal::Counts RunJournal::counts() const
{
    Counts c;
    c.rows = rows_;
    // Counts writes, while products below counts merged products: writes of 7, 3, 7 give 3 and 2.
    // The four counts by change add up to products.
    c.productsWritten = static_cast<int>(written_.size());
    c.notWritten = notWritten_;
    const std::size_t products = productCount();
    c.products = static_cast<int>(products);
    // product() asks for the merged list each time, but it is sorted at most once for the whole
    // loop.
    for (std::size_t i = 0; i < products; ++i) {
        switch (product(i).change) {
        case PriceChange::Raised: ++c.raised; break;
        case PriceChange::Lowered: ++c.lowered; break;
        case PriceChange::Unchanged: ++c.unchanged; break;
        case PriceChange::FirstAtBranch: ++c.firstAtBranch; break;
        }
    }
    return c;
}

}  // namespace report
