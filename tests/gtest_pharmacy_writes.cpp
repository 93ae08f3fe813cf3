// The pharmacy writes of the update run against real databases built from
// schemas/: the batch write leaves what the price write and the supplier mark
// leave product by product, and a batch that fails leaves nothing of itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/PharmacyWrites.h"
#include "firebird/Connection.h"
#include "firebird/Error.h"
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

// Batches of one, of a few (the block's unused places left null), of more
// than one place per sixteen, of more than one statement carries: whatever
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
