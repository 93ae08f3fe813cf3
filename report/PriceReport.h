// The price-change report of a run, for re-labelling the shelves: one CSV
// file as a spreadsheet with Brazilian settings opens it (";" between
// fields, decimal comma, UTF-8 with a byte-order mark, CR LF).
//
// Its lines, after the header: the products whose sale price changed,
// grouped by class and by name within a class; then the other products
// written, in the same order; then the rows of the list that were not
// written, in the order of the walk, with their barcode, the list's
// description and why.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "report/RunJournal.h"

namespace report {

class PriceReport {
public:
    enum Column {
        ProductCode,
        Barcode,
        Description,
        Class,
        PackSaleBefore,
        PackSaleAfter,
        UnitSaleBefore,
        UnitSaleAfter,
        PackCostBefore,
        PackCostAfter,
        SaleChangePercent,
        Outcome,
        ColumnCount
    };

    // The fields of one line, in UTF-8.
    using Line = std::array<std::string, ColumnCount>;

    static const Line& header();

    // The journal's products (their indexes) in the report's order.
    static std::vector<std::uint32_t> productOrder(const RunJournal& journal);

    // Every line after the header, in the report's order, one call each.
    static void forEachLine(const RunJournal& journal, const std::function<void(const Line&)>& line);

    // One line of the file: fields quoted where they hold ';', '"' or a line
    // break, ending with CR LF.
    static std::string csvLine(const Line& fields);

    // Writes the report to `path`, which must not exist yet; the file
    // appears whole or not at all, also when the disk fills up on the way
    // (written under a temporary name, put on the disk and renamed). Empty
    // on success, else why it failed.
    static QString write(const RunJournal& journal, const QString& path);
    // The same for a report written after its run: `lastLine` (one field)
    // ends it, saying so, and a report already at `path` (what the run
    // itself could write) is replaced, whole, by this one.
    static QString writeAfterwards(const RunJournal& journal, const QString& path, const QString& lastLine);

    // The change of the pack sale price in per cent with two decimals
    // ("12,50", "-3,10"); empty without a sale price before.
    static std::string changePercent(const RunJournal::Product& product);
    // The same in hundredths of a per cent (1250 is 12,50 %); none where
    // changePercent is empty.
    static std::optional<std::int64_t> changeHundredths(const RunJournal::Product& product);

    // Names in the order a reader expects, ignoring case and accents
    // ("ÁCIDO" before "AGUA"); negative, zero or positive.
    static int compareNames(std::string_view a, std::string_view b);
    // The code point of UTF-8 `text` at `at`, folded as compareNames folds
    // it (upper case, Latin letters without accents); `at` moves past it.
    static char32_t nextFolded(std::string_view text, std::size_t& at);

private:
    static QString writeFile(const RunJournal& journal, const QString& path, const QString& lastLine);
};

}  // namespace report
