// The pharmacy writes of the update run against real databases built from
// schemas/: the batch write leaves what the price write and the supplier mark
// leave product by product, and a batch that fails leaves nothing of itself;
// the undo's batched restore puts back what its statements put back one by
// one.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/JournalSql.h"
#include "data/PharmacyWrites.h"
#include "data/ProductRestore.h"
#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/CommittedRows.h"
#include "support/OtherClient.h"
#include "support/TestServer.h"

using testsupport::TestDatabase;

namespace {

const char* kDigest = "0123456789ABCDEF0123456789ABCDEF";

// Products 1 to 9 and 1000 to 1599, each with a price row at branch 2;
// product 1 also at branch 1 with every column set.
const char* kPharmacy = R"(
insert into produtos (pro_codigo, pro_abastecidopor, pro_vigencia) values (1, 'OUTRO', '2020-01-01');
insert into produtos_precos values (1, 1, 1.11, 1.12, 1.13, 1.14, 1, 5, 6, 7, '2020-01-01 08:00:00', 'OLD', 8, 9, 10, 11, 12, 13, 14);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (2, 1, 2.00, 3.00, 1);
set term ^ ;
execute block as
declare i integer = 2;
begin
  while (i <= 1599) do begin
    if (i <= 9 or i >= 1000) then begin
      insert into produtos (pro_codigo) values (:i);
      insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (2, :i, 2.00, 3.00, 1);
    end
    i = i + 1;
  end
end^
set term ; ^
)";

firebird::Decimal money(std::int64_t tenThousandths) { return firebird::Decimal{tenThousandths, -4}; }

data::ProductWrite product(std::int32_t code, std::int64_t cost, std::int64_t fractionCost, std::int64_t sale,
                           std::int64_t fractionSale, int fraction, double margin, firebird::Date validFrom)
{
    return data::ProductWrite{code, money(cost), money(fractionCost), money(sale), money(fractionSale),
                              fraction, margin, validFrom};
}

// Everything the writes touch, as another client sees it once committed.
std::vector<std::string> tables(const TestDatabase& database)
{
    auto rows = testsupport::committedRows(database, "select * from produtos_precos order by fil_codigo, pro_codigo");
    for (auto& row : testsupport::committedRows(database, "select * from produtos order by pro_codigo"))
        rows.push_back(std::move(row));
    return rows;
}

class Pharmacy {
public:
    Pharmacy() : connection_("pharmacy", database.settings()), transaction(connection_, firebird::Isolation::ReadCommittedNoWait)
    {
        database.runScript(kPharmacy);
        connection_.open();
    }

    TestDatabase database{{"schemas/pharmacy-schema.sql"}};

private:
    firebird::Connection connection_;

public:
    firebird::Transaction transaction;
    data::PharmacyWrites writes{transaction};
};

const firebird::Timestamp kNow{firebird::Date{2024, 1, 15}, firebird::Time{10, 32, 15, 1234}};

}  // namespace

