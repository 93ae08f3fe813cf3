// The class grid driven with mouse and keyboard under the offscreen
// platform, against a real pharmacy database. A small window holds the grid
// and a button that takes the focus away from it; its focus handlers are
// wired the way the main window wires them. A second client checks what
// was sent and what was committed.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "productclasses/ClassGrid.h"
#include "productclasses/ClassList.h"
#include "productclasses/ClassTableModel.h"
#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/OtherClient.h"
#include "support/TestServer.h"

using productclasses::ClassField;
using productclasses::ClassGrid;
using productclasses::ClassList;
using productclasses::ClassTableModel;
using testsupport::TestDatabase;

namespace {

using testsupport::kUpdateCounter;
using testsupport::OtherClient;

std::string messageOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "(unknown)";
    }
}

}  // namespace

class ClassGridTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void showsTheThreeColumnsWithTheirTitlesAndWidths();
    void enteringAndLeavingWithoutAChangeSendsTheRowAndCommits();
    void tickingSeveralClassesPostsEachOnTheNextAndCommitsOnLeaving();
    void tickBoxSwitchesWithSpace_data();
    void tickBoxSwitchesWithSpace();
    void rowPostedByAKeyboardMoveWaitsForTheNextCommit();
    void emptyTableGivesOneNewRowDiscardedWhenUntouched();
    void newRowIsCheckedAndRefused_data();
    void newRowIsCheckedAndRefused();
    void escapeDropsTypedTextFirstThenTheRow();
    void downOnTheLastRowAppendsOnce();
    void ctrlDeleteAsksFirst();
    void classDeletedElsewhereFailsAndKeepsTheGridOnItsRow();
    void classLockedByAnotherClientFailsAtOnce();
    void codeAndNameOfAnExistingClassTakeNoTyping();
    void disabledGridTakesNoClicks();

private:
    void key(int keyCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void clickCell(int row, int column);
    void clickTick(int row);
    void leaveGrid();
    QWidget* focused() const { return QApplication::focusWidget(); }
    QModelIndex cell(int row, int column) const { return grid->model()->index(row, column); }
    Qt::CheckState tickOf(int row) const
    {
        return grid->model()->data(cell(row, ClassTableModel::ReceivesPricesColumn), Qt::CheckStateRole).value<Qt::CheckState>();
    }
    std::optional<std::string> codeOf(int row) const { return list->fieldText(row, ClassField::Code); }
    std::optional<std::string> flagOf(int row) const { return list->fieldText(row, ClassField::ReceivesPrices); }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<OtherClient> other;
    std::unique_ptr<firebird::Connection> connection;
    std::unique_ptr<firebird::Transaction> transaction;
    std::unique_ptr<ClassList> list;
    std::unique_ptr<QWidget> window;
    ClassGrid* grid = nullptr;
    QPushButton* button = nullptr;

    std::vector<std::string> errors;
    std::vector<QString> questions;
    bool answer = false;
    int enters = 0;
};

void ClassGridTest::initTestCase()
{
    database = std::make_unique<TestDatabase>(std::vector<std::string>{"schemas/pharmacy-schema.sql"});
    database->runScript(kUpdateCounter);
}

void ClassGridTest::cleanupTestCase() { database.reset(); }

