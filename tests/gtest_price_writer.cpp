// The price writer on its own: a digest that is not 32 upper-case
// hexadecimal digits never reaches the table, whatever path calls it.
#include <gtest/gtest.h>

#include "settings/AppSettings.h"
#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/TestServer.h"
#include "update/PriceWriter.h"

using testsupport::TestDatabase;

TEST(PriceWriter, RefusesABadDigestBeforeWritingAnything)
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
    for (const char* digest : {"", "0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDE",
                               "0123456789ABCDEF0123456789ABCDEF0", "', 0, 0, 0, 100, 0, NULL, NULL) --  "}) {
        update::PriceWriter writer(transaction, digest);
        EXPECT_THROW(writer.writeProduct(1, prices, 1, firebird::Date{2024, 5, 1}, 1, now), settings::SettingsError) << digest;
    }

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
