// Price-list and pharmacy reads against real databases built from schemas/.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/ActiveBranch.h"
#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "data/PriceList.h"
#include "data/ProductLookup.h"
#include "data/ProductState.h"
#include "pricing/PriceType.h"
#include "data/Sql.h"
#include "firebird/Transaction.h"
#include "support/TestServer.h"

using namespace firebird;
using namespace data;
using testsupport::TestDatabase;

namespace {

// Products 1..7 at branch 1 unless said otherwise:
//   1  class GEN (flag 1), barcode 7891000000011 stored in CHAR(14)
//   1  also: cost 10.00, unit cost 5.00, unit sale 6.17 at branch 1
//   2  class ABC (flag 1), priced at branches 1 and 2 with different PRO_FRACAO
//   3, 4 share barcode 7891000000035
//   5  class with flag 0; 6 class with flag NULL; 7 class code unknown
//   8  no price row at all; 9 no class
//   10 class ABC, no row at branch 1; priced at branches 5, 3 and 2 (inserted
//      in that order) with PRO_FRACAO 50, 30 and 20
//   11, 12 barcodes that look like what the batched lookup's packed texts are
//      made of: an accent, a star, digits and a blank; four stars
// PRODUTOS has a PRO_FRACAO of its own here (99), as some pharmacy databases
// do: the lookup's is the price row's.
const char* kPharmacyData = R"(
alter table produtos add pro_fracao smallint default 99;
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 175, 'RJ');
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (2, 0, '98.765.432/0001-10', 18, 'MG');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ABC', 'REFERÊNCIA', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ZER', 'PERFUMARIA', 0);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('NUL', 'HIGIENE', null);
insert into produtos (pro_codigo, cla_codigo) values (1, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (2, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (3, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (4, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (5, 'ZER');
insert into produtos (pro_codigo, cla_codigo) values (6, 'NUL');
insert into produtos (pro_codigo, cla_codigo) values (7, 'XXX');
insert into produtos (pro_codigo, cla_codigo) values (8, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (9, null);
insert into produtos (pro_codigo, cla_codigo) values (10, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000011', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000028', 2);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000035', 4);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000035', 3);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000042', 5);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000059', 6);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000066', 7);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000073', 8);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000080', 9);
insert into codbarras (bar_codigo, pro_codigo) values ('', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000103', 10);
insert into produtos (pro_codigo, cla_codigo) values (11, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (12, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('CÓD*0004 X', 11);
insert into codbarras (bar_codigo, pro_codigo) values ('****', 12);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao, pro_venda, pro_custo, pro_custofracao, pro_vendafracao) values (1, 1, 1, 12.34, 10.00, 5.00, 6.17);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (2, 2, 10);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 2, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 3, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 4, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 5, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 6, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 7, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 9, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (5, 10, 50);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (3, 10, 30);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (2, 10, 20);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 11, 4);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 12, 6);
)";

class PharmacyReads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        database = new TestDatabase({"schemas/pharmacy-schema.sql"});
        database->runScript(kPharmacyData);
    }
    static void TearDownTestSuite() { delete database; }
    void SetUp() override { connection.open(); }

    static TestDatabase* database;
    Connection connection{"pharmacy", database->settings()};
    Transaction transaction{connection, Isolation::ReadCommittedNoWait};
};
TestDatabase* PharmacyReads::database = nullptr;

}  // namespace

TEST_F(PharmacyReads, LookupFindsOnlyFlaggedProductsWithPriceRows)
{
    ProductLookup lookup(transaction);
    struct Case {
        const char* barcode;
        int product;   // 0: not found
        const char* why;
    };
    const Case cases[] = {
        {"7891000000011", 1, "13 characters match the CHAR(14) column: trailing blanks are ignored"},
        {"7891000000035", 3, "two products share the barcode: the lower code comes first"},
        {"7891000000042", 0, "class flag 0"},
        {"7891000000059", 0, "class flag NULL"},
        {"7891000000066", 0, "class code missing from CLASSES"},
        {"7891000000073", 0, "no price row at any branch"},
        {"7891000000080", 0, "no class"},
        {"", 1, "an empty barcode finds barcodes stored empty"},
        {"0000000000000", 0, "unknown barcode"},
        {"C\xC3\x93" "D*0004 X", 11, "an accent, a star and a blank cross the packed barcodes as they are"},
        {"****", 12, "a barcode of stars is no null"},
    };
    for (const auto& c : cases) {
        const auto row = lookup.find(c.barcode, 1);
        if (c.product == 0) {
            EXPECT_FALSE(row.has_value()) << c.why;
        } else {
            ASSERT_TRUE(row.has_value()) << c.why;
            EXPECT_EQ(row->productCode, c.product) << c.why;
        }
    }
}

