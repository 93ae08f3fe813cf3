// The price writer on its own: the digest it is given goes to MD5 of the
// row it writes, with the prices and the supplier mark. A digest that is not
// 32 upper-case hexadecimal digits is refused where the settings are read,
// and the run does not start (UpdateRunTest.RefusedBeforeTheGateWithNothingChanged).
#include <gtest/gtest.h>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/TestServer.h"
#include "update/PriceWriter.h"

using testsupport::TestDatabase;

TEST(PriceWriter, WritesTheDigestItIsGiven)
{
    TestDatabase pharmacy({"schemas/pharmacy-schema.sql"});
    pharmacy.runScript("insert into produtos (pro_codigo) values (1);\n");
    firebird::Connection connection("pharmacy", pharmacy.settings());
    connection.open();
    firebird::Transaction transaction(connection, firebird::Isolation::ReadCommittedNoWait);

    pricing::PriceSet prices;
    prices.packCost.count = 100000;
    prices.packSale.count = 130000;
    prices.margin = 30;
    const firebird::Timestamp now{firebird::Date{2024, 1, 15}, firebird::Time{10, 32, 15, 0}};
    update::PriceWriter writer(transaction, "0123456789ABCDEF0123456789ABCDEF");
    firebird::Statement count(transaction);
    count.setSql("select count(*) as n from produtos_precos");
    count.open();
    EXPECT_EQ(count.field("N").asInt(), 0);
    count.close();

    writer.writeProduct(1, prices, 1, firebird::Date{2024, 5, 1}, 1, now);
    firebird::Statement written(transaction);
    written.setSql("select md5, pro_custo, pro_vigencia from produtos_precos join produtos using (pro_codigo)");
    written.open();
    EXPECT_EQ(written.field("MD5").asText(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(written.field("PRO_CUSTO").asText(), "10.00");
    EXPECT_EQ(written.field("PRO_VIGENCIA").asText(), "2024-05-01");
    written.close();
}
