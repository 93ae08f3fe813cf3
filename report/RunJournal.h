// What one update run did with each row of the price list, for its summary
// and its report: of every product written, the active branch's price row
// before and after the write; of every row not written, its barcode, its
// description in the list and why. It takes plain values of its own
// (RunJournal::Row, RunJournal::Write); the reporter makes them of the run's
// signals as the run walks (report/JournalEntry.h).
//
// A list may hold 100,000 rows, so nothing here keeps a row: a product
// written is one fixed record of 88 bytes and a row not written one of 12,
// their texts (barcode, description, class) packed one after the other in
// blocks of 64 KiB.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/RowOutcome.h"

namespace report {

// What the run did to a product's pack sale price at the branch.
enum class PriceChange { Raised, Lowered, Unchanged, FirstAtBranch };

// A branch's price row as the price columns hold it (two decimals), in
// ten-thousandths like Money.
struct ShelfPrices {
    std::int64_t packCost = 0;
    std::int64_t unitCost = 0;
    std::int64_t packSale = 0;
    std::int64_t unitSale = 0;
    friend bool operator==(const ShelfPrices&, const ShelfPrices&) = default;
};

// An amount of ten-thousandths as a two-decimal price column stores it:
// rounded to the cent, halves away from zero, as the server does.
std::int64_t asStored(std::int64_t tenThousandths);

class RunJournal {
public:
    RunJournal();
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Forgets everything: a new run starts.
    void clear();

    // A row of the price list: its texts as the list gives them.
    struct Row {
        std::string_view barcode;  // CODBAR whole: the journal keeps the 13 characters it was looked up by
        std::string_view description;
    };
    // A product written from a row: the branch's price row before and after.
    struct Write {
        Row row;
        std::int32_t code = 0;
        std::string_view classCode;
        std::optional<ShelfPrices> before;  // none: the first price row at the branch
        int unitsBefore = 0;
        ShelfPrices after;  // what was written, as the price columns store it
        int unitsAfter = 0;
    };

    void productWritten(const Write& write);
    // `row` is done with; a row written was reported first by productWritten.
    void rowDone(const Row& row, update::RowOutcome outcome);

    struct Counts {
        int rows = 0;             // rows of the list done with
        int productsWritten = 0;  // as the run counts them: a product listed twice is written twice
        int products = 0;         // products written, each counted once
        int raised = 0;
        int lowered = 0;
        int unchanged = 0;
        int firstAtBranch = 0;
        std::map<update::RowOutcome, int> notWritten;  // rows per outcome other than Written
    };
    Counts counts() const;

    // A product written, its writes taken together: the branch's row before
    // the first and after the last.
    struct Product {
        std::int32_t code = 0;
        std::string_view barcode;      // as the list gave it at the last write
        std::string_view description;  // the list's
        std::string_view classCode;
        std::optional<ShelfPrices> before;  // none: the first price row at the branch
        int unitsBefore = 0;
        ShelfPrices after;
        int unitsAfter = 0;
        PriceChange change = PriceChange::Unchanged;
    };
    // The products written, by product code, each once. The texts stay
    // valid until the journal is cleared or fed again.
    std::size_t productCount() const;
    Product product(std::size_t index) const;

    struct RowNotWritten {
        std::string_view barcode;
        std::string_view description;
        update::RowOutcome outcome = update::RowOutcome::NotFound;
    };
    // The rows not written, in the order of the walk.
    std::size_t rowsNotWritten() const { return skipped_.size(); }
    RowNotWritten rowNotWritten(std::size_t index) const;

private:
    // A product written: 88 bytes.
    struct Written {
        ShelfPrices before;
        ShelfPrices after;
        std::uint32_t text = 0;  // barcode, description, class, one after the other
        std::int32_t code = 0;
        std::int32_t unitsBefore = 0;
        std::int32_t unitsAfter = 0;
        std::uint16_t barcodeSize = 0;
        std::uint16_t descriptionSize = 0;
        std::uint16_t classSize = 0;
        bool hadBranchRow = false;
    };
    // A row not written: 12 bytes.
    struct Skipped {
        std::uint32_t text = 0;  // barcode, description
        std::uint16_t barcodeSize = 0;
        std::uint16_t descriptionSize = 0;
        update::RowOutcome outcome = update::RowOutcome::NotFound;
    };
    class Texts;

    // The first and the last write of each product, by product code; made
    // again when asked for after a write.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& merged() const;

    std::deque<Written> written_;
    std::deque<Skipped> skipped_;
    std::unique_ptr<Texts> texts_;
    int rows_ = 0;
    std::map<update::RowOutcome, int> notWritten_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> merged_;
    mutable bool mergedValid_ = true;
};

}  // namespace report