TEST_F(PharmacyReads, LookupRowTakesTheFirstColumnOfEachName)
{
    ProductLookup lookup(transaction);
    const auto row = lookup.find("7891000000011", 1);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->productCode, 1);
    EXPECT_EQ(row->classCode, "GEN");
    EXPECT_EQ(row->unitsPerPack, 1);   // the price row's, not the product's 99
}

// A product priced at several branches comes back once per branch: the
// units per pack the fraction test reads are the active branch's own row's
// when it has one, else the lowest branch code's, whatever order the rows
// were stored in; one by one and in a batch alike.
TEST_F(PharmacyReads, LookupTakesTheActiveBranchsUnitsPerPackElseTheLowestBranchs)
{
    ProductLookup single(transaction);
    ProductLookup batched(transaction);
    const struct {
        const char* barcode;
        int branch;
        int units;
        int fromBranch;
        const char* why;
    } cases[] = {
        {"7891000000028", 1, 1, 1, "the active branch's row, stored after branch 2's"},
        {"7891000000028", 2, 10, 2, "the active branch's row, stored first"},
        {"7891000000028", 3, 1, 1, "no row at the active branch: the lowest branch"},
        {"7891000000103", 3, 30, 3, "the active branch's row, between two others"},
        {"7891000000103", 5, 50, 5, "the active branch's row, the highest code"},
        {"7891000000103", 1, 20, 2, "no row at the active branch: the lowest branch, stored last"},
        {"7891000000103", 4, 20, 2, "no row at the active branch: the lowest branch, stored last"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.barcode) + " at branch " + std::to_string(c.branch) + ": " + c.why);
        const auto alone = single.find(c.barcode, c.branch);
        const auto inBatch = batched.findEach({"0000000000000", c.barcode, "7891000000011"}, c.branch).at(1);
        for (const auto& row : {alone, inBatch}) {
            ASSERT_TRUE(row.has_value());
            EXPECT_EQ(row->unitsPerPack, c.units);
            EXPECT_EQ(row->priceRowBranch, c.fromBranch);
        }
    }
}

TEST_F(PharmacyReads, LookupCarriesTheActiveBranchsPriceRow)
{
    ProductLookup lookup(transaction);
    struct Case {
        const char* barcode;
        int branch;
        const char* row;   // PRO_CUSTO|PRO_CUSTOFRACAO|PRO_VENDA|PRO_VENDAFRACAO|PRO_FRACAO; "" for none
        const char* why;
    };
    const Case cases[] = {
        {"7891000000011", 1, "10.00|5.00|12.34|6.17|1", "the branch's row"},
        {"7891000000011", 2, "", "found through branch 1's row, none at branch 2"},
        {"7891000000028", 2, "0|0|0|0|10", "the asked branch's row whichever row comes first; nulls read as 0"},
        {"7891000000028", 1, "0|0|0|0|1", "the other branch"},
    };
    for (const auto& c : cases) {
        const auto row = lookup.find(c.barcode, c.branch);
        ASSERT_TRUE(row.has_value()) << c.why;
        std::string seen;
        if (const auto& b = row->branchRow)
            seen = b->packCost.text() + "|" + b->unitCost.text() + "|" + b->packSale.text() + "|" +
                   b->unitSale.text() + "|" + std::to_string(b->unitsPerPack);
        EXPECT_EQ(seen, c.row) << c.why;
    }
}

