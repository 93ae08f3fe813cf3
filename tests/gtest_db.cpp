// The database layer against the real local server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "firebird/SqlText.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "data/PharmacyPlans.h"
#include "support/TestServer.h"

using namespace firebird;
using testsupport::TestDatabase;

namespace {

// Checks how SQL text, decimals, statements, transactions and connections behave, largely against
// a live server, and how query plans are searched for tables read whole. The fixture tests share
// one database, but each gets its own connection and transaction and starts with an empty prices
// table. Statements run on a transaction and a transaction runs on a connection, so ending either
// of those reaches the open cursors. Tests that must see committed data, hold a lock or cut a link
// open a second connection to the same database.
const char* kSchema = R"(
create table prices (id integer not null primary key, name varchar(40), code char(6),
                     amount numeric(18,2), qty smallint, dia date, stamp timestamp);
)";

// The database outlives the single test, so rows one test commits would be seen by the next; SetUp
// therefore deletes them before each test body runs.
class DbTest : public ::testing::Test {
protected:
    // GoogleTest calls this once, before the first test of the suite, so the schema script runs a
    // single time and the table must not be created again in SetUp.
    static void SetUpTestSuite()
    {
        database = new TestDatabase();
        database->runScript(kSchema);
    }
    static void TearDownTestSuite() { delete database; }
    void SetUp() override
    {
        connection = std::make_unique<Connection>("test", database->settings());
        connection->open();
        // With no-wait isolation a clash with another transaction raises an error at once; the
        // lock conflict test depends on this choice.
        transaction = std::make_unique<Transaction>(*connection, Isolation::ReadCommittedNoWait);
        Statement wipe(*transaction);
        wipe.setSql("delete from prices");
        wipe.execute();
        // Makes the deletion durable and visible to other connections, while the same transaction
        // goes on into the test body.
        transaction->commitRetaining();
    }
    void TearDown() override
    {
        // The transaction was built on the connection, so it has to be destroyed first.
        transaction.reset();
        connection.reset();
    }
    // Leaves the row uncommitted and the remaining columns null; the caller decides when to
    // commit. An id already in the table makes execute throw Error.
    void insert(int id, const std::string& name)
    {
        Statement s(*transaction);
        s.setSql("insert into prices (id, name) values (:id, :name)");
        s.setInt("id", id);
        s.setText("name", name);
        s.execute();
    }

    static TestDatabase* database;
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Transaction> transaction;
};

TestDatabase* DbTest::database = nullptr;

}  // namespace

TEST(SqlText, NamedParametersAreRewritten)
{
    struct Case {
        const char* sql;
        const char* text;
        // The names in order of appearance, in upper case, one for each question mark in the
        // rewritten text.
        std::vector<std::string> names;
    };
    // Colons inside literals, quoted identifiers and comments are left alone. A doubled quote
    // keeps the literal going, as does the lone quote inside q'{...}'. A second colon or a digit
    // after the colon starts no name, so a::int and 12:30 pass unchanged. A name used twice is
    // listed twice, because each question mark needs its own entry.
    const Case cases[] = {
        {"select * from t where a = :A and b = :bee", "select * from t where a = ? and b = ?", {"A", "BEE"}},
        {"values (:x, ':not_a_param', :y)", "values (?, ':not_a_param', ?)", {"X", "Y"}},
        {"values ('it''s :x', :y)", "values ('it''s :x', ?)", {"Y"}},
        {"select \"odd:name\" from t where a = :a", "select \"odd:name\" from t where a = ?", {"A"}},
        {"select 1 -- :comment\nfrom t where a = :a", "select 1 -- :comment\nfrom t where a = ?", {"A"}},
        {"select /* :c */ 1 from t where a = :a", "select /* :c */ 1 from t where a = ?", {"A"}},
        {"select q'{:x'}' from t where a = :a", "select q'{:x'}' from t where a = ?", {"A"}},
        {"update t set a = :v where b = :v", "update t set a = ? where b = ?", {"V", "V"}},
        {"select a::int, 12:30 from t", "select a::int, 12:30 from t", {}},
        {"where ts = :OLD_CLA_CODIGO)", "where ts = ?)", {"OLD_CLA_CODIGO"}},
        // A colon and a blank before a name: a block's variable, for the server.
        {"where a = : branch and b = :B", "where a = : branch and b = ?", {"B"}},
    };
    for (const auto& c : cases) {
        const ParsedSql parsed = parseNamedParameters(c.sql);
        EXPECT_EQ(parsed.text, c.text) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
    }
    // The last line gets its line ending too, not just the lines between.
    EXPECT_EQ(joinLines({"a", "b"}), "a\r\nb\r\n");
}

