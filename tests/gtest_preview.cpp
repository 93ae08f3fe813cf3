// The preview's rows, sort and filters without a window or a server: a
// journal fed as a dry run feeds it, and the percentages a user may type.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <optional>
#include <string>
#include <vector>

#include "data/PriceListRow.h"
#include "data/ProductLookup.h"
#include "preview/PreviewFilter.h"
#include "preview/PreviewModel.h"
#include "preview/PreviewRows.h"
#include "report/JournalEntry.h"
#include "report/PriceReport.h"
#include "report/RunJournal.h"

namespace {

using Column = preview::Column;
using preview::PreviewFilter;

data::PriceListRow listRow(const std::string& barcode, const std::string& description)
{
    data::PriceListRow row;
    row.barcode = barcode;
    row.description = description;
    row.unitsPerPack = 1;
    return row;
}

// A product written at `after` cents, priced at `before` cents before (none: its first price).
void written(report::RunJournal& journal, int code, const std::string& description, std::optional<std::int64_t> before,
             std::int64_t after)
{
    const data::PriceListRow row = listRow("789" + std::to_string(1000000000 + code), description);
    data::LookupRow product;
    product.productCode = code;
    product.classCode = "GEN";
    if (before)
        product.branchRow = data::BranchPriceRow{{*before, -2}, {*before, -2}, {*before, -2}, {*before, -2}, 1};
    const pricing::Money price{after * 100};
    journal.productWritten(report::journalWrite(row, product, pricing::PriceSet{price, price, price, price, 0.0}));
    journal.rowDone(report::journalRow(row), update::RowOutcome::Written);
}

}  // namespace

TEST(PreviewFilter, PercentagesAsTyped)
{
    struct Case {
        const char* typed;
        std::optional<std::int64_t> hundredths;
    };
    const std::vector<Case> cases = {
        {"10", 1000},     {"7,5", 750},      {"2,25", 225},  {"0", 0},           {" 12,5 % ", 1250},
        {",5", 50},       {"10,", 1000},     {"", std::nullopt}, {"%", std::nullopt}, {"dez", std::nullopt},
        {"-5", std::nullopt}, {"1.000", std::nullopt}, {"1,234", std::nullopt}, {"10,5,5", std::nullopt},
        {"9999999999999", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewFilter::parsePercent(QString::fromUtf8(c.typed)), c.hundredths) << c.typed;
}

// Texts that are not valid UTF-8 (a description cut mid-character by the
// list's column) are searched and sorted without reading past their end.
TEST(PreviewFilter, TextsCutMidCharacter)
{
    report::RunJournal journal;
    written(journal, 1, "ÁCIDO FÓLICO", 500, 550);
    written(journal, 2, std::string("SORO FISIOL\xC3", 12), 500, 450);
    written(journal, 3, "\xE2\x82", std::nullopt, 300);
    preview::PreviewModel model(preview::PreviewRows::fromJournal(journal));
    PreviewFilter filter(&model);
    QAbstractItemModelTester tester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    filter.setText(QStringLiteral("fisiol"));
    ASSERT_EQ(filter.rowCount(), 1);
    EXPECT_EQ(filter.index(0, Column::ProductCode).data().toString(), QStringLiteral("2"));
    filter.setText(QStringLiteral("fólico"));
    EXPECT_EQ(filter.rowCount(), 1);
    filter.setText(QString());
    filter.sort(Column::Description);
    EXPECT_EQ(filter.rowCount(), 3);
}