// Batches of one, of a few, of more than one statement carries: whatever
// the shape, every product gets what its price write and supplier mark give
// it on their own, in order, amounts rounded to the column as the price
// write rounds them.
TEST(PharmacyWrites, BatchWriteLeavesWhatTheRowByRowWritesLeave)
{
    const firebird::Date may{2024, 5, 1};
    const std::vector<std::vector<data::ProductWrite>> batches = {
        // Every column of an existing row overwritten.
        {product(1, 60000, 20000, 70000, 23333, 3, 16.666666666666668, may)},
        // A new row at branch 1; the same product twice (the later stays);
        // the cent of a half rounded away from zero, either sign.
        {product(2, 123400, 123400, 169900, 169900, 1, 37.682333873581846, may),
         product(3, 250, 849, 850, -250, 2, -0.5, firebird::Date{}),
         product(2, 1, 2, 3, 4, 7, 200.0, firebird::Date{2023, 12, 31})},
        // The largest amount a price column holds.
        {product(4, 9223372036854775807, 1, 10000, 10000, 1, -99.99999999999999, may),
         product(5, 0, 0, 50000, 25000, 2, 0, may), product(6, 10000, 3333, 13000, 4333, 3, 30, may),
         product(7, 10000, 10000, 0, 0, 1, -100, may), product(8, 99, 99, 100, 100, 1, 1.0101010101010102, may),
         product(9, 5, 5, 5, 5, 1, 0, may), product(1000, 1, 1, 1, 1, 1, 0, may),
         product(1001, 2, 2, 2, 2, 1, 0, may), product(1002, 3, 3, 3, 3, 1, 0, may),
         product(1003, 4, 4, 4, 4, 1, 0, may), product(1004, 5, 5, 5, 5, 1, 0, may),
         product(1005, 6, 6, 6, 6, 1, 0, may), product(1006, 7, 7, 7, 7, 1, 0, may),
         product(1007, 8, 8, 8, 8, 1, 0, may), product(1008, 9, 9, 9, 9, 1, 0, may),
         product(1009, 10, 10, 10, 10, 1, 0, may), product(1010, 11, 11, 11, 11, 1, 0, may)},
        // Margins on and beside a half cent, beyond 2^53, far below a cent.
        {product(1500, 1, 1, 1, 1, 1, 0.125, may), product(1501, 1, 1, 1, 1, 1, std::nextafter(0.125, 0.0), may),
         product(1502, 1, 1, 1, 1, 1, std::nextafter(0.125, 1.0), may), product(1503, 1, 1, 1, 1, 1, 2.675, may),
         product(1504, 1, 1, 1, 1, 1, -2.675, may), product(1505, 1, 1, 1, 1, 1, 12345678901234567.0, may),
         product(1506, 1, 1, 1, 1, 1, 1e-30, may), product(1507, 1, 1, 1, 1, 1, -4.9e-324, may)},
    };
    std::vector<data::ProductWrite> many;
    for (int i = 0; i < data::PharmacyWrites::kMaxBatch + 88; ++i)
        many.push_back(product(1000 + i, 10000 + i * 37, 5000 + i, 20000 + i * 41, 10000 + i, 2, i / 7.0, may));

    Pharmacy rowByRow;
    Pharmacy batched;
    auto all = batches;
    all.push_back(many);
    for (const auto& batch : all) {
        for (const data::ProductWrite& p : batch) {
            data::PriceRow row;
            row.branchCode = 1;
            row.productCode = p.productCode;
            row.packCost = p.packCost;
            row.fractionCost = p.fractionCost;
            row.packSale = p.packSale;
            row.fractionSale = p.fractionSale;
            row.fraction = p.fraction;
            row.margin = p.margin;
            row.changedAt = kNow;
            row.digest = kDigest;
            rowByRow.writes.writePrice(row);
            rowByRow.writes.markSupplier(p.productCode, p.validFrom);
        }
        rowByRow.transaction.commitRetaining();
        batched.writes.writeProducts(batch, 1, kNow, kDigest);
        batched.transaction.commitRetaining();
        EXPECT_EQ(tables(batched.database), tables(rowByRow.database)) << batch.size() << " products";
    }
    // The batches did write: a look at two of the rows.
    const auto rows = testsupport::committedRows(
        batched.database, "select pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao, "
                          "pro_margem, md5, ultima_alteracao from produtos_precos where fil_codigo = 1 and pro_codigo in (2, 3) "
                          "order by pro_codigo");
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "2|0.00|0.00|0.00|0.00|7|200.00|" + std::string(kDigest) + "|2024-01-15 10:32:15",
                        "3|0.03|0.08|0.09|-0.03|2|-0.50|" + std::string(kDigest) + "|2024-01-15 10:32:15"}));
}

// The batch carries its values as text, the margin as M * 2^E: each
// arrives as the very double the program computed, as the row-by-row
// statement's double parameter does. Seen where the pharmacy keeps the
// margin as a double (its NUMERIC(18,2) rounds away all but a cent).
TEST(PharmacyWrites, ABatchedMarginArrivesAsTheVeryDouble)
{
    TestDatabase database{{"schemas/pharmacy-schema.sql"}};
    database.runScript("alter table produtos_precos drop pro_margem;\n"
                       "alter table produtos_precos add pro_margem double precision;\n"
                       "insert into produtos (pro_codigo) values (1);\n");
    firebird::Connection connection("pharmacy", database.settings());
    connection.open();
    firebird::Transaction transaction(connection, firebird::Isolation::ReadCommittedNoWait);
    data::PharmacyWrites writes(transaction);
    const double margins[] = {0.125, std::nextafter(0.125, 0.0), std::nextafter(0.125, 1.0), 2.675, -2.675,
                              1.0 / 3.0, 12345678901234567.0, 1e300, 1e-30, -4.9e-324, 0.0, -123.456};
    for (const double margin : margins) {
        writes.writeProducts({product(1, 1, 1, 1, 1, 1, margin, firebird::Date{2024, 5, 1})}, 1, kNow, kDigest);
        firebird::Statement read(transaction, "read", "select pro_margem from produtos_precos where fil_codigo = 1 "
                                                      "and pro_codigo = 1");
        read.open();
        EXPECT_EQ(read.field(0).asDouble(), margin) << std::hexfloat << margin;
    }
}