// The nearest double even where the count of hundredths is beyond 2^53:
// 922337203685477.56 lies nearer to .5 than to .625.
TEST(DbDecimal, ToDoubleIsTheNearestDouble)
{
    // The extra parentheses are needed: the preprocessor would otherwise take the comma inside the
    // braces as separating macro arguments.
    EXPECT_EQ((Decimal{1234, -2}.toDouble()), 12.34);
    EXPECT_EQ((Decimal{-5, -2}.toDouble()), -0.05);
    EXPECT_EQ((Decimal{92233720368547756, -2}.toDouble()), 922337203685477.5);
    // Doubles of this size are 0.125 apart. The value ends in .57, which is 0.055 from .625 but
    // 0.07 from .5, so one more hundredth than above moves the result to the next double.
    EXPECT_EQ((Decimal{92233720368547757, -2}.toDouble()), 922337203685477.625);
    // The smallest 64-bit integer is written as a subtraction because its positive counterpart
    // does not fit a signed 64-bit literal.
    EXPECT_EQ((Decimal{-9223372036854775807 - 1, -2}.toDouble()), -92233720368547758.08);
    // A positive exponent multiplies: 7 with exponent 3 is 7 times 1000.
    EXPECT_EQ((Decimal{7, 3}.toDouble()), 7000.0);
}

TEST_F(DbTest, MoneyAndNumericRoundTrip)
{
    // Scale-4 parameters stored into NUMERIC(18,2) are rounded half away from zero by the server.
    struct Case {
        // Counts ten-thousandths as sent, whereas the next field counts hundredths as the column
        // keeps them.
        std::int64_t count;
        std::int64_t stored;
        const char* text;
    };
    // The pairs sit on the rounding edge: 849 is 0.0849 and becomes 8 hundredths, while 850 is
    // 0.0850 and becomes 9. Likewise -250 is -0.0250 and goes to -3, away from zero.
    const Case cases[] = {{123400, 1234, "12.34"}, {250, 3, "0.03"},  {849, 8, "0.08"},   {850, 9, "0.09"},
                          {-250, -3, "-0.03"},    {33333, 333, "3.33"}};
    Statement ins(*transaction);
    ins.setSql("insert into prices (id, amount) values (:id, :amount)");
    int id = 1;
    for (const auto& c : cases) {
        ins.setInt("id", id++);
        ins.setDecimal("amount", Decimal{c.count, -4});
        ins.execute();
    }
    Statement q(*transaction);
    q.setSql("select amount from prices order by id");
    q.open();
    for (const auto& c : cases) {
        // An assertion rather than an expectation, so the test stops here instead of reading a row
        // that is not there.
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(q.field("AMOUNT").asDecimal(), (Decimal{c.stored, -2})) << c.text;
        EXPECT_EQ(q.field("amount").asText(), c.text);
        // Compared exactly, with no tolerance, so the conversion must give the same double as
        // parsing the text.
        EXPECT_EQ(q.field("amount").asDouble(), std::stod(c.text));
        q.next();
    }
    EXPECT_TRUE(q.eof());
}

