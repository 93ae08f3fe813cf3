// The class list as a dataset, without a grid, against a real pharmacy
// database: row states, the update statements, required fields, reading a
// posted row back, and the errors that leave a row with its change.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "productclasses/ClassGrid.h"
#include "productclasses/ClassList.h"
#include "firebird/Connection.h"
#include "firebird/Error.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/OtherClient.h"
#include "support/TestServer.h"

using productclasses::ClassField;
using productclasses::ClassList;
using testsupport::TestDatabase;

namespace {

using testsupport::kUpdateCounter;
using testsupport::OtherClient;

// The tests work from two sides: `list` reads and posts in a transaction of its own, while `other`
// is a second client that sees only what has been committed. Comparing the two tells a change that
// was merely posted from one that was committed.
class ClassListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Built once for the whole suite and shared; what separates the tests is SetUp, which
        // writes the rows of CLASSES anew.
        database = new TestDatabase({"schemas/pharmacy-schema.sql"});
        database->runScript(kUpdateCounter);
    }
    static void TearDownTestSuite()
    {
        delete database;
        database = nullptr;
    }

    void SetUp() override
    {
        other = std::make_unique<OtherClient>(*database);
        // An earlier test may have committed changed or deleted classes, so each test starts again
        // from the same four rows.
        other->run("delete from CLASSES");
        // In name order: ANTIBIOTICOS, ETICOS, GENERICOS, PERFUMARIA.
        other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('ANT', 'ANTIBIOTICOS', 1)");
        // Stored out of name order: GEN and PER go in before ETI, so a list that came back in
        // order of insertion would fail the checks by row number.
        other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('GEN', 'GENERICOS', 0)");
        // The null flag is a third value beside 0 and 1; it lands on row 3, where tests check that
        // it stays null.
        other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('PER', 'PERFUMARIA', null)");
        other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('ETI', 'ETICOS', 1)");
        // Without this commit the list's connection would not see the rows, and their locks would
        // make its no-wait updates fail at once.
        other->commit();

        connection = std::make_unique<firebird::Connection>("pharmacy", database->settings());
        connection->open();
        // Read committed lets the list's statements meet what `other` commits later, which the
        // test of a class gone from the server needs. No wait turns a lock conflict into an error
        // instead of a hanging test.
        transaction = std::make_unique<firebird::Transaction>(*connection, firebird::Isolation::ReadCommittedNoWait);
        list = std::make_unique<ClassList>(*transaction);
    }

    void TearDown() override
    {
        // Taken down in the reverse order of SetUp, as the list works on the transaction and the
        // transaction on the connection.
        list.reset();
        // commitRetaining leaves the transaction active, and some tests end with posts not
        // committed; rolling back releases their row locks before the next SetUp deletes the rows.
        if (transaction->active())
            transaction->rollback();
        transaction.reset();
        connection.reset();
        other.reset();
    }

    // Gives the message of what `action` throws, or "(no error)", so a call that wrongly succeeds
    // shows up as a plain text mismatch in the comparison.
    static std::string errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    static TestDatabase* database;
    std::unique_ptr<OtherClient> other;
    std::unique_ptr<firebird::Connection> connection;
    std::unique_ptr<firebird::Transaction> transaction;
    std::unique_ptr<ClassList> list;
};

TestDatabase* ClassListTest::database = nullptr;

}  // namespace

TEST_F(ClassListTest, OpensEveryClassInNameOrderWithNullFlagsKept)
{
    list->open();
    // An assertion rather than an expectation, because the checks below read rows by number up to
    // 3.
    ASSERT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->state(), ClassList::State::Browsing);
    // Later tests rely on this: an edit() straight after open() works on row 0, ANTIBIOTICOS.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(list->fieldText(0, ClassField::Code), "ANT");
    EXPECT_EQ(list->fieldText(1, ClassField::Name), "ETICOS");
    EXPECT_EQ(list->fieldText(2, ClassField::ReceivesPrices), "0");
    EXPECT_EQ(list->fieldText(3, ClassField::ReceivesPrices), std::nullopt);
    // The shipped schema declares nothing that would change a posted row.
    EXPECT_FALSE(list->refreshesAfterPost());
}

