// precos --update against the window's run: the same fixture, once run by
// the update button in the real window (headless, in this process) and once
// by the real program without a window (no display, as a timer starts it),
// leaves the three databases alike, bar the times, and the same report.
#include <QLocale>
#include <QPushButton>
#include <QtTest>

#include <set>
#include <string>
#include <vector>

#include "window/Application.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"
#include "session/Session.h"
#include "report/RunReporter.h"
#include "support/ProgramUnderTest.h"
#include "support/ListedTwice.h"
#include "support/TableSnapshot.h"
#include "support/TestInstallation.h"
#include "support/WindowControls.h"
#include "update/UpdateRun.h"

namespace {

using testsupport::TestInstallation;

// What differs from one run to the next whoever starts it: the moment (and
// the moment a barcode of the fixture was stored).
const std::set<std::string> kTimes = {"PRODUTOS_PRECOS.ULTIMA_ALTERACAO", "CODBARRAS.ULTIMA_ALTERACAO",
                                      "DOWNLOADS.DOW_DATA", "DOWNLOADS.DOW_HORA_INICIAL", "DOWNLOADS.DOW_HORA_FINAL"};

std::vector<std::string> allTables(const TestInstallation& installation)
{
    std::vector<std::string> all;
    for (const testsupport::TestDatabase* database :
         {&installation.pharmacy, &installation.priceList, &installation.downloads}) {
        const std::vector<std::string> tables = testsupport::tableSnapshot(*database, kTimes);
        all.insert(all.end(), tables.begin(), tables.end());
    }
    return all;
}

QStringList lines(const std::vector<std::string>& rows)
{
    QStringList list;
    for (const std::string& row : rows)
        list << QString::fromStdString(row);
    return list;
}

}  // namespace

class HeadlessUpdateTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void updateDoesWhatTheWindowsRunDoes();
};

void HeadlessUpdateTest::updateDoesWhatTheWindowsRunDoes()
{
    std::vector<std::string> windowTables;
    std::string windowReport;
    {
        TestInstallation installation(testsupport::listedTwice::kPharmacy, testsupport::listedTwice::kPriceList);
        MessageBoxes::setHook([](const BoxRequest&) { return int(QMessageBox::Ok); });
        Session session(settings::AppSettings::load());
        session.openPriceServer();
        MainWindow form(&session);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        testsupport::WindowControls(form).updateButton->click();
        MessageBoxes::setHook({});
        QCOMPARE(session.run().state(), update::UpdateRun::State::Finished);
        windowTables = allTables(installation);
        windowReport = testsupport::fileBytes(session.reporter().reportPath().toStdString());
    }
    TestInstallation installation(testsupport::listedTwice::kPharmacy, testsupport::listedTwice::kPriceList);
    testsupport::ProgramUnderTest program(installation, {"--update"});
    QVERIFY(program.started());
    QCOMPARE(QString::fromStdString(program.waitForEnd()), QStringLiteral("exit code 0"));
    const std::vector<std::string> reports = testsupport::reportFiles(installation, "atualizacao-");
    QCOMPARE(reports.size(), std::size_t(1));

    QVERIFY(!windowReport.empty());
    QCOMPARE(lines(allTables(installation)), lines(windowTables));
    QCOMPARE(QString::fromStdString(testsupport::fileBytes(reports[0])), QString::fromStdString(windowReport));
}

int main(int argc, char** argv)
{
    // The program's own application object, which names its data folder.
    Application app(argc, argv);
    HeadlessUpdateTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "qtest_headless_update.moc"