void ClassGridTest::init()
{
    other = std::make_unique<OtherClient>(*database);
    other->run("delete from CLASSES");
    // In name order: ANTIBIOTICOS (1), ETICOS (1), GENERICOS (0), PERFUMARIA (null).
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('ANT', 'ANTIBIOTICOS', 1)");
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('GEN', 'GENERICOS', 0)");
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('PER', 'PERFUMARIA', null)");
    other->run("insert into CLASSES (CLA_CODIGO, CLA_DESCRICAO, CLA_ABASTECERPRECO) values ('ETI', 'ETICOS', 1)");
    other->commit();

    connection = std::make_unique<firebird::Connection>("pharmacy", database->settings());
    connection->open();
    transaction = std::make_unique<firebird::Transaction>(*connection, firebird::Isolation::ReadCommittedNoWait);
    list = std::make_unique<ClassList>(*transaction);
    list->open();

    errors.clear();
    questions.clear();
    answer = false;
    enters = 0;

    window = std::make_unique<QWidget>();
    window->resize(528, 380);
    grid = new ClassGrid(window.get());
    grid->setGeometry(8, 8, 512, 316);
    button = new QPushButton(QStringLiteral("ATUALIZAR"), window.get());
    button->setGeometry(8, 330, 512, 41);
    QWidget::setTabOrder(button, grid);

    grid->setClassList(list.get());
    // Every change the tests make through the grid is checked against the
    // rules of Qt's item models as it happens.
    new QAbstractItemModelTester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest, grid);
    grid->setErrorReporter([this](std::exception_ptr error) { errors.push_back(messageOf(error)); });
    grid->setConfirmer([this](const QString& question) {
        questions.push_back(question);
        return answer;
    });
    // As the window does: its handlers run under the default error handler.
    QObject::connect(grid, &ClassGrid::entered, grid, [this] {
        ++enters;
        try {
            productclasses::classGridEnter(*list);
        } catch (...) {
            errors.push_back(messageOf(std::current_exception()));
        }
    });
    QObject::connect(grid, &ClassGrid::left, grid, [this] {
        try {
            productclasses::classGridExit(*list);
        } catch (...) {
            errors.push_back(messageOf(std::current_exception()));
        }
    });

    // The button has the focus from the start, as on the main window.
    button->setFocus();
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QCOMPARE(focused(), button);
    QCOMPARE(enters, 0);
}

void ClassGridTest::cleanup()
{
    window.reset();
    grid = nullptr;
    button = nullptr;
    list.reset();
    if (transaction->active())
        transaction->rollback();
    transaction.reset();
    connection.reset();
    other.reset();
}

void ClassGridTest::key(int keyCode, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(focused(), static_cast<Qt::Key>(keyCode), modifiers);
}