// The lookup fetches only what the run reads, with the active branch's
// price row joined on its key; the same joins fetching every column of the
// four tables, read by name (the first column of a name wins), in the same
// order (product, then the active branch's row, then by branch), give as
// many rows and the same first row for every barcode at every branch.
TEST_F(PharmacyReads, LookupGivesWhatEveryColumnGave)
{
    ProductLookup lookup(transaction);
    Statement everyColumn(transaction, "every column",
                          "select * from CODBARRAS  cb\r\n"
                          "inner join PRODUTOS_PRECOS pr on pr.PRO_CODIGO = cb.PRO_CODIGO\r\n"
                          "inner join PRODUTOS p on p.PRO_CODIGO = pr.PRO_CODIGO\r\n"
                          "left join CLASSES c on c.CLA_CODIGO = p.CLA_CODIGO\r\n"
                          "where cb.BAR_CODIGO = :BAR_CODIGO and c.CLA_ABASTECERPRECO = 1\r\n"
                          "\r\n"
                          "order by cb.PRO_CODIGO, iif(pr.FIL_CODIGO = :FIL_CODIGO, 0, 1), pr.FIL_CODIGO\r\n");
    Statement narrowed(transaction, sql::productByBarcode.name, sql::productByBarcode.text);
    const auto count = [](Statement& q) {
        int rows = 0;
        for (q.open(); !q.eof(); q.next())
            ++rows;
        q.close();
        return rows;
    };
    for (const char* barcode : {"7891000000011", "7891000000028", "7891000000035", "7891000000042", "7891000000059",
                                "7891000000066", "7891000000073", "7891000000080", "7891000000103", "",
                                "0000000000000"}) {
        for (int branch : {1, 2, 3}) {
            everyColumn.setText("BAR_CODIGO", barcode);
            everyColumn.setInt("FIL_CODIGO", branch);
            narrowed.setText("BAR_CODIGO", barcode);
            narrowed.setInt("FIL_CODIGO", branch);
            EXPECT_EQ(count(narrowed), count(everyColumn)) << barcode << " at branch " << branch;
            everyColumn.open();
            const auto row = lookup.find(barcode, branch);
            ASSERT_EQ(row.has_value(), !everyColumn.eof()) << barcode;
            if (row) {
                EXPECT_EQ(row->productCode, everyColumn.field("PRO_CODIGO").asInt()) << barcode;
                EXPECT_EQ(row->unitsPerPack, everyColumn.field("PRO_FRACAO").asInt()) << barcode;
                EXPECT_EQ(row->classCode, everyColumn.field("CLA_CODIGO").asText()) << barcode;
            }
            everyColumn.close();
        }
    }
}

TEST_F(PharmacyReads, LookupSeesUncommittedWritesOfItsTransaction)
{
    ProductLookup lookup(transaction);
    EXPECT_FALSE(lookup.find("7891000000073", 1).has_value());
    Statement write(transaction);
    write.setSql("insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 8, 1)");
    write.execute();
    EXPECT_TRUE(lookup.find("7891000000073", 1).has_value());
    transaction.rollback();
}

namespace {

// A lookup row as text, for comparing two lookups.
std::string describe(const std::optional<LookupRow>& row)
{
    if (!row)
        return "<not found>";
    std::string text =
        std::to_string(row->productCode) + "|" + std::to_string(row->unitsPerPack) + "|" + row->classCode;
    if (const auto& b = row->branchRow)
        text += "|" + b->packCost.text() + "|" + b->unitCost.text() + "|" + b->packSale.text() + "|" +
                b->unitSale.text() + "|" + std::to_string(b->unitsPerPack);
    return text;
}

const std::vector<std::string> kEveryBarcode = {"7891000000011", "7891000000028", "7891000000035", "7891000000042",
                                                "7891000000059", "7891000000066", "7891000000073", "7891000000080",
                                                "7891000000103", "", "0000000000000", "C\xC3\x93" "D*0004 X",
                                                "****", "9999"};

}  // namespace