TEST_F(DbTest, CommitRetainingKeepsPreparedStatementsAndCursors)
{
    for (int i = 1; i <= 3; ++i)
        insert(i, "row" + std::to_string(i));
    transaction->commitRetaining();

    Statement q(*transaction);
    q.setSql("select id from prices order by id");
    Statement upd(*transaction);
    upd.setSql("update prices set qty = :q where id = :id");
    upd.prepare();
    q.open();
    int seen = 0;
    while (!q.eof()) {
        upd.setInt("q", 7);
        upd.setInt("id", q.field("id").asInt());
        EXPECT_EQ(upd.executeCountingRows(), 1u);
        // Commits while the cursor is still between rows; the loop reaches all three rows only if
        // the cursor survives each of these commits.
        transaction->commitRetaining();
        EXPECT_TRUE(q.isOpen());
        EXPECT_TRUE(upd.prepared());
        ++seen;
        q.next();
    }
    EXPECT_EQ(seen, 3);

    // Visible to another connection: the work is durable.
    Connection other("other", database->settings());
    other.open();
    Transaction otherTr(other, Isolation::ReadCommitted);
    Statement count(otherTr);
    count.setSql("select count(*) as n from prices where qty = 7");
    count.open();
    EXPECT_EQ(count.field("N").asInt(), 3);

    // A hard commit ends the cursor; the prepared statement survives.
    q.open();
    transaction->commit();
    EXPECT_FALSE(q.isOpen());
    upd.setInt("q", 8);
    upd.setInt("id", 1);
    EXPECT_EQ(upd.executeCountingRows(), 1u);
    // The test never restarts the transaction itself; running the update after the hard commit is
    // enough to make it active again.
    EXPECT_TRUE(transaction->active());
}

TEST_F(DbTest, LockConflictFailsAtOnceWithTheServersText)
{
    insert(1, "a");
    transaction->commitRetaining();
    Connection other("other", database->settings());
    other.open();
    Transaction otherTr(other, Isolation::ReadCommittedNoWait);
    Statement mine(otherTr);
    mine.setSql("update prices set name = 'other' where id = 1");
    mine.execute();   // uncommitted change held by the other connection

    Statement upd(*transaction);
    upd.setSql("update prices set name = 'mine' where id = 1");
    const auto start = std::chrono::steady_clock::now();
    try {
        upd.execute();
        // FAIL records the failure and returns from the test; it does not throw an Error that the
        // handler below could mistake for the conflict.
        FAIL() << "expected a lock conflict";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("update conflicts with concurrent update"), std::string::npos) << e.what();
        // A conflict must not be classed as a broken link, since the connection is still usable.
        EXPECT_FALSE(e.connectionLost());
    }
    // A generous bound that tells an immediate refusal from waiting on the other transaction's
    // lock.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Gives up the uncommitted rename, so no lock on the row is left when the next SetUp deletes
    // it.
    otherTr.rollback();
}