TEST_F(ClassListTest, ClosedListRefusesToChange)
{
    const std::pair<const char*, std::function<void()>> actions[] = {
        {"enter", [&] { productclasses::classGridEnter(*list); }},
        {"insert", [&] { list->insert(); }},
        {"append", [&] { list->append(); }},
        {"delete", [&] { list->deleteRow(); }},
        {"move", [&] { list->moveTo(1); }},
    };
    // One open list serves no purpose here: the fixture never opens it, so every action meets the
    // closed state and must give the same message.
    for (const auto& [name, action] : actions)
        EXPECT_EQ(errorOf(action), "classList: Cannot perform this operation on a closed dataset") << name;

    // Closing drops a pending change without sending it.
    list->open();
    list->edit();
    list->setField(ClassField::ReceivesPrices, "0");
    // The flag of row 0 is 1 on the server and 0 in the pending edit. Had close() posted it, the
    // list opened again in the same transaction would read its own 0; reading 1 shows that nothing
    // was sent.
    list->close();
    EXPECT_EQ(list->state(), ClassList::State::Closed);
    EXPECT_EQ(list->rowCount(), 0);
    list->open();
    EXPECT_EQ(list->fieldText(0, ClassField::ReceivesPrices), "1");
}

TEST_F(ClassListTest, PostSendsTheFlagByTheCodeAsReadAndCommitsNothing)
{
    list->open();
    list->edit();
    // A code typed over the class's own: the row is still found by the old one.
    list->setField(ClassField::Code, "XYZ");
    list->setField(ClassField::ReceivesPrices, "0");
    list->post();
    EXPECT_EQ(list->state(), ClassList::State::Browsing);
    // The list keeps the typed code although the update does not carry it, so until it is read
    // again the row shows XYZ where the server still has ANT.
    EXPECT_EQ(list->fieldText(0, ClassField::Code), "XYZ");

    EXPECT_EQ(other->flag("ANT"), 1) << "posting must not commit";
    // Makes the post visible to `other` and keeps the transaction usable. The flag then reads 0
    // after a single update, under the old code ANT.
    transaction->commitRetaining();
    EXPECT_EQ(other->flag("ANT"), 0);
    EXPECT_EQ(other->updates("ANT"), 1);
    EXPECT_FALSE(other->exists("XYZ"));
}

TEST_F(ClassListTest, CancelPutsBackTheRowAsRead)
{
    list->open();
    list->moveTo(3);
    list->edit();
    list->setField(ClassField::ReceivesPrices, "1");
    list->setField(ClassField::Name, "OUTRA");
    // Checked first so that cancel() is known to have had a change to undo.
    EXPECT_TRUE(list->modified());
    list->cancel();
    EXPECT_EQ(list->state(), ClassList::State::Browsing);
    // The flag must come back as null, as it was read, and not as an empty text or 0.
    EXPECT_EQ(list->fieldText(3, ClassField::ReceivesPrices), std::nullopt);
    EXPECT_EQ(list->fieldText(3, ClassField::Name), "PERFUMARIA");
}

TEST_F(ClassListTest, MovingPostsAChangedRowOnlyAndDropsAnUntouchedNewRow)
{
    list->open();
    list->edit();
    // Leaving a row in edit state with no field set just ends the edit; the update count of ANT
    // further down proves that nothing was sent.
    EXPECT_EQ(list->moveTo(1), 1);
    EXPECT_EQ(list->state(), ClassList::State::Browsing);

    list->edit();
    list->setField(ClassField::ReceivesPrices, "0");
    EXPECT_EQ(list->moveTo(2), 2);
    transaction->commitRetaining();
    // The count is what matters: a needless update would write the same flag back, and the flag
    // alone would not show it.
    EXPECT_EQ(other->updates("ANT"), 0) << "an unchanged row is not sent on a move";
    EXPECT_EQ(other->updates("ETI"), 1);
    EXPECT_EQ(other->flag("ETI"), 0);

    // A new row before GENERICOS, left untouched: moving down to GENERICOS
    // removes it, and GENERICOS is back at the new row's place.
    list->insert();
    EXPECT_EQ(list->currentRow(), 2);
    EXPECT_EQ(list->rowCount(), 5);
    // The new row stands at 2 and GENERICOS at 3. Asking for 3 drops the new row, the rows below
    // move up by one, and the call returns 2, where GENERICOS now is. A caller must go by the
    // returned row, not the one it asked for.
    EXPECT_EQ(list->moveTo(3), 2);
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->fieldText(2, ClassField::Code), "GEN");

    list->append();
    EXPECT_EQ(list->currentRow(), 4);
    // Here the target lies above the dropped row, so its number does not shift and 0 comes back as
    // 0.
    EXPECT_EQ(list->moveTo(0), 0);
    EXPECT_EQ(list->rowCount(), 4);
}