// The lookup's first row as the one statement of data/Sql.h gives it, for
// comparing with the lookup's steps.
std::optional<LookupRow> firstRowOfTheStatement(Transaction& transaction, const std::string& barcode, int branch)
{
    Statement statement(transaction, sql::productByBarcode.name, sql::productByBarcode.text);
    statement.setText("BAR_CODIGO", barcode);
    statement.setInt("FIL_CODIGO", branch);
    statement.open();
    if (statement.eof())
        return std::nullopt;
    LookupRow row;
    row.productCode = statement.field("PRO_CODIGO").asInt();
    row.unitsPerPack = statement.field("PRO_FRACAO").asInt();
    row.classCode = statement.field("CLA_CODIGO").asText();
    row.priceRowBranch = statement.field("PRICE_FIL_CODIGO").asInt();
    if (!statement.field("BRANCH_FIL_CODIGO").isNull())
        row.branchRow = BranchPriceRow{statement.field("BRANCH_PRO_CUSTO").asDecimal(),
                                       statement.field("BRANCH_PRO_CUSTOFRACAO").asDecimal(),
                                       statement.field("BRANCH_PRO_VENDA").asDecimal(),
                                       statement.field("BRANCH_PRO_VENDAFRACAO").asDecimal(),
                                       statement.field("BRANCH_PRO_FRACAO").asInt()};
    return row;
}

// Every barcode of a batch in one exchange gives, barcode for barcode, the
// first row of the lookup's one statement (a join whose order the server
// chooses): the lowest product of a shared barcode, the active branch's
// units else the lowest branch's, the active branch's row, nothing for the
// unflagged, unpriced and unknown but why, from the same exchange; whatever
// the batch's size (one, a short batch left partly unused, more than one
// exchange carries) and wherever a barcode sits in it; and a barcode looked
// up alone gives the same.
TEST_F(PharmacyReads, LookupStepsGiveTheFirstRowOfTheJoinForEachBarcode)
{
    ProductLookup single(transaction);
    ProductLookup batched(transaction);
    UnfoundBarcodes whyAlone(transaction);
    ProductStateQuery states(transaction);
    std::vector<std::string> many;
    for (int i = 0; i < ProductLookup::kMaxBatch + 37; ++i)
        many.push_back(kEveryBarcode[static_cast<std::size_t>(i * 7) % kEveryBarcode.size()]);
    const std::vector<std::vector<std::string>> batches = {
        kEveryBarcode, {"7891000000035"}, {"0000000000000", "7891000000028", "7891000000028"}, many, {}};
    // Product 1 holds a supplier mark and every column of its price row.
    Statement fill(transaction);
    fill.setSql("update produtos set pro_abastecidopor = 'OUTRO', pro_vigencia = '2025-03-04' where pro_codigo = 1");
    fill.execute();
    fill.setSql("update produtos_precos set pro_margem = 23.4, pro_valor_old = 7, pro_precoifood = 8.5, "
                "ultima_alteracao = '2025-03-04 10:11:12', md5 = 'ABC' where pro_codigo = 1 and fil_codigo = 1");
    fill.execute();
    for (int branch : {1, 2, 3, 5}) {
        for (const auto& barcodes : batches) {
            SCOPED_TRACE("branch " + std::to_string(branch) + ", " + std::to_string(barcodes.size()) + " barcodes");
            std::vector<Unfound> unfound;
            const auto found = batched.findEach(barcodes, branch, &unfound);
            ASSERT_EQ(found.size(), barcodes.size());
            ASSERT_EQ(unfound.size(), barcodes.size());
            for (std::size_t i = 0; i < barcodes.size(); ++i) {
                const std::string expected = describe(firstRowOfTheStatement(transaction, barcodes[i], branch));
                EXPECT_EQ(describe(found[i]), expected) << i << ": " << barcodes[i];
                if (i < kEveryBarcode.size()) {
                    EXPECT_EQ(describe(single.find(barcodes[i], branch)), expected) << i << ": " << barcodes[i];
                }
                // Why nothing was found, from the same exchange: what the
                // reasons' own statement says.
                EXPECT_EQ(unfound[i], found[i] ? Unfound::NoProduct : whyAlone.why({barcodes[i]}).at(0))
                    << i << ": " << barcodes[i];
                if (!found[i])
                    continue;
                EXPECT_EQ(found[i]->priceRowBranch,
                          firstRowOfTheStatement(transaction, barcodes[i], branch)->priceRowBranch);
                // What the product holds, as the undo journal keeps it.
                const ProductState now = states.read({found[i]->productCode}, branch).at(0);
                EXPECT_EQ(found[i]->held.priceRow, now.priceRow) << i << ": " << barcodes[i];
                EXPECT_EQ(found[i]->held.mark, now.mark) << i << ": " << barcodes[i];
            }
        }
    }
    transaction.rollback();
}

