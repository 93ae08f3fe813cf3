// The download gate and record against a real download-log database.
#include <gtest/gtest.h>

#include <functional>

#include <QDateTime>
#include <QLocale>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/BrazilianLocale.h"
#include "support/CommittedRows.h"
#include "support/TestServer.h"
#include "update/DownloadLog.h"
#include "update/RegionalFormat.h"

using testsupport::TestDatabase;
using update::DownloadLog;
using testsupport::BrazilianLocale;

namespace {

class DownloadLogTest : public BrazilianLocale {
protected:
    void SetUp() override
    {
        BrazilianLocale::SetUp();
        connection.open();
    }
    // Rows as seen from another attachment: what was committed.
    std::vector<std::string> rows()
    {
        return testsupport::committedRows(database, "select CLI_CNPJ, DOW_DATA, DOW_HORA_INICIAL, DOW_HORA_FINAL, "
                                                    "PRE_NUMERO, REVISTA from DOWNLOADS order by CLI_CNPJ, DOW_DATA");
    }
    data::DownloadRow row(const std::string& cnpj)
    {
        data::DownloadRow r;
        r.cnpj = cnpj;
        r.day = firebird::Timestamp{firebird::Date{2024, 1, 15}, firebird::Time{}};
        r.startTime = "10:30:00";
        r.endTime = "10:32:15";
        r.edition = 42;
        r.publication = "PALVOR";
        return r;
    }

    TestDatabase database{{"schemas/downloads-schema.sql"}};
    firebird::Connection connection{"download log", database.settings()};
    firebird::Transaction transaction{connection, firebird::Isolation::ReadCommitted};
};

}  // namespace

TEST_F(DownloadLogTest, GateFindsTheCnpjLiterallyAndNamesTheFirstDownload)
{
    database.runScript(R"(
insert into DOWNLOADS values ('12.345.678/0001-95', '2024-01-15 00:00:00', '10:30:00', '10:32:15', 41, 'PALVOR');
insert into DOWNLOADS values ('O''Brien', '2023-12-01 14:05:09', '14:00:00', '14:05:09', 7, 'PALVOR');
insert into DOWNLOADS values ('', '2023-11-30 00:00:00', '09:00:00', null, 7, 'PALVOR');
)");
    DownloadLog log(transaction);
    const struct {
        const char* cnpj;
        const char* warning;  // null: not downloaded
    } cases[] = {
        {"12.345.678/0001-95", "A atualização ja foi efetuada no dia 15/01/2024 10:32:15"},
        {"O'Brien", "A atualização ja foi efetuada no dia 01/12/2023 14:05:09 14:05:09"},
        {"", "A atualização ja foi efetuada no dia 30/11/2023 "},
        {"98.765.432/0001-10", nullptr},
        {"12.345.678/0001-9", nullptr},
        {"O''Brien", nullptr},
        {"' or '1'='1", nullptr},
        // Compared as the record stores it: cut to the column's 18 characters.
        {"12.345.678/0001-95-and-far-too-long-for-the-column", "A atualização ja foi efetuada no dia 15/01/2024 10:32:15"},
        {"98.765.432/0001-10-and-far-too-long-for-the-column", nullptr},
    };
    for (const auto& c : cases) {
        const auto warning = log.alreadyDownloaded(c.cnpj, format);
        if (c.warning)
            EXPECT_EQ(warning.value_or("<none>").toStdString(), c.warning) << c.cnpj;
        else
            EXPECT_FALSE(warning.has_value()) << c.cnpj;
    }
    EXPECT_FALSE(log.table().gateOpen());
}

TEST_F(DownloadLogTest, GateFailureReachesTheCaller)
{
    DownloadLog log(transaction);
    connection.close();
    connection.setLocation(database.location() + ".missing");
    EXPECT_THROW(log.alreadyDownloaded("x", format), std::exception);
}

TEST_F(DownloadLogTest, RecordCutsTextsToTheColumnsAndLeavesTheConnectionClosed)
{
    DownloadLog log(transaction);
    data::DownloadRow r = row("12.345.678/0001-95XYZ");
    r.startTime = "10:30:00 AM";
    r.endTime = "10:32:15 PM";
    r.publication = "PALVOR-EXTENDED";
    EXPECT_EQ(log.record(r), QString());
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "12.345.678/0001-95|2024-01-15 00:00:00|10:30:00|10:32:15|42|PALVOR-EXT"}));

    // A CNPJ with a quote is stored as it is, and the gate finds it again.
    EXPECT_EQ(log.record(row("O'Brien")), QString());
    connection.open();
    EXPECT_TRUE(log.alreadyDownloaded("O'Brien", format).has_value());
}

// Every failure of the record is answered with the server's message, never
// thrown, and never with the password.
TEST_F(DownloadLogTest, RecordSwallowsEveryFailureAndSaysWhy)
{
    DownloadLog log(transaction);
    ASSERT_EQ(log.record(row("A")), QString());

    const struct {
        const char* what;
        std::function<void()> breakIt;
        const char* why;   // a part of the answer
    } cases[] = {
        // The same client on the same day: the key refuses the second row.
        {"a second row for the key", [] {}, "PRIMARY or UNIQUE KEY"},
        // The client quotes the path it could not open; here the path holds
        // the password, which the answer masks.
        {"the log unreachable",
         [&] { connection.setLocation(database.location() + "." + testsupport::sysdbaPassword() + ".missing"); },
         ".***.missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        const QString why = log.record(row("A"));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.why))) << why.toStdString();
        EXPECT_FALSE(why.contains(QString::fromStdString(testsupport::sysdbaPassword())));
    }
    EXPECT_EQ(rows().size(), 1u);
}