void ClassGridTest::clickCell(int row, int column)
{
    const QRect rect = grid->visualRect(cell(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

void ClassGridTest::clickTick(int row)
{
    QStyleOptionViewItem option;
    option.initFrom(grid->viewport());
    option.rect = grid->visualRect(cell(row, ClassTableModel::ReceivesPricesColumn));
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = grid->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, grid);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
}

void ClassGridTest::leaveGrid()
{
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(focused(), button);
}

void ClassGridTest::showsTheThreeColumnsWithTheirTitlesAndWidths()
{
    const QHeaderView* titles = grid->horizontalHeader();
    const char* names[] = {"CODIGO", "CLASSE", "ATUALIZA_PRECOS"};
    const int widths[] = {43, 298, 128};
    for (int column = 0; column < 3; ++column) {
        QCOMPARE(grid->model()->headerData(column, Qt::Horizontal).toString(), QString::fromLatin1(names[column]));
        QCOMPARE(titles->sectionSize(column), widths[column]);
    }
    QCOMPARE(grid->model()->data(cell(2, ClassTableModel::NameColumn)).toString(), QStringLiteral("GENERICOS"));
    QCOMPARE(tickOf(0), Qt::Checked);
    QCOMPARE(tickOf(2), Qt::Unchecked);
    QCOMPARE(tickOf(3), Qt::PartiallyChecked);
    QVERIFY(!grid->model()->data(cell(0, ClassTableModel::ReceivesPricesColumn), Qt::DisplayRole).isValid());

    // Reading the list again, as an update run does, keeps the layout.
    list->close();
    list->open();
    QCOMPARE(titles->sectionSize(ClassTableModel::NameColumn), 298);
    QCOMPARE(grid->currentIndex().row(), 0);
}

void ClassGridTest::enteringAndLeavingWithoutAChangeSendsTheRowAndCommits()
{
    key(Qt::Key_Tab);
    QVERIFY(grid->focusInside());
    QCOMPARE(enters, 1);
    QCOMPARE(list->state(), ClassList::State::Editing);
    QCOMPARE(grid->classModel()->indicator(0), ClassTableModel::Indicator::Editing);

    leaveGrid();
    QVERIFY2(errors.empty(), errors.empty() ? "" : errors.front().c_str());
    QCOMPARE(list->state(), ClassList::State::Browsing);
    QCOMPARE(other->updates("ANT"), 1);   // sent, and committed
    QCOMPARE(other->flag("ANT"), std::optional<int>(1));
}

void ClassGridTest::tickingSeveralClassesPostsEachOnTheNextAndCommitsOnLeaving()
{
    clickTick(0);   // ANTIBIOTICOS: ticked -> cleared
    QCOMPARE(enters, 1);
    QCOMPARE(flagOf(0), std::optional<std::string>("0"));
    QCOMPARE(list->state(), ClassList::State::Editing);

    clickTick(2);   // GENERICOS: cleared -> ticked; ANTIBIOTICOS posted
    QCOMPARE(tickOf(2), Qt::Checked);
    QCOMPARE(other->flag("ANT"), std::optional<int>(1));   // posted, not committed

    QCOMPARE(tickOf(3), Qt::PartiallyChecked);
    clickTick(3);   // PERFUMARIA: null -> ticked with one click
    QCOMPARE(tickOf(3), Qt::Checked);
    QCOMPARE(other->flag("GEN"), std::optional<int>(0));

    leaveGrid();
    QVERIFY2(errors.empty(), errors.empty() ? "" : errors.front().c_str());
    QCOMPARE(other->flag("ANT"), std::optional<int>(0));
    QCOMPARE(other->flag("GEN"), std::optional<int>(1));
    QCOMPARE(other->flag("PER"), std::optional<int>(1));
    QCOMPARE(other->updates("ETI"), 0);
}

void ClassGridTest::tickBoxSwitchesWithSpace_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("stored");
    QTest::newRow("ticked") << 0 << int(Qt::Checked) << 0;
    QTest::newRow("cleared") << 2 << int(Qt::Unchecked) << 1;
    QTest::newRow("indeterminate") << 3 << int(Qt::PartiallyChecked) << 1;
}

void ClassGridTest::tickBoxSwitchesWithSpace()
{
    QFETCH(int, row);
    QFETCH(int, before);
    QFETCH(int, stored);
    grid->setFocus();
    grid->setCurrentIndex(cell(row, ClassTableModel::ReceivesPricesColumn));
    QCOMPARE(list->currentRow(), row);
    QCOMPARE(int(tickOf(row)), before);
    key(Qt::Key_Space);
    QCOMPARE(flagOf(row), std::optional<std::string>(std::to_string(stored)));
    QCOMPARE(list->state(), ClassList::State::Editing);
}

void ClassGridTest::rowPostedByAKeyboardMoveWaitsForTheNextCommit()
{
    clickTick(0);
    key(Qt::Key_Down);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(grid->currentIndex().row(), 1);
    QCOMPARE(list->state(), ClassList::State::Browsing);

    leaveGrid();
    QVERIFY(errors.empty());
    QCOMPARE(other->flag("ANT"), std::optional<int>(1));   // leaving had nothing to post, so no commit
    transaction->commitRetaining();
    QCOMPARE(other->flag("ANT"), std::optional<int>(0));
    QCOMPARE(other->updates("ETI"), 0);
}

void ClassGridTest::emptyTableGivesOneNewRowDiscardedWhenUntouched()
{
    other->run("delete from CLASSES");
    other->commit();
    list->close();
    list->open();
    QCOMPARE(list->rowCount(), 0);

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(grid->focusInside());
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->state(), ClassList::State::Inserting);
    QCOMPARE(grid->classModel()->indicator(0), ClassTableModel::Indicator::Inserting);
    // The code cell of the new row is open for typing at once.
    QVERIFY(qobject_cast<QLineEdit*>(focused()));

    leaveGrid();
    QVERIFY(errors.empty());
    QCOMPARE(list->rowCount(), 0);
    QCOMPARE(list->state(), ClassList::State::Browsing);
    QCOMPARE(other->count(), 0);
}