// The batched lookup runs in the caller's transaction: it sees the class
// flags and price rows as that transaction sees them, written or not.
TEST_F(PharmacyReads, BatchedLookupSeesUncommittedWritesOfItsTransaction)
{
    ProductLookup lookup(transaction);
    const std::vector<std::string> barcodes = {"7891000000073", "7891000000042", "7891000000011"};
    EXPECT_EQ(describe(lookup.findEach(barcodes, 1)[0]), "<not found>");
    EXPECT_EQ(describe(lookup.findEach(barcodes, 1)[1]), "<not found>");
    Statement write(transaction);
    write.setSql("insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 8, 1)");
    write.execute();
    write.setSql("update classes set cla_abastecerpreco = 1 where cla_codigo = 'ZER'");
    write.execute();
    write.setSql("update classes set cla_abastecerpreco = 0 where cla_codigo = 'GEN'");
    write.execute();
    const auto found = lookup.findEach(barcodes, 1);
    EXPECT_EQ(describe(found[0]), "<not found>");   // product 8 is GEN, no longer flagged
    EXPECT_EQ(describe(found[1]), "5|1|ZER|0|0|0|0|1");
    EXPECT_EQ(describe(found[2]), "<not found>");
    transaction.rollback();
}

TEST_F(PharmacyReads, ActiveBranch)
{
    ActiveBranchQuery query(transaction);
    const Branch b = query.read();
    EXPECT_EQ(b.cnpj, "12.345.678/0001-95");
    EXPECT_EQ(b.priceType, 175);
    EXPECT_EQ(b.state, "RJ");
    EXPECT_EQ(b.code, 1);

    Statement none(transaction);
    none.setSql("update filiais set fil_situacao = 0");
    none.execute();
    const Branch empty = query.read();
    EXPECT_EQ(empty.cnpj, "");
    EXPECT_EQ(empty.priceType, 0);
    EXPECT_EQ(empty.state, "");
    EXPECT_EQ(empty.code, 0);
    transaction.rollback();
}

namespace {

class PriceListReads : public ::testing::Test {
protected:
    void SetUp() override { connection.open(); }
    void insertRow(int edicao, const char* date, const char* codbar, const char* venda17)
    {
        database.runScript(std::string("insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, venda17) values (") +
                           std::to_string(edicao) + ", " + date + ", '" + codbar + "', 1, " + venda17 + ");");
    }

    TestDatabase database{{"schemas/pricelist-schema.sql"}};
    Connection connection{"price list", database.settings()};
    Transaction transaction{connection, Isolation::ReadCommitted};
};

}  // namespace

TEST_F(PriceListReads, EmptyList)
{
    PriceList list(transaction);
    EXPECT_FALSE(list.latestEdition().has_value());
    EXPECT_EQ(list.highestEdition(), 0);
    list.openWalk({});
    EXPECT_TRUE(list.walkEof());
}

TEST_F(PriceListReads, WalkAppliesOlderEditionsFirstKeepingStorageOrderWithinOne)
{
    // Stored newest first: the walk must still end with edition 2.
    insertRow(2, "'2025-06-01'", "B", "2.00");
    insertRow(2, "'2025-06-01'", "A", "2.10");
    insertRow(1, "'2025-05-01'", "B", "1.00");
    insertRow(1, "'2025-05-01'", "A", "1.10");
    PriceList list(transaction);
    std::vector<std::string> seen;
    // Edition 1 sells at 1.xx, edition 2 at 2.xx.
    for (list.openWalk({"VENDA17"}); !list.walkEof(); list.nextRow())
        seen.push_back(list.row().barcode + "=" + list.row().rate("VENDA17")->text());
    EXPECT_EQ(seen, (std::vector<std::string>{"B=1.00", "A=1.10", "B=2.00", "A=2.10"}));
}

TEST_F(PriceListReads, EditionQueries)
{
    // A later validity date with a lower edition number: the caption and the
    // run's edition differ.
    insertRow(7, "'2024-01-15'", "X", "1");
    insertRow(5, "'2024-03-01'", "Y", "1");
    insertRow(6, "null", "Z", "1");
    PriceList list(transaction);
    const auto latest = list.latestEdition();
    ASSERT_TRUE(latest.has_value());
    // Firebird sorts nulls last in descending order.
    EXPECT_EQ(latest->editionText, "5");
    EXPECT_EQ(latest->edition, 5);
    EXPECT_EQ(latest->validFrom, (Date{2024, 3, 1}));
    EXPECT_FALSE(latest->validFromNull);
    EXPECT_EQ(list.highestEdition(), 7);
}