TEST_F(DbTest, FailedStatementLeavesCommittedWorkIntact)
{
    insert(1, "kept");
    transaction->commitRetaining();
    insert(2, "pending");
    // Only the failing insert is undone. Row 2, pending in the same transaction, must still be
    // there for the commit that follows.
    EXPECT_THROW(insert(1, "duplicate"), Error);
    transaction->commitRetaining();
    Statement q(*transaction);
    q.setSql("select name from prices order by id");
    q.open();
    EXPECT_EQ(q.field("name").asText(), "kept");
    q.next();
    EXPECT_EQ(q.field("name").asText(), "pending");
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(DbTest, ReadingByName)
{
    Statement ins(*transaction);
    ins.setSql("insert into prices (id, name, code, qty, dia, stamp) values (:id, :name, :code, :qty, :dia, :stamp)");
    ins.setInt("ID", 1);
    ins.setText("name", "GENÉRICOS € Ã");
    ins.setText("code", "AB");
    ins.setInt("qty", 12);
    ins.setDate("dia", Date{2024, 1, 15});
    ins.setTimestamp("stamp", Timestamp{Date{2024, 1, 15}, Time{10, 32, 15, 0}});
    ins.execute();
    ins.setInt("ID", 2);
    // Values stay bound between executions, so each one from the first row has to be set to null
    // explicitly or the second row would repeat it.
    for (const char* name : {"name", "code", "qty", "dia", "stamp"})
        ins.setNull(name);
    ins.execute();

    Statement q(*transaction, "testRead");
    q.setSql("select p.id, p.name, p.code, p.qty, p.dia, p.stamp, 99 as id from prices p order by p.id");
    q.open();
    EXPECT_EQ(q.field("Name").asText(), "GENÉRICOS € Ã");
    EXPECT_EQ(q.field("code").asText(), "AB");           // CHAR(6) loses its padding
    EXPECT_EQ(q.field("ID").asInt(), 1);                  // the first of two columns named ID
    EXPECT_EQ(q.field("qty").asText(), "12");
    EXPECT_EQ(q.field("dia").asDate(), (Date{2024, 1, 15}));
    EXPECT_EQ(q.field("stamp").asTimestamp(), (Timestamp{Date{2024, 1, 15}, Time{10, 32, 15, 0}}));
    try {
        q.field("missing");
        FAIL();
    } catch (const Error& e) {
        // The message starts with the label given to the statement and shows the name in upper
        // case, however the caller wrote it.
        EXPECT_STREQ(e.what(), "testRead: Field 'MISSING' not found");
    }
    q.next();
    EXPECT_TRUE(q.field("name").isNull());
    EXPECT_EQ(q.field("name").asText(), "");
    // Null converts to a default instead of raising an error: 0 for an integer and 30 December
    // 1899 for a date.
    EXPECT_EQ(q.field("qty").asInt(), 0);
    EXPECT_EQ(q.field("dia").asDate(), (Date{1899, 12, 30}));

    Statement none(*transaction);
    none.setSql("select name, qty from prices where id < 0");
    none.open();
    EXPECT_TRUE(none.eof());
    // With the statement open but no row to read, fields behave as null; only after close does
    // asking for a field throw.
    EXPECT_EQ(none.field("name").asText(), "");
    EXPECT_EQ(none.field("qty").asInt(), 0);
    none.close();
    EXPECT_THROW(none.field("name"), Error);
}

// A statement with many parameters binds them through handles found once by
// name; a name written twice is one parameter whose value fills both places;
// a value stays bound for later executions until it is bound again, and an
// unknown name fails naming it.
TEST_F(DbTest, ParametersFoundOnceByName)
{
    constexpr int kMany = 600;
    // In the header, :V0 is a parameter and becomes a question mark. In the body, the blank in ":
    // V0" marks the block's own variable, which goes to the server untouched. The parser must
    // therefore find exactly 600 parameters, not 1200.
    std::string block = "execute block (";
    for (int i = 0; i < kMany; ++i)
        block += (i ? ", " : "") + std::string("V") + std::to_string(i) + " integer = :V" + std::to_string(i);
    block += ") returns (TOTAL bigint) as begin TOTAL = 0";
    for (int i = 0; i < kMany; ++i)
        block += " + coalesce(: V" + std::to_string(i) + ", 0)";
    block += "; suspend; end";
    Statement sum(*transaction, "sum", block);
    EXPECT_EQ(sum.parameterCount(), kMany);
    std::vector<Parameter> values;
    for (int i = 0; i < kMany; ++i)
        values.push_back(sum.parameter("v" + std::to_string(i)));
    for (int i = 0; i < kMany; ++i)
        sum.setInt(values[static_cast<std::size_t>(i)], i);
    sum.open();
    // The values 0 to 599 add up to 600 * 599 / 2 = 179700.
    EXPECT_EQ(sum.field("TOTAL").asText(), std::to_string(kMany * (kMany - 1) / 2));
    sum.close();
    sum.setNull(values[10]);
    sum.setInt("V20", 1000);
    sum.open();
    // V10 is now null and coalesce counts it as 0, and V20 changes from 20 to 1000: 179700 - 10 -
    // 20 + 1000 = 180670. The other 598 values are still bound from the first run.
    EXPECT_EQ(sum.field("TOTAL").asText(), std::to_string(kMany * (kMany - 1) / 2 - 10 - 20 + 1000));
    sum.close();
    try {
        // The names run from V0 to V599, so this is the first one past the end.
        sum.parameter("V600");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "sum: Parameter 'V600' not found");
    }

    Statement twice(*transaction, "twice", "insert into prices (id, qty) values (:ID, :ID * 2)");
    EXPECT_EQ(twice.parameterCount(), 1);
    twice.setInt(twice.parameter("id"), 7);
    twice.execute();
    Statement q(*transaction, "read", "select id, qty from prices where id = 7");
    q.open();
    EXPECT_EQ(q.field("QTY").asInt(), 14);
    q.close();
}