void ClassGridTest::newRowIsCheckedAndRefused_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<QString>("message");
    QTest::newRow("only ticked") << "" << "" << true << "Field 'CLA_CODIGO' must have a value";
    // Left with the code still in its editor: the text is stored first.
    QTest::newRow("code in the editor") << "NOV" << "" << false << "Field 'CLA_DESCRICAO' must have a value";
    // The insert statement sends the flag alone, and the table wants a code.
    QTest::newRow("code and name") << "NOV" << "NOVA CLASSE" << true
                                   << "validation error for column \"CLASSES\".\"CLA_CODIGO\"";
}

void ClassGridTest::newRowIsCheckedAndRefused()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(bool, tick);
    QFETCH(QString, message);
    clickCell(1, ClassTableModel::CodeColumn);
    key(Qt::Key_Insert);
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(list->state(), ClassList::State::Inserting);
    QCOMPARE(grid->currentIndex(), cell(1, ClassTableModel::CodeColumn));

    QTest::keyClicks(focused(), code);
    if (tick) {
        key(Qt::Key_Tab);
        QTest::keyClicks(focused(), name);
        key(Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), cell(1, ClassTableModel::ReceivesPricesColumn));
        key(Qt::Key_Space);
    }

    leaveGrid();
    QCOMPARE(errors.size(), std::size_t(1));
    QVERIFY2(QString::fromStdString(errors.front()).startsWith(message), errors.front().c_str());
    // The row keeps what was typed and ticked, to be mended or abandoned.
    QCOMPARE(list->state(), ClassList::State::Inserting);
    QCOMPARE(flagOf(1), tick ? std::optional<std::string>("1") : std::nullopt);
    QCOMPARE(QString::fromStdString(codeOf(1).value_or("")), code);
    QCOMPARE(other->count(), 4);
}

void ClassGridTest::escapeDropsTypedTextFirstThenTheRow()
{
    clickCell(0, ClassTableModel::CodeColumn);
    key(Qt::Key_Insert);
    QTest::keyClicks(focused(), QStringLiteral("AB"));
    key(Qt::Key_Escape);
    QCOMPARE(list->state(), ClassList::State::Inserting);
    QCOMPARE(codeOf(0), std::nullopt);
    QCOMPARE(focused(), grid);
    key(Qt::Key_Escape);
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->state(), ClassList::State::Browsing);

    // Esc on a ticked class puts its flag back.
    clickTick(2);
    QCOMPARE(flagOf(2), std::optional<std::string>("1"));
    key(Qt::Key_Escape);
    QCOMPARE(flagOf(2), std::optional<std::string>("0"));
    QCOMPARE(list->state(), ClassList::State::Browsing);
    leaveGrid();
    QCOMPARE(other->updates("GEN"), 0);
    QVERIFY(errors.empty());
}

void ClassGridTest::downOnTheLastRowAppendsOnce()
{
    clickCell(3, ClassTableModel::ReceivesPricesColumn);
    key(Qt::Key_Down);
    QCOMPARE(list->rowCount(), 5);
    QCOMPARE(list->currentRow(), 4);
    QCOMPARE(list->state(), ClassList::State::Inserting);
    key(Qt::Key_Down);
    QCOMPARE(list->rowCount(), 5);
    key(Qt::Key_Up);
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->currentRow(), 3);
    QCOMPARE(grid->currentIndex().row(), 3);
    QVERIFY(errors.empty());
}