TEST_F(ClassListTest, NewRowIsCheckedBeforeItIsSentAndRefusedByTheServerAfter)
{
    struct Case {
        std::optional<std::string> code;
        std::optional<std::string> name;
        std::string message;   // the start of the error
    };
    // The first three rows are stopped by the list's own check, which looks at the code before the
    // name and takes an empty code as missing. The last passes that check and is refused by the
    // server.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Field 'CLA_CODIGO' must have a value"},
        {"", "NOVA", "Field 'CLA_CODIGO' must have a value"},
        {"NOV", std::nullopt, "Field 'CLA_DESCRICAO' must have a value"},
        // The insert statement sends the flag alone; the table wants a code.
        {"NOV", "NOVA", "validation error for column \"CLASSES\".\"CLA_CODIGO\""},
    };
    list->open();
    for (const Case& c : cases) {
        list->append();
        // Gives the new row a real change, so it is not an untouched one, and a value to look for
        // after the error.
        list->setField(ClassField::ReceivesPrices, "1");
        list->setField(ClassField::Code, c.code);
        list->setField(ClassField::Name, c.name);
        const std::string error = errorOf([&] { productclasses::classGridExit(*list); });
        // Only the start is compared, because the server's validation error goes on after the
        // column's name.
        EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
        // A refused post leaves the row in insertion with what was typed, so the user can correct
        // it or cancel.
        EXPECT_EQ(list->state(), ClassList::State::Inserting);
        EXPECT_EQ(list->fieldText(list->currentRow(), ClassField::ReceivesPrices), "1");
        // Takes the refused row out again, so each case starts from the four stored classes.
        list->cancel();
        EXPECT_EQ(list->rowCount(), 4);
    }
}

TEST_F(ClassListTest, DeletingAClassGoneFromTheServerFailsAndKeepsTheRow)
{
    list->open();
    // Deleted behind the list's back after it was opened: the list still holds ETICOS on row 1,
    // but the server has no row for the delete to hit.
    other->run("delete from CLASSES where CLA_CODIGO = 'ETI'");
    other->commit();
    list->moveTo(1);
    EXPECT_EQ(errorOf([&] { list->deleteRow(); }), "Update Failed");
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->fieldText(1, ClassField::Code), "ETI");

    // A new row is only taken out of the list.
    list->insert();
    list->setField(ClassField::Code, "NOV");
    list->deleteRow();
    EXPECT_EQ(list->rowCount(), 4);
    EXPECT_EQ(list->state(), ClassList::State::Browsing);
    EXPECT_EQ(list->fieldText(1, ClassField::Code), "ETI");
}

TEST_F(ClassListTest, FlagTakesOnlyAWholeNumber)
{
    list->open();
    list->edit();
    EXPECT_EQ(errorOf([&] { list->setField(ClassField::ReceivesPrices, "x1"); }), "'x1' is not a valid integer value");
    // A whole number, but above 32767, the most a 16-bit integer holds, so it is refused with the
    // same message as text that is no number.
    EXPECT_EQ(errorOf([&] { list->setField(ClassField::ReceivesPrices, "40000"); }),
              "'40000' is not a valid integer value");
    // A refused value must not mark the row as changed, or leaving it would send an update nobody
    // made.
    EXPECT_FALSE(list->modified());
    // Empty text is accepted and clears the flag to null.
    list->setField(ClassField::ReceivesPrices, "");
    EXPECT_EQ(list->fieldText(0, ClassField::ReceivesPrices), std::nullopt);
}