// The table of price types is the only list of rate columns: each type's
// pair is a pair of distinct columns the walk fetches from the price list as
// the schema has it, and reads back as its own.
TEST_F(PriceListReads, EveryPriceTypesColumnsAreFetchedByTheWalk)
{
    std::string columns;
    std::string values;
    for (std::size_t i = 0; i < pricing::rateColumnNames.size(); ++i) {
        columns += ", " + std::string(pricing::rateColumnNames[i]);
        values += ", " + std::to_string(i + 1) + ".00";
    }
    database.runScript("insert into precos_palvor (nr_produto, edicao, codbar, qtd_frac" + columns +
                       ") values (1, 1, '7891000000011', 1" + values + ");");
    std::vector<std::string> all;
    for (const pricing::PriceType& type : pricing::priceTypes) {
        all.emplace_back(type.columns.cost);
        all.emplace_back(type.columns.sale);
    }
    PriceList list(transaction);
    list.openWalk(all);
    ASSERT_FALSE(list.walkEof());
    for (const pricing::PriceType& type : pricing::priceTypes) {
        SCOPED_TRACE(type.code);
        const auto cost = pricing::rateColumnIndex(type.columns.cost);
        const auto sale = pricing::rateColumnIndex(type.columns.sale);
        ASSERT_TRUE(cost && sale);
        EXPECT_NE(*cost, *sale);
        EXPECT_EQ(list.row().rateAsDouble(std::string(type.columns.cost)), double(*cost + 1));
        EXPECT_EQ(list.row().rateAsDouble(std::string(type.columns.sale)), double(*sale + 1));
    }
}

TEST_F(PriceListReads, RowFieldsAndMissingColumn)
{
    database.runScript(
        "insert into precos_palvor (nr_produto, descricao, edicao, codbar, qtd_frac, custo12, venda205, custo175) "
        "values (42, 'DIPIRONA 500MG', 3, '78910000000119', 10, 12.34, 99.99, null);");
    PriceList list(transaction);
    list.openWalk({"custo12", "VENDA205", "CUSTO175", "CUSTO12"});
    ASSERT_FALSE(list.walkEof());
    const PriceListRow& r = list.row();
    EXPECT_EQ(r.barcode, "78910000000119");
    EXPECT_EQ(r.unitsPerPack, 10);
    EXPECT_EQ(r.rateAsDouble("CUSTO12"), 12.34);
    EXPECT_EQ(r.rateAsDouble("VENDA205"), 99.99);
    EXPECT_EQ(r.rateAsDouble("CUSTO175"), 0.0);
    EXPECT_EQ(r.rateIfSet("CUSTO175"), std::nullopt);
    EXPECT_EQ(r.rateIfSet("CUSTO12"), 12.34);
    EXPECT_EQ(r.description, "DIPIRONA 500MG");
    EXPECT_TRUE(r.validFromNull);
    EXPECT_EQ(r.validFrom, (Date{1899, 12, 30}));
    // A rate column the walk was not opened with is never read as 0.
    try {
        r.rateAsDouble("VENDA12");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "the price-list walk did not read the rate column 'VENDA12'");
    }
    list.closeWalk();
    // Only rate columns become part of the walk's text.
    try {
        list.openWalk({"CUSTO12", "DESCRICAO"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "'DESCRICAO' is not a rate column of the price list");
    }

    database.runScript("alter table precos_palvor drop venda195, drop nomelab;");
    connection.close();
    connection.open();
    // A column the walk does not read may go; one it reads may not.
    list.openWalk({"CUSTO12"});
    ASSERT_FALSE(list.walkEof());
    EXPECT_EQ(list.row().rateAsDouble("CUSTO12"), 12.34);
    list.closeWalk();
    try {
        list.openWalk({"CUSTO195", "VENDA195"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("VENDA195"), std::string::npos) << e.what();
    }
}