void ClassGridTest::ctrlDeleteAsksFirst()
{
    clickCell(2, ClassTableModel::NameColumn);
    answer = false;
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(questions, std::vector<QString>{QStringLiteral("Delete record?")});
    QCOMPARE(list->rowCount(), 4);

    answer = true;
    key(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(questions.size(), std::size_t(2));
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(codeOf(2), std::optional<std::string>("PER"));
    QVERIFY(other->exists("GEN"));   // deleted, not yet committed
    transaction->commitRetaining();
    QVERIFY(!other->exists("GEN"));
    QVERIFY(errors.empty());
}

void ClassGridTest::classDeletedElsewhereFailsAndKeepsTheGridOnItsRow()
{
    other->run("delete from CLASSES where CLA_CODIGO = 'GEN'");
    other->commit();

    clickTick(2);
    key(Qt::Key_Down);   // the move posts, and is refused
    QVERIFY2(errors == std::vector<std::string>{"Update Failed"}, errors.empty() ? "none" : errors.back().c_str());
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(grid->currentIndex().row(), 2);

    clickTick(0);   // a click on another row is refused the same way
    QCOMPARE(errors.size(), std::size_t(2));
    QCOMPARE(flagOf(0), std::optional<std::string>("1"));
    QCOMPARE(list->currentRow(), 2);

    leaveGrid();
    QCOMPARE(errors.size(), std::size_t(3));
    QCOMPARE(errors.back(), std::string("Update Failed"));
    QCOMPARE(list->state(), ClassList::State::Editing);
    QCOMPARE(flagOf(2), std::optional<std::string>("1"));
}

void ClassGridTest::classLockedByAnotherClientFailsAtOnce()
{
    other->run("update CLASSES set CLA_DESCRICAO = 'ANTIBIOTICOS' where CLA_CODIGO = 'ANT'");

    clickTick(0);
    leaveGrid();
    QCOMPARE(errors.size(), std::size_t(1));
    QVERIFY2(errors.front().find("update conflicts with concurrent update") != std::string::npos,
             errors.front().c_str());
    QCOMPARE(list->state(), ClassList::State::Editing);
    QCOMPARE(flagOf(0), std::optional<std::string>("0"));

    // Once the other client lets go, leaving again sends the pending change.
    other->rollback();
    clickCell(0, ClassTableModel::NameColumn);
    leaveGrid();
    QCOMPARE(errors.size(), std::size_t(1));
    QCOMPARE(other->flag("ANT"), std::optional<int>(0));
}

void ClassGridTest::codeAndNameOfAnExistingClassTakeNoTyping()
{
    clickCell(1, ClassTableModel::NameColumn);
    for (int column : {ClassTableModel::CodeColumn, ClassTableModel::NameColumn})
        QVERIFY(!(grid->model()->flags(cell(1, column)) & Qt::ItemIsEditable));
    QCOMPARE(focused(), grid);
    QTest::keyClicks(focused(), QStringLiteral("XYZ"));
    QCOMPARE(focused(), grid);
    QVERIFY(!list->modified());
    QCOMPARE(list->fieldText(1, ClassField::Name), std::optional<std::string>("ETICOS"));
    QVERIFY(!grid->model()->setData(cell(1, ClassTableModel::CodeColumn), QStringLiteral("XYZ")));
    QCOMPARE(codeOf(1), std::optional<std::string>("ETI"));

    key(Qt::Key_Insert);
    QVERIFY(grid->model()->flags(cell(1, ClassTableModel::CodeColumn)) & Qt::ItemIsEditable);
    QVERIFY(!(grid->model()->flags(cell(2, ClassTableModel::CodeColumn)) & Qt::ItemIsEditable));
}

void ClassGridTest::disabledGridTakesNoClicks()
{
    grid->setEnabled(false);
    clickTick(0);
    clickCell(2, ClassTableModel::NameColumn);
    key(Qt::Key_Tab);
    QCOMPARE(enters, 0);
    QVERIFY(!grid->focusInside());
    QCOMPARE(list->state(), ClassList::State::Browsing);
    QCOMPARE(flagOf(0), std::optional<std::string>("1"));
    QCOMPARE(list->currentRow(), 0);
}

QTEST_MAIN(ClassGridTest)
#include "qtest_class_grid.moc"