// A trigger rewrites every updated class; whether the grid shows what the
// server stored depends on a default being declared on a listed column.
// Accented class names as the grid shows them, under every spelling of the
// character sets the settings accept.
TEST_F(ClassListTest, AccentedNamesReadTheSameUnderEveryAcceptedCharset)
{
    other->run("delete from CLASSES");
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('GEN', 'GENÉRICOS', 1)");
    // The euro sign is in Windows-1252 but not in ISO 8859-1, so it catches a mix-up of the two
    // that É, Ç and Ú would not. Stored second, this class must still be listed first.
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('AÇÚ', 'AÇÚCAR €', 0)");
    other->commit();
    for (const char* charset : {"WIN1252", "win1252", "UTF8", "utf8"}) {
        SCOPED_TRACE(charset);
        firebird::Connection pharmacy("pharmacy", database->settings(charset));
        pharmacy.open();
        firebird::Transaction tr(pharmacy, firebird::Isolation::ReadCommittedNoWait);
        ClassList classes(tr);
        classes.open();
        ASSERT_EQ(classes.rowCount(), 2);
        EXPECT_EQ(classes.fieldText(0, ClassField::Code), "AÇÚ");
        EXPECT_EQ(classes.fieldText(0, ClassField::Name), "AÇÚCAR €");
        EXPECT_EQ(classes.fieldText(1, ClassField::Name), "GENÉRICOS");
        // The flag is posted by the accented code as read.
        classes.edit();
        classes.setField(ClassField::ReceivesPrices, "1");
        // The update finds its row by the code, so a code sent back in the wrong encoding would
        // match no class and the flag below would stay 0.
        classes.post();
        tr.commitRetaining();
        EXPECT_EQ(other->flag("AÇÚ"), 1);
        // Back to 0, so that the next character set has to change the flag itself to pass.
        other->run("update CLASSES set CLA_ABASTECERPRECO = 0 where CLA_CODIGO = 'AÇÚ'");
        other->commit();
    }
}

// Each case alters the schema, so it gets a database of its own instead of the fixture's shared
// one.
TEST(ClassListReadBack, PostedRowIsReadAgainOnlyWhenAListedColumnHasADefault)
{
    struct Case {
        const char* name;
        const char* ddl;
        bool readBack;
    };
    // A default counts whether it is declared on the column or comes through its domain. The last
    // case puts one on CLA_TIPO, a column outside the list, and must not cause a second read.
    const Case cases[] = {
        {"none", "", false},
        {"column default", "ALTER TABLE CLASSES ALTER CLA_ABASTECERPRECO SET DEFAULT 0;", true},
        {"domain default",
         "CREATE DOMAIN D_FLAG AS SMALLINT DEFAULT 0;"
         "ALTER TABLE CLASSES ALTER CLA_ABASTECERPRECO TYPE D_FLAG;",
         true},
        {"default elsewhere", "ALTER TABLE CLASSES ALTER CLA_TIPO SET DEFAULT 'A';", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase database({"schemas/pharmacy-schema.sql"});
        // The trigger makes the stored row differ from the one sent: 'perfumaria' becomes
        // 'PERFUMARIA' and the null flag becomes 1. A list that reads the row back shows those
        // values, one that does not keeps its own.
        database.runScript(std::string(c.ddl) + R"(
SET TERM ^ ;
CREATE TRIGGER CLASSES_STORED FOR CLASSES BEFORE UPDATE AS
BEGIN
  NEW.CLA_DESCRICAO = UPPER(NEW.CLA_DESCRICAO);
  IF (NEW.CLA_ABASTECERPRECO IS NULL) THEN NEW.CLA_ABASTECERPRECO = 1;
END^
SET TERM ; ^
INSERT INTO CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) VALUES ('PER', 'perfumaria', NULL);
)");
        firebird::Connection connection("pharmacy", database.settings());
        connection.open();
        firebird::Transaction transaction(connection, firebird::Isolation::ReadCommittedNoWait);
        ClassList list(transaction);
        list.open();
        EXPECT_EQ(list.refreshesAfterPost(), c.readBack);
        list.edit();
        // Nothing was changed, yet an explicit post() still sends the update and so fires the
        // trigger; a move would have skipped it.
        list.post();
        if (c.readBack) {
            EXPECT_EQ(list.fieldText(0, ClassField::Name), "PERFUMARIA");
            EXPECT_EQ(list.fieldText(0, ClassField::ReceivesPrices), "1");
        } else {
            EXPECT_EQ(list.fieldText(0, ClassField::Name), "perfumaria");
            EXPECT_EQ(list.fieldText(0, ClassField::ReceivesPrices), std::nullopt);
        }
        transaction.rollback();
    }
}