// Accented text through the real server under every spelling of the
// character sets the layer converts: written as a parameter and read back,
// and read as another client (isql, in UTF8) stored it. Any other set is
// refused before the attach, naming the set.
TEST_F(DbTest, AccentedTextRoundTripsUnderEveryConvertedCharset)
{
    const std::string stored = "GENÉRICOS AÇÚCAR € Š œ ÿ";
    database->runScript("insert into prices (id, name) values (1, '" + stored + "');");
    const struct {
        const char* charset;
        const char* written;
        const char* code;
    } accepted[] = {
        {"WIN1252", "AÇÚCAR € ‰", "ÇÃO"},
        {"win1252", "GENÉRICOS", "É€"},
        {"Win1252", "ÀÉÎÕÜ çñ", "ÿ"},
        {"UTF8", "AÇÚCAR € ‰", "ÇÃO"},
        {"utf8", "GENÉRICOS", "É€"},
        {"UTF-8", "ÀÉÎÕÜ çñ", "ÿ"},
    };
    // Counts up from 101, clear of row 1, which the script stored and which each pass reads again.
    int id = 100;
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.charset);
        // Hides the fixture's connection of the same name, so each pass attaches with its own
        // character set.
        Connection connection("charset", database->settings(c.charset));
        connection.open();
        Transaction tr(connection, Isolation::ReadCommitted);
        Statement ins(tr);
        ins.setSql("insert into prices (id, name, code) values (:id, :name, :code)");
        ins.setInt("id", ++id);
        ins.setText("name", c.written);
        ins.setText("code", c.code);
        ins.execute();
        Statement q(tr);
        q.setSql("select name, code from prices where id = :id");
        q.setInt("id", id);
        q.open();
        EXPECT_EQ(q.field("name").asText(), c.written);
        EXPECT_EQ(q.field("code").asText(), c.code);
        // Binds a new id and opens again without closing first; the second open must replace the
        // earlier result.
        q.setInt("id", 1);
        q.open();
        EXPECT_EQ(q.field("name").asText(), stored);
        q.close();
        tr.commit();
    }
    for (const char* charset : {"NONE", "ISO8859_1", "UNICODE_FSS", "WIN1251", ""}) {
        SCOPED_TRACE(charset);
        Connection connection("charset", database->settings(charset));
        try {
            connection.open();
            FAIL() << "opened";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("character set '" + std::string(charset) + "'"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(connection.connected());
    }
}

TEST_F(DbTest, ClosingTheConnectionCommitsAndReopeningReprepares)
{
    Statement q(*transaction);
    q.setSql("select count(*) as n from prices");
    q.open();
    insert(1, "committed at close");
    connection->close();
    // Closing the connection ends the transaction and unprepares the statement, yet both objects
    // remain usable after reopening.
    EXPECT_FALSE(transaction->active());
    EXPECT_FALSE(q.prepared());
    connection->open();
    q.open();   // prepares again and starts the transaction
    // The test never committed the insert, so a count of 1 shows that closing did; a rollback
    // would have given 0.
    EXPECT_EQ(q.field("n").asInt(), 1);
}

TEST(DbConnection, UnreachableServerGivesTheClientsMessage)
{
    ConnectionSettings s;
    s.location = "127.0.0.1/3999:/nowhere.fdb";
    s.user = "SYSDBA";
    s.password = "secret-not-shown";
    Connection c("unreachable", s);
    try {
        c.open();
        FAIL();
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("Unable to complete network request"), std::string::npos) << text;
        EXPECT_EQ(text.find("secret-not-shown"), std::string::npos);
        // Failing to reach the server counts as a lost connection, even though none was ever
        // established.
        EXPECT_TRUE(e.connectionLost());
    }
    EXPECT_FALSE(c.connected());
}