// A batch is one statement: when one of its products cannot be written (its
// supplier mark refused, its price row held by another client), none of the
// batch is, and what was committed before stays.
TEST(PharmacyWrites, ABatchThatFailsLeavesNothingOfItself)
{
    const firebird::Date may{2024, 5, 1};
    const std::vector<data::ProductWrite> before = {product(2, 10000, 10000, 20000, 20000, 1, 100, may)};
    const std::vector<data::ProductWrite> batch = {product(3, 10000, 10000, 20000, 20000, 1, 100, may),
                                                   product(7, 10000, 10000, 20000, 20000, 1, 100, may),
                                                   product(4, 10000, 10000, 20000, 20000, 1, 100, may)};
    const struct {
        const char* why;
        const char* script;       // run on the database first
        const char* otherClient;  // run by another client that keeps its transaction open
        const char* message;
    } cases[] = {
        {"supplier mark refused",
         "create exception E_REFUSED 'product 7 refused by the test';\n"
         "set term ^ ;\n"
         "create trigger T_REFUSE for PRODUTOS before update as begin\n"
         "  if (new.pro_codigo = 7) then exception E_REFUSED;\n"
         "end^\n"
         "set term ; ^\n",
         nullptr, "product 7 refused by the test"},
        {"price row held by another client", nullptr,
         "update produtos_precos set pro_ipi = 1 where fil_codigo = 2 and pro_codigo = 7",
         "update conflicts with concurrent update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Pharmacy pharmacy;
        if (c.script)
            pharmacy.database.runScript(c.script);
        testsupport::OtherClient other(pharmacy.database);
        if (c.otherClient) {
            // Another client's row at branch 1 for product 7, held uncommitted.
            other.run("insert into produtos_precos (fil_codigo, pro_codigo) values (1, 7)");
            other.commit();
            other.run(std::string(c.otherClient) + " or (fil_codigo = 1 and pro_codigo = 7)");
        }
        pharmacy.writes.writeProducts(before, 1, kNow, kDigest);
        pharmacy.transaction.commitRetaining();
        const auto committed = tables(pharmacy.database);
        try {
            pharmacy.writes.writeProducts(batch, 1, kNow, kDigest);
            ADD_FAILURE() << "the batch was written";
        } catch (const firebird::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        pharmacy.transaction.commitRetaining();
        EXPECT_EQ(tables(pharmacy.database), committed);
        EXPECT_EQ(testsupport::committedCount(pharmacy.database,
                                              "select count(*) from produtos where pro_abastecidopor = 'PALVOR'"),
                  1);
        other.rollback();
    }
}

namespace {

// The closing statements as they were before they learnt to skip the rows
// that do not change: every row of each table rewritten.
const char* const kRewritingEveryRow[] = {
    "execute block as\r\n"
    "begin\r\n"
    "  for select pro_custo from produtos_precos where pro_custo > 0 and pro_venda > 0 as cursor price do\r\n"
    "  begin\r\n"
    "    update produtos_precos set pro_margem = (((pro_venda / pro_custo) -1)* 100) where current of price;\r\n"
    "    when gdscode arith_except, gdscode exception_integer_overflow do\r\n"
    "    begin\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n",
    "execute block (branch integer = :FIL_CODIGO) as\r\n"
    "begin\r\n"
    "  for select PRM_CODIGO from PROD_PROMOCOES as cursor promotion do\r\n"
    "  begin\r\n"
    "    update PROD_PROMOCOES set PRM_DESCONTOPROMO = 100 - (PRM_VALPROMOCAO * 100 / NULLIF((SELECT PRO_VENDAFRACAO "
    "from PRODUTOS_PRECOS PP where PP.PRO_CODIGO = PROD_PROMOCOES.PRO_CODIGO and PP.FIL_CODIGO = : branch ), 0))\r\n"
    "    where current of promotion;\r\n"
    "    when gdscode arith_except, gdscode exception_integer_overflow do\r\n"
    "    begin\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n",
    "execute block (branch integer = :FIL_CODIGO) as\r\n"
    "begin\r\n"
    "  for select PPQ_CODIGO from PRODUTOS_PROM_QTDE as cursor promotion do\r\n"
    "  begin\r\n"
    "    update PRODUTOS_PROM_QTDE set PRO_DESCONTO_QTDE = 100 - \r\n"
    "    (PRO_VALOR_PROMOCAO * 100 / NULLIF((SELECT PRO_VENDAFRACAO       \r\n"
    "    from PRODUTOS_PRECOS PP where PP.PRO_CODIGO = PRODUTOS_PROM_QTDE.PRO_CODIGO and \r\n"
    "    FIL_CODIGO = : branch)* PRODUTOS_PROM_QTDE.PRO_QTDE, 0))\r\n"
    "    where current of promotion;\r\n"
    "    when gdscode arith_except, gdscode exception_integer_overflow do\r\n"
    "    begin\r\n"
    "    end\r\n"
    "  end\r\n"
    "end\r\n",
};

// Beside kPharmacy, branch 1 active: price rows whose margin is stale, current
// (to the cent the column keeps), extreme (beyond the server's arithmetic)
// or without a positive cost; promotions and quantity promotions whose
// discount is stale, current, extreme, or null for want of a unit sale price
// at the branch (none, 0, a quantity of 0).
const char* kClosingFixture = R"(
update produtos_precos set pro_margem = 50 where fil_codigo = 2 and pro_codigo between 1000 and 1299;
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 2, 3.00, 4.00, 4.00, 1, 33.33);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 3, 3.00, 4.00, 2.00, 1, 33.34);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 4, 0.01, 99999999999.99, 0.01, 1, 12.34);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 5, 0, 4.00, 0, 1, 7);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 8, 1.00, 2.00, 922337203685477.58, 1, 100);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (2, 3.00, 25);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (3, 1.00, 25);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (4, 922337203685477.58, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (5, 1.00, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (6, 1.00, null);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (7, 1.00, 3);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (2, 2, 6.00, 25);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (3, 3, 5.00, 10);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (2, 0, 1.00, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (8, 300, 6.50, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (6, 2, 1.00, null);
)";

// Every row of the three tables the closing statements write, keyed, with
// its values and the transaction that wrote its version.
struct ClosingRow {
    std::string values;
    std::string version;
};
std::map<std::string, ClosingRow> closingTables(const TestDatabase& database)
{
    std::map<std::string, ClosingRow> all;
    for (const char* sql :
         {"select 'price ' || fil_codigo || ' ' || pro_codigo, pro_custo, pro_venda, pro_margem, rdb$record_version "
          "from produtos_precos",
          "select 'promotion ' || prm_codigo, pro_codigo, prm_valpromocao, prm_descontopromo, rdb$record_version "
          "from prod_promocoes",
          "select 'quantity ' || ppq_codigo, pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde, "
          "rdb$record_version from produtos_prom_qtde"}) {
        for (const std::string& row : testsupport::committedRows(database, sql)) {
            const std::size_t key = row.find('|');
            const std::size_t version = row.rfind('|');
            all[row.substr(0, key)] = ClosingRow{row.substr(key + 1, version - key - 1), row.substr(version + 1)};
        }
    }
    return all;
}

}  // namespace

// The closing statements leave every table as the statements that rewrite
// every row leave it (the same guards for the extreme rows), and write only
// the rows whose value changes: a row already current keeps its record
// version.
TEST(PharmacyWrites, ClosingStatementsWriteOnlyTheRowsThatChange)
{
    Pharmacy everyRow;
    Pharmacy onlyChanges;
    everyRow.database.runScript(kClosingFixture);
    onlyChanges.database.runScript(kClosingFixture);
    const auto before = closingTables(onlyChanges.database);

    for (const char* text : kRewritingEveryRow) {
        firebird::Statement statement(everyRow.transaction, "as it was", text);
        if (std::string(text).find(":FIL_CODIGO") != std::string::npos)
            statement.setInt("FIL_CODIGO", 1);
        statement.execute();
    }
    everyRow.transaction.commitRetaining();
    onlyChanges.writes.recomputeMargins();
    onlyChanges.writes.recomputePromotionDiscounts(1);
    onlyChanges.writes.recomputeQuantityDiscounts(1);
    onlyChanges.transaction.commitRetaining();

    const auto rewritten = closingTables(everyRow.database);
    const auto after = closingTables(onlyChanges.database);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const auto& [key, row] : after) {
        SCOPED_TRACE(key);
        EXPECT_EQ(row.values, rewritten.at(key).values);
        const bool valueChanged = row.values != before.at(key).values;
        EXPECT_EQ(row.version != before.at(key).version, valueChanged);
        changed += valueChanged ? 1 : 0;
    }
    // The fixture does hold rows of every kind: stale ones recomputed, current
    // and extreme ones left alone.
    EXPECT_EQ(after.at("price 1 3").values, "3.00|4.00|33.33");
    EXPECT_EQ(after.at("price 1 2").version, before.at("price 1 2").version);
    EXPECT_EQ(after.at("price 1 4").values, "0.01|99999999999.99|12.34");
    EXPECT_EQ(after.at("price 1 5").values, "0.00|4.00|7.00");
    EXPECT_EQ(after.at("price 2 1000").version, before.at("price 2 1000").version);
    EXPECT_EQ(after.at("price 2 1300").values, "2.00|3.00|50.00");
    EXPECT_GT(changed, 300);
    EXPECT_LT(changed, static_cast<int>(after.size()) - 300);
}

namespace {

// The restoring statements product by product, as the batch runs them.
void restoreRowByRow(firebird::Transaction& tr, std::int32_t branch, const std::vector<data::ProductRestore::Restore>& products)
{
    firebird::Statement putBack(tr, "restorePriceRow", data::sql::restorePriceRowText());
    firebird::Statement remove(tr, data::sql::deletePriceRow.name, data::sql::deletePriceRow.text);
    firebird::Statement mark(tr, data::sql::restoreSupplierMark.name, data::sql::restoreSupplierMark.text);
    for (const data::ProductRestore::Restore& p : products) {
        const data::StoredPriceRow& row = p.priceRow;
        if (p.row == data::ProductRestore::Restore::Row::PutBack) {
            putBack.setInt("FIL_CODIGO", branch);
            putBack.setInt("PRO_CODIGO", p.productCode);
            row.fraction ? putBack.setInt("PRO_FRACAO", *row.fraction) : putBack.setNull("PRO_FRACAO");
            row.changedAt ? putBack.setTimestamp("ULTIMA_ALTERACAO", *row.changedAt) : putBack.setNull("ULTIMA_ALTERACAO");
            row.digest ? putBack.setText("MD5", *row.digest) : putBack.setNull("MD5");
            for (std::size_t c = 0; c < data::sql::priceRowMoneyColumns.size(); ++c) {
                const std::string column(data::sql::priceRowMoneyColumns[c]);
                row.money[c] ? putBack.setDecimal(column, firebird::Decimal{*row.money[c], -2}) : putBack.setNull(column);
            }
            putBack.execute();
        } else if (p.row == data::ProductRestore::Restore::Row::Delete) {
            remove.setInt("FIL_CODIGO", branch);
            remove.setInt("PRO_CODIGO", p.productCode);
            remove.execute();
        }
        if (p.putBackMark) {
            p.mark.source ? mark.setText("PRO_ABASTECIDOPOR", *p.mark.source) : mark.setNull("PRO_ABASTECIDOPOR");
            p.mark.validFrom ? mark.setDate("PRO_VIGENCIA", *p.mark.validFrom) : mark.setNull("PRO_VIGENCIA");
            mark.setInt("PRO_CODIGO", p.productCode);
            mark.execute();
        }
    }
}

data::ProductRestore::Restore putBack(std::int32_t code, std::optional<std::string> digest, std::optional<std::string> source)
{
    data::ProductRestore::Restore r;
    r.productCode = code;
    r.row = data::ProductRestore::Restore::Row::PutBack;
    for (std::size_t c = 0; c < r.priceRow.money.size(); ++c)
        r.priceRow.money[c] = static_cast<std::int64_t>(code) * 101 + static_cast<std::int64_t>(c);
    r.priceRow.fraction = code % 7;
    r.priceRow.changedAt = firebird::Timestamp{firebird::Date{2023, 2, 28}, firebird::Time{23, 59, 59, 9999}};
    r.priceRow.digest = std::move(digest);
    r.putBackMark = true;
    r.mark.source = std::move(source);
    r.mark.validFrom = firebird::Date{2022, 12, 31};
    return r;
}

}  // namespace

// The undo puts back a batch's products in one statement, their values
// packed as text and the texts measured in the bytes the link sends: on a
// WIN1252 and a UTF8 link, every column ends as the restoring statements
// leave it product by product: nulls, empty and blank-ended texts, accents
// and signs, texts that look like the packing's own marks, the extremes of
// a money column, a time to the ten-thousandth, rows deleted or left, and
// batches beyond what one statement carries, by count and by text.
TEST(ProductRestore, PutsBackWhatTheRestoringStatementsPutBackOneByOne)
{
    std::vector<data::ProductRestore::Restore> products;
    {
        auto every = putBack(1, "\xC3\x81\xC3\x89* 0004x \xE2\x82\xAC", std::string("Fornecedor A\xC3\xA7\xC3\xA3o  "));
        every.priceRow.money[0] = std::numeric_limits<std::int64_t>::max();
        every.priceRow.money[1] = std::numeric_limits<std::int64_t>::min() + 1;
        every.priceRow.money[2] = 0;
        every.priceRow.money[3] = -1;
        every.priceRow.fraction.reset();
        every.priceRow.changedAt = firebird::Timestamp{firebird::Date{1, 1, 1}, firebird::Time{0, 0, 0, 1}};
        products.push_back(every);
    }
    {
        auto sparse = putBack(2, std::nullopt, std::string());
        for (std::size_t c = 0; c < sparse.priceRow.money.size(); c += 2)
            sparse.priceRow.money[c].reset();
        sparse.priceRow.changedAt.reset();
        sparse.mark.validFrom.reset();
        products.push_back(sparse);
    }
    {
        data::ProductRestore::Restore gone;
        gone.productCode = 3;
        gone.row = data::ProductRestore::Restore::Row::Delete;
        gone.putBackMark = true;
        products.push_back(gone);   // the mark: no source, no date
    }
    {
        data::ProductRestore::Restore left;
        left.productCode = 4;
        left.mark.source = "n\xC3\xA3o gravado";
        products.push_back(left);   // nothing put back
        auto rowOnly = putBack(5, std::string("****"), std::string("9999"));
        rowOnly.putBackMark = false;
        products.push_back(rowOnly);
        auto absent = putBack(8000, std::string(32, ' '), std::string("*"));   // no such product: a row at branch 2
        products.push_back(absent);
    }
    // More than a statement carries; digests of 32 characters and sources
    // of 20, each character two bytes in UTF-8: a UTF8 link's digests pass
    // what one text parameter takes before that.
    std::string accents;
    for (int i = 0; i < 32; ++i)
        accents += "\xC3\x89";
    for (int code = 1000; code < 1600; ++code)
        products.push_back(putBack(code, accents,
                                   code % 3 == 0 ? std::optional<std::string>() : accents.substr(0, 40)));

    for (const char* charset : {"WIN1252", "UTF8"}) {
        SCOPED_TRACE(charset);
        struct Copy {
            explicit Copy(const char* charset)
                : connection("pharmacy", database.settings(charset)),
                  transaction(connection, firebird::Isolation::ReadCommittedNoWait)
            {
                database.runScript(kPharmacy);
                connection.open();
            }
            TestDatabase database{{"schemas/pharmacy-schema.sql"}};
            firebird::Connection connection;
            firebird::Transaction transaction;
        };
        Copy oneByOne(charset);
        Copy batched(charset);
        restoreRowByRow(oneByOne.transaction, 2, products);
        oneByOne.transaction.commit();
        data::ProductRestore restore(batched.transaction);
        restore.restore(2, products);
        batched.transaction.commit();
        EXPECT_EQ(tables(batched.database), tables(oneByOne.database));
        // The restore did write: two of the rows.
        const auto rows = testsupport::committedRows(
            batched.database,
            "select p.pro_codigo, p.pro_abastecidopor, p.pro_vigencia, pp.md5, pp.pro_custo, pp.pro_custofracao, "
            "pp.ultima_alteracao from produtos p left join produtos_precos pp on pp.pro_codigo = p.pro_codigo "
            "and pp.fil_codigo = 2 where p.pro_codigo in (1, 3) order by 1");
        EXPECT_EQ(rows, (std::vector<std::string>{
                            "1|Fornecedor A\xC3\xA7\xC3\xA3o  |2022-12-31|\xC3\x81\xC3\x89* 0004x \xE2\x82\xAC"
                            "|92233720368547758.07|-92233720368547758.07|0001-01-01 00:00:00",
                            "3|<null>|<null>|<null>|<null>|<null>|<null>"}));
    }
}