// A location without a server (a bare path) is not opened by the client on
// its own, bypassing the server and its locks: only a server opens files.
TEST(DbConnection, AFileIsOpenedOnlyThroughAServer)
{
    // This test does not use the fixture, so it makes a database of its own.
    testsupport::TestDatabase database;
    ConnectionSettings s = database.settings();
    // Only the location changes; the remaining settings are those the test database supplies.
    s.location = database.path();
    Connection c("without a server", s);
    EXPECT_THROW(c.open(), Error);
    EXPECT_FALSE(c.connected());
}

TEST_F(DbTest, LostLinkIsReattachedOnAutoReconnectConnections)
{
    ConnectionSettings s = database->settings();
    s.autoReconnect = true;
    s.reconnectPauseMs = 100;
    Connection priceServer("price server", s);
    priceServer.open();
    Transaction tr(priceServer, Isolation::ReadCommitted);
    Statement q(tr);
    // The server gives each attachment its own number, so comparing it before and after shows
    // whether a new attachment was made.
    q.setSql("select current_connection as id from rdb$database");
    q.open();
    const int id = q.field("id").asInt();
    q.close();

    // Another attachment shuts this one down, as a server restart would.
    Statement kill(*transaction);
    kill.setSql("delete from mon$attachments where mon$attachment_id = :id");
    kill.setInt("id", id);
    kill.execute();
    transaction->commitRetaining();

    // Nothing in the test reconnects: open has to notice the dead link, attach again and prepare
    // the query anew.
    q.open();
    EXPECT_NE(q.field("id").asInt(), id);
}

TEST_F(DbTest, ReopenAfterPartialRead)
{
    insert(1, "a");
    insert(2, "b");
    Statement q(*transaction);
    q.setSql("select id from prices order by id");
    q.open();
    EXPECT_EQ(q.field("id").asInt(), 1);
    // Abandons the cursor with row 2 unread; the next open must start from row 1 rather than
    // continue.
    q.close();
    q.open();
    EXPECT_EQ(q.field("id").asInt(), 1);
}

// The large tables a plan reads whole, by the run's aliases and by name.
TEST(PharmacyPlans, LargeTablesReadWholeAreNamedOnce)
{
    struct Case {
        const char* plan;
        std::vector<std::string> tables;
    };
    // CB and PR are reported under their full table names, while C, BR and CLASSES are read whole
    // too but not reported. P is reached through an index, so it does not count. Names match as
    // whole words: X_CB is not CB, and PRODUTOS_PRECOS does not also yield PRODUTOS.
    const Case cases[] = {
        {"PLAN SORT (JOIN (CB INDEX (IX_CODBARRAS_BAR_CODIGO), P INDEX (PK_PRODUTOS)))", {}},
        {"PLAN SORT (JOIN (CB NATURAL, P INDEX (PK_PRODUTOS), PR NATURAL, C NATURAL, BR NATURAL))",
         {"CODBARRAS", "PRODUTOS_PRECOS"}},
        {"PLAN (PRODUTOS NATURAL)", {"PRODUTOS"}},
        {"PLAN (PRODUTOS_PRECOS NATURAL)", {"PRODUTOS_PRECOS"}},
        {"PLAN JOIN (X_CB NATURAL, CLASSES NATURAL)", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        // Vectors are compared element by element, so the order matters and a table listed twice
        // would fail.
        EXPECT_EQ(data::tablesReadWhole(c.plan), c.tables);
    }
}

