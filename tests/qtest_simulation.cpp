// "Simular" in the real window, headless, against real databases: the dry
// run writes nothing to any of the three databases, says at once what the
// download gate would answer, and ends in the preview, whose rows and
// summary are the dry run's report; the preview's sort and filters;
// "Atualizar agora" is the update button's run, gate included.
#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include <set>
#include <string>
#include <vector>

#include "window/Application.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"
#include "window/PreviewWindow.h"
#include "session/Session.h"
#include "preview/PreviewFilter.h"
#include "preview/PreviewModel.h"
#include "report/PriceReport.h"
#include "report/RunReporter.h"
#include "support/CommittedRows.h"
#include "support/ProgramUnderTest.h"
#include "support/TableSnapshot.h"
#include "support/TestInstallation.h"
#include "support/WindowControls.h"
#include "update/UpdateRun.h"

namespace {

using Column = preview::Column;
using testsupport::TestInstallation;
using testsupport::WindowControls;

// Branch 1 is active (RJ, price type 17). Every outcome a row can have:
//   1    ABC  sale 5.00, listed at 5.50: raised 10 %
//   4711 ABC  sale 2.00, listed at 3.00: raised 50 % (a code no barcode holds)
//   2    GEN  sale 20.00, listed at 18.00: lowered 10 %
//   8    GEN  sale 10.00, listed at 6.00: lowered 40 %
//   3    ABC  sale 7.00, listed at 7.00: unchanged
//   6    GEN  priced only at branch 2: its first price at branch 1
//   4    ABC  listed without units per pack: passed over
//   5    GEN  sold in tens, listed by the unit: fails the fraction test
// and a barcode the pharmacy does not carry, and a row without a barcode.
const char* kPharmacy = R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 17, 'RJ');
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (2, 0, '98.765.432/0001-10', 17, 'RJ');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ABC', 'REFERÊNCIA', 1);
insert into produtos (pro_codigo, cla_codigo) values (1, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (2, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (3, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (4, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (5, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (6, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (8, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (4711, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000011', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000028', 2);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000035', 3);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000042', 4);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000059', 5);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000066', 6);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000080', 8);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000097', 4711);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 1, 4.00, 4.00, 5.00, 5.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 2, 10.00, 1.00, 20.00, 2.00, 10);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 3, 3.00, 3.00, 7.00, 7.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (1, 4, 1.00, 2.00, 0);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (1, 5, 1.00, 2.00, 10);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao) values (2, 6, 1.00, 2.50, 0.83, 3);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 8, 5.00, 5.00, 10.00, 10.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 4711, 1.00, 1.00, 2.00, 2.00, 1);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (1, 2.00, 99);
)";

// Walk order: the order of the inserts.
const char* kPriceList = R"(
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'DIPIRONA 500MG 10 COMP', '7891000000011', 1, 4.50, 5.50);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'PRODUTO DESCONHECIDO', '7899999999999', 1, 1.00, 2.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'AMOXICILINA 500MG 10 CAPS', '7891000000028', 10, 9.00, 18.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'CAPTOPRIL 25MG', '7891000000035', 1, 3.00, 7.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'SORO FISIOLÓGICO', '7891000000042', 0, 1.00, 2.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'LORATADINA 10MG', '7891000000059', 1, 1.00, 2.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'ÁCIDO FÓLICO 5MG', '7891000000066', 3, 2.00, 3.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'BUSCOPAN 10MG', '7891000000097', 1, 1.50, 3.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'LOSARTANA 50MG', '7891000000080', 1, 4.00, 6.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'SEM CÓDIGO', null, 1, 1.00, 2.00);
)";

// Ten rows in the price list, so the parts add up to ten: 6 that would be written (2 raised + 2
// lowered + 1 unchanged + 1 first price), 1 unknown barcode, 1 failing the fraction test and 2
// passed over. A row added to kPriceList changes this sentence and the row counts checked further
// down.
const QString kSummary = QStringLiteral(
    "6 produtos seriam atualizados: 2 aumentariam, 2 baixariam, 1 sem alteração no preço de venda, 1 sem preço "
    "anterior nesta filial; 1 código de barras não encontrado; 1 não passou no teste de fração; 2 linhas ignoradas: "
    "1 sem código de barras, 1 sem quantidade de unidades na embalagem.");
// What the gate label says while the downloads table has no row for the branch. TestInstallation
// is given no download here, so a first dry run meets this text.
const QString kGatePasses =
    QStringLiteral("Uma atualização agora seria feita: nenhum download desta filial está registrado.");

// What differs from one run to the next whoever starts it.
const std::set<std::string> kTimes = {"PRODUTOS_PRECOS.ULTIMA_ALTERACAO", "CODBARRAS.ULTIMA_ALTERACAO",
                                      "DOWNLOADS.DOW_DATA", "DOWNLOADS.DOW_HORA_INICIAL", "DOWNLOADS.DOW_HORA_FINAL"};

// With nothing masked, a rewritten time stamp counts as a difference too, which suits before and
// after on one installation. Two installations updated at different moments can only be compared
// with kTimes masked.
QStringList allTables(const TestInstallation& installation, const std::set<std::string>& masked = {})
{
    QStringList all;
    // The databases are read in a fixed order into one flat list, so two snapshots compare with a
    // single QCOMPARE, and a failure gives the index of the first line that differs.
    for (const testsupport::TestDatabase* database :
         {&installation.pharmacy, &installation.priceList, &installation.downloads})
        for (const std::string& line : testsupport::tableSnapshot(*database, masked))
            all << QString::fromStdString(line);
    return all;
}

// Records every box and answers OK.
class Boxes {
public:
    // The hook keeps a pointer to this object, so a Boxes must stay where it was built. Declare it
    // before the Program: locals are destroyed in reverse, and the window then goes while the hook
    // still answers for it.
    Boxes()
    {
        MessageBoxes::setHook([this](const BoxRequest& r) {
            list.push_back(r);
            // The answer is the same for a notice and a question, so a test that expects no
            // question has to look at the list, not at what the program did next.
            return int(QMessageBox::Ok);
        });
    }
    // Takes the hook out before the list it writes to is gone; a box shown later would otherwise
    // be recorded into a destroyed object.
    ~Boxes() { MessageBoxes::setHook({}); }
    std::vector<BoxRequest> list;
};

// The program as main() puts it together, on the installation's precos.ini.
class Program {
public:
    // The members below are built before this body runs: the settings are read and the window
    // stands before the price server is opened. A TestInstallation must therefore exist before a
    // Program is made.
    Program() { session.openPriceServer(); }
    // The order of these three members matters. The window takes the session's address and the
    // controls are looked up in the window, so each needs the one before it, and they are
    // destroyed the other way round.
    Session session{settings::AppSettings::load()};
    MainWindow window{&session};
    const WindowControls controls{window};

    // False when the window does not become active in time. The tests check it because keyboard
    // focus, which simulate() relies on, belongs to the active window.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
    // Return on "Simular", as its user would start it; the preview, once open.
    PreviewWindow* simulate()
    {
        // The key goes to the button as it would from the keyboard, so this covers the button
        // answering Return when focused, which click() would not.
        controls.simulateButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(controls.simulateButton, Qt::Key_Return);
        // Looked for straight after the key, with no waiting: the dry run is expected to be over,
        // and the preview to be a child of the window, by the time keyClick returns.
        auto* preview = window.findChild<PreviewWindow*>();
        // No preview and a preview that never reaches the screen both end as a null pointer, so
        // callers need a single QVERIFY on the result.
        if (preview && !QTest::qWaitForWindowExposed(preview))
            return nullptr;
        return preview;
    }
};

// The rows the preview shows, each a cell's text per column.
QList<QStringList> shownRows(const QAbstractItemModel& model)
{
    // Cells are taken by their display text, the same form in which the report holds its fields,
    // so that the two can be compared as lists of strings.
    QList<QStringList> rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c)
            cells << model.index(r, c).data().toString();
        rows << cells;
    }
    return rows;
}

// Rows come in the order of the model given. Passing the filter rather than the model under it
// yields the sorted and filtered order that the user sees.
QStringList shownDescriptions(const QAbstractItemModel& model)
{
    QStringList names;
    for (int r = 0; r < model.rowCount(); ++r)
        names << model.index(r, Column::Description).data().toString();
    return names;
}

// The report's lines after its header, each split into its fields.
QList<QStringList> reportRows(const QString& path)
{
    // A report that cannot be opened gives no rows rather than an error; the comparison with the
    // ten rows of the preview then fails.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The last line ends in a line break too, which would leave an empty piece at the end;
    // skipping empty parts keeps it from counting as a row.
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QList<QStringList> rows;
    // The first line is the header and is left out. Empty fields are kept by this split, so a row
    // without a product code still has its later fields under the right column. Quotes get no
    // special treatment: a field holding a semicolon would come apart.
    for (const QString& line : lines.mid(1))
        rows << line.split(QLatin1Char(';'));
    return rows;
}

// The prefix tells the two kinds of report apart: "simulacao-" for a dry run, "atualizacao-" for
// an update. Callers check the size of the list before they index it.
QStringList reportsIn(const TestInstallation& installation, const char* prefix)
{
    QStringList paths;
    for (const std::string& path : testsupport::reportFiles(installation, prefix))
        paths << QString::fromStdString(path);
    return paths;
}

// Receives the URLs the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this by its name, given as the string "open", through the
    // meta-object. It has to remain a slot of a Q_OBJECT class, and a new name must be changed in
    // the setUrlHandler call as well.
    void open(const QUrl& url) { urls << url; }
};

}  // namespace

// Each test builds its own installation, box recorder and program as locals, in that order, so the
// program is taken down first, while its databases and the hook are still there. No test depends
// on what another one wrote.
class SimulationTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function. The texts compared use a decimal comma, as in
    // "+50,00", and the percentage filter is typed as "9,99", so the default locale must not be
    // left to the machine.
    void init() { QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil)); }
    void simulateWritesNothingAndPreviewsItsReport();
    void previewSortsAndFilters();
    void updateNowLeavesWhatTheButtonLeaves();
    void gateIsSaidAtOnceAndUpdateNowMeetsIt();
    void closingDuringTheDryRunStopsIt();
};

// Takes a snapshot of the three databases, runs one dry run, then compares the databases again and
// follows the result through the window, the report, the preview and the log. The snapshot is
// compared once more at the end, after the preview's own controls have been used.
void SimulationTest::simulateWritesNothingAndPreviewsItsReport()
{
    TestInstallation installation(kPharmacy, kPriceList);
    Boxes boxes;
    Program program;
    QVERIFY(program.show());
    // Read before the dry run, because the check further down is that the caption comes back
    // unchanged, whatever it says.
    const QString buttonCaption = program.controls.updateButton->text();
    const QStringList before = allTables(installation);

    PreviewWindow* preview = program.simulate();
    QVERIFY(preview);
    // An update ends in a box; a dry run ends in the preview and must show no box at all.
    QVERIFY(boxes.list.empty());
    // Nothing written anywhere, no download recorded.
    QCOMPARE(allTables(installation), before);
    QCOMPARE(testsupport::committedCount(installation.downloads, "select count(*) from downloads"), 0);

    // The window as after a run, but the update is still to be done.
    const WindowControls& c = program.controls;
    QCOMPARE(c.gateLabel->text(), kGatePasses);
    QCOMPARE(c.barcodeLabel->text(), QStringLiteral("Fim, terminou..."));
    // This label and the bar below count different things: the label the 6 products that would be
    // written, the bar the 10 rows of the price list gone through.
    QCOMPARE(c.countLabel->text(), QStringLiteral("Total de Registro Atualizados: 6"));
    QCOMPARE(c.progressBar->value(), 10);
    QCOMPARE(c.updateButton->text(), buttonCaption);
    QVERIFY(c.updateButton->isEnabled());
    QVERIFY(c.simulateButton->isEnabled());
    QVERIFY(c.classGrid->isEnabled());

    // The report of the dry run, and the preview's rows are its lines.
    const QStringList reports = reportsIn(installation, "simulacao-");
    // Exactly one report, which also makes reports[0] valid from here on, since a failing QCOMPARE
    // leaves the test.
    QCOMPARE(reports.size(), 1);
    QVERIFY(reportsIn(installation, "atualizacao-").isEmpty());
    preview::PreviewModel& model = preview->model();
    // Stays attached until the end of the test and reports a breach of the item model rules, such
    // as a wrong parent or row count, as a test failure.
    QAbstractItemModelTester modelTester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QList<QStringList> shown = shownRows(model);
    // The preview writes a rise with a plus sign and the report does not: "+50,00" here is "50,00"
    // there. The sign is taken off the copy only; falls carry their minus in both.
    for (QStringList& row : shown)
        if (row[Column::SaleChangePercent].startsWith(QLatin1Char('+')))
            row[Column::SaleChangePercent].remove(0, 1);
    QCOMPARE(shown, reportRows(reports[0]));
    // Two empty lists would also be equal, so the number of rows is checked on its own: 6 written
    // and 4 not written.
    QCOMPARE(model.rowCount(), 10);
    // The values of Column double as positions in the report's header. A column added to one must
    // be added to the other at the same place, or this comparison and the one of the rows fail.
    for (int column = 0; column < Column::ColumnCount; ++column)
        QCOMPARE(model.headerData(column, Qt::Horizontal, Qt::AccessibleTextRole).toString(),
                 QString::fromStdString(report::PriceReport::header()[static_cast<std::size_t>(column)]));

    // Rises and falls told apart by sign and colour.
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return model.index(row, column).data(role); };
    QCOMPARE(cell(0, Column::Description).toString(), QStringLiteral("BUSCOPAN 10MG"));
    // From 2.00 to 3.00 is a rise of 1.00 on 2.00, hence +50,00. It stands first because the
    // largest rise opens the report, although the product is eighth in the price list.
    QCOMPARE(cell(0, Column::SaleChangePercent).toString(), QStringLiteral("+50,00"));
    QCOMPARE(cell(0, Column::SaleChangePercent, Qt::ForegroundRole).value<QColor>(),
             preview::PreviewModel::kRaisedColour);
    QCOMPARE(cell(3, Column::Description).toString(), QStringLiteral("LOSARTANA 50MG"));
    // From 10.00 to 6.00 is a fall of 4.00 on 10.00, hence -40,00. The next check shows that the
    // new price carries the colour as well, not just the percentage.
    QCOMPARE(cell(3, Column::SaleChangePercent).toString(), QStringLiteral("-40,00"));
    QCOMPARE(cell(3, Column::PackSaleAfter, Qt::ForegroundRole).value<QColor>(), preview::PreviewModel::kLoweredColour);
    QCOMPARE(cell(4, Column::Description).toString(), QStringLiteral("CAPTOPRIL 25MG"));
    // The sale price stays at 7.00. An invalid value for the colour role leaves the choice to the
    // view, so an unchanged row keeps the ordinary text colour.
    QVERIFY(!cell(4, Column::SaleChangePercent, Qt::ForegroundRole).isValid());

    // The summary as the closing box words it, which the log keeps too.
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("summaryLabel"))->text(), kSummary);
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("previewGateLabel"))->text(), kGatePasses);
    // The log lies in the same folder as the reports, so its path is derived from the report's.
    QFile log(QDir(QFileInfo(reports[0]).path()).filePath(QStringLiteral("atualizacoes.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Only this part is looked for, as the log may hold more around it. Edition 42 comes from the
    // price list; the branch, CNPJ, state and price type come from the active row of filiais.
    QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("| simulação concluída | edição 42 | ")
                                                          + QStringLiteral("filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17 | ") + kSummary));
    // It says that the update reads the list again, not these rows.
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("reportNote"))->text(),
             QStringLiteral("Relatório: ") + QDir::toNativeSeparators(reports[0]) +
                 QStringLiteral("\nAtualizar agora: os preços são relidos ao atualizar."));

    // Every control named by its text; the table's cells readable.
    for (const char* name : {"openReportButton", "updateNowButton", "closeButton"}) {
        auto* button = preview->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY(button);
        // A button's accessible name has to follow its caption: whoever changes one must change
        // the other. The two filters below have no caption of their own, so their names are
        // checked as fixed words.
        QCOMPARE(button->accessibleName(), button->text());
    }
    QCOMPARE(preview->findChild<QLineEdit*>(QStringLiteral("textFilter"))->accessibleName(), QStringLiteral("Procurar"));
    QCOMPARE(preview->findChild<QComboBox*>(QStringLiteral("shownFilter"))->accessibleName(), QStringLiteral("Situação"));

    // "Abrir relatório" hands the report to the desktop.
    UrlCatcher desktop;
    // While this handler is set, file URLs go to the catcher instead of starting a program on the
    // desktop. It is called directly, so the list is filled by the time click() returns.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    preview->findChild<QPushButton*>(QStringLiteral("openReportButton"))->click();
    // Taken out before the comparison, because a failing QCOMPARE returns from the test at once
    // and would leave the handler set for the tests that follow.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(reports[0])});

    // Return in a filter presses no button: the update is never one key away.
    auto* textFilter = preview->findChild<QLineEdit*>(QStringLiteral("textFilter"));
    textFilter->setFocus(Qt::TabFocusReason);
    QTest::keyClick(textFilter, Qt::Key_Return);
    // Lets anything the key press may have queued take place first; without it, a run started
    // through the event loop would not show yet in the two checks below.
    QCoreApplication::processEvents();
    QVERIFY(preview->isVisible());
    QCOMPARE(program.session.run().state(), update::UpdateRun::State::Ready);

    // Esc closes the preview, and nothing else happens.
    QPointer<PreviewWindow> open(preview);
    QTest::keyClick(preview->findChild<QLineEdit*>(QStringLiteral("textFilter")), Qt::Key_Escape);
    QTRY_VERIFY(!open || !open->isVisible());
    QVERIFY(boxes.list.empty());
    QCOMPARE(allTables(installation), before);
}

// One dry run, its preview filtered and sorted through the preview's own
// controls and headers; each case names the descriptions it shows, in order.
void SimulationTest::previewSortsAndFilters()
{
    TestInstallation installation(kPharmacy, kPriceList);
    Boxes boxes;
    Program program;
    QVERIFY(program.show());
    PreviewWindow* preview = program.simulate();
    QVERIFY(preview);
    preview::PreviewFilter& filter = preview->filter();
    // Watches the filter through all the cases below, so a sort or filter change that announces
    // the wrong rows fails even where the final order is right.
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto* text = preview->findChild<QLineEdit*>(QStringLiteral("textFilter"));
    auto* shown = preview->findChild<QComboBox*>(QStringLiteral("shownFilter"));
    auto* change = preview->findChild<QLineEdit*>(QStringLiteral("changeFilter"));
    auto* count = preview->findChild<QLabel*>(QStringLiteral("shownCountLabel"));
    QHeaderView* titles = preview->findChild<QTableView*>(QStringLiteral("previewTable"))->horizontalHeader();
    using Shown = preview::PreviewFilter::Shown;

    const QString buscopan = QStringLiteral("BUSCOPAN 10MG"), dipirona = QStringLiteral("DIPIRONA 500MG 10 COMP"),
                  amoxicilina = QStringLiteral("AMOXICILINA 500MG 10 CAPS"), losartana = QStringLiteral("LOSARTANA 50MG"),
                  captopril = QStringLiteral("CAPTOPRIL 25MG"), acido = QStringLiteral("ÁCIDO FÓLICO 5MG"),
                  unknown = QStringLiteral("PRODUTO DESCONHECIDO"), soro = QStringLiteral("SORO FISIOLÓGICO"),
                  loratadina = QStringLiteral("LORATADINA 10MG"), noBarcode = QStringLiteral("SEM CÓDIGO");
    // In the order of the price list. These rows have no new price and no percentage, so they move
    // as a block in the sorts by number, and this order must survive within it.
    const QStringList notWritten = {unknown, soro, loratadina, noBarcode};
    // The changes run +50, +10, -10, -40, then the unchanged product, the first price at this
    // branch and the rows not written.
    const QStringList report = QStringList{buscopan, dipirona, amoxicilina, losartana, captopril, acido} + notWritten;

    // A case holds the state of all three filters and of the sort, so the result does not depend
    // on the case before it.
    struct Case {
        const char* name;
        QString text;
        Shown shown = Shown::All;
        QString change;
        // -1 is no column: the rows stay in the report's order.
        int sortColumn = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        QStringList expected;
    };
    // Limits are strict and ignore the sign: at 10 the +10 and -10 rows drop out, at 9,99 they
    // stay, and 0 still drops the unchanged row and those without a percentage. Codes sort as 1,
    // 2, 3, 6, 8, 4711, where text would put 4711 before 6. BUSCOPAN and ÁCIDO FÓLICO both get
    // 3.00 and keep the report's order even when sorting downwards.
    const std::vector<Case> cases = {
        {"the report's order", {}, Shown::All, {}, -1, Qt::AscendingOrder, report},
        {"by description, accents ignored", {}, Shown::All, {}, Column::Description, Qt::AscendingOrder,
         {acido, amoxicilina, buscopan, captopril, dipirona, loratadina, losartana, unknown, noBarcode, soro}},
        {"by code as numbers, empty first", {}, Shown::All, {}, Column::ProductCode, Qt::AscendingOrder,
         QStringList(notWritten) << dipirona << amoxicilina << captopril << acido << losartana << buscopan},
        {"by new sale, highest first", {}, Shown::All, {}, Column::PackSaleAfter, Qt::DescendingOrder,
         QStringList{amoxicilina, captopril, losartana, dipirona, buscopan, acido} + notWritten},
        {"by change, empty first", {}, Shown::All, {}, Column::SaleChangePercent, Qt::AscendingOrder,
         QStringList{acido} + notWritten + QStringList{losartana, amoxicilina, captopril, dipirona, buscopan}},
        {"by change, largest rise first", {}, Shown::All, {}, Column::SaleChangePercent, Qt::DescendingOrder,
         QStringList{buscopan, dipirona, captopril, amoxicilina, losartana, acido} + notWritten},
        {"by what happens", {}, Shown::All, {}, Column::Outcome, Qt::AscendingOrder,
         {buscopan, dipirona, amoxicilina, losartana, captopril, acido, unknown, loratadina, noBarcode, soro}},
        {"text without accents", QStringLiteral("acido"), Shown::All, {}, -1, Qt::AscendingOrder, {acido}},
        {"text with accents, lower case", QStringLiteral("fólico"), Shown::All, {}, -1, Qt::AscendingOrder, {acido}},
        {"text with blanks around", QStringLiteral("  dipirona "), Shown::All, {}, -1, Qt::AscendingOrder, {dipirona}},
        {"barcode", QStringLiteral("7891000000028"), Shown::All, {}, -1, Qt::AscendingOrder, {amoxicilina}},
        {"product code", QStringLiteral("4711"), Shown::All, {}, -1, Qt::AscendingOrder, {buscopan}},
        {"class", QStringLiteral("gen"), Shown::All, {}, -1, Qt::AscendingOrder, {amoxicilina, losartana, acido}},
        {"nothing matches", QStringLiteral("xyz"), Shown::All, {}, -1, Qt::AscendingOrder, {}},
        {"increases", {}, Shown::Raised, {}, -1, Qt::AscendingOrder, {buscopan, dipirona}},
        {"decreases", {}, Shown::Lowered, {}, -1, Qt::AscendingOrder, {amoxicilina, losartana}},
        {"unchanged", {}, Shown::Unchanged, {}, -1, Qt::AscendingOrder, {captopril}},
        {"first price at this branch", {}, Shown::FirstAtBranch, {}, -1, Qt::AscendingOrder, {acido}},
        {"not written", {}, Shown::NotWritten, {}, -1, Qt::AscendingOrder, notWritten},
        {"change above 10 %, either way", {}, Shown::All, QStringLiteral("10"), -1, Qt::AscendingOrder,
         {buscopan, losartana}},
        {"change above 9,99 %", {}, Shown::All, QStringLiteral("9,99"), -1, Qt::AscendingOrder,
         {buscopan, dipirona, amoxicilina, losartana}},
        {"change above 0 %", {}, Shown::All, QStringLiteral("0 %"), -1, Qt::AscendingOrder,
         {buscopan, dipirona, amoxicilina, losartana}},
        {"a percentage that cannot be read filters nothing", {}, Shown::All, QStringLiteral("dez"), -1,
         Qt::AscendingOrder, report},
        {"increases above 10 %", {}, Shown::Raised, QStringLiteral("10"), -1, Qt::AscendingOrder, {buscopan}},
        {"decreases by text", QStringLiteral("losartana"), Shown::Lowered, {}, -1, Qt::AscendingOrder, {losartana}},
        {"changes above 9,99 %, largest rise first", {}, Shown::All, QStringLiteral("9,99"),
         Column::SaleChangePercent, Qt::DescendingOrder, {buscopan, dipirona, amoxicilina, losartana}},
    };
    for (const Case& c : cases) {
        text->setText(c.text);
        // The enum value is used as the position in the combo box, so the entries must be in the
        // order of PreviewFilter::Shown.
        shown->setCurrentIndex(static_cast<int>(c.shown));
        change->setText(c.change);
        // Each sort from the report's order: equal rows keep the order shown.
        titles->setSortIndicator(-1, Qt::AscendingOrder);
        // Sorting goes through the header's indicator, the same path as a click on a title. The
        // rows are read right after it, without running events, so filters and sort have to take
        // effect at once.
        titles->setSortIndicator(c.sortColumn, c.order);
        // QVERIFY2 instead of QCOMPARE, so that a failure names the case and lists the rows shown.
        QVERIFY2(shownDescriptions(filter) == c.expected,
                 qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") +
                            shownDescriptions(filter).join(QStringLiteral(", "))));
        // The second number is the size of the whole preview and stays at 10 under any filter; the
        // case that matches nothing reads "0 de 10 linhas".
        QCOMPARE(count->text(), QString::number(c.expected.size()) + QStringLiteral(" de 10 linhas"));
    }
    // The cases reach the combo box by position, so its length is checked against the list of
    // choices as well.
    QCOMPARE(shown->count(), PreviewWindow::kShownChoices.size());
}

// "Atualizar agora" closes the preview and is the update button's run: the
// databases end as the button's run leaves them, bar the times, and its
// report is, line for line, the dry run's.
void SimulationTest::updateNowLeavesWhatTheButtonLeaves()
{
    // Kept outside the block, because the installation it describes is gone when the second one,
    // built from the same inserts, is set up.
    QStringList byButton;
    {
        TestInstallation installation(kPharmacy, kPriceList);
        Boxes boxes;
        Program program;
        QVERIFY(program.show());
        program.controls.updateButton->click();
        // Checked directly after the click, which returns with the run finished. The run started
        // from the preview is waited for instead.
        QCOMPARE(program.session.run().state(), update::UpdateRun::State::Finished);
        byButton = allTables(installation, kTimes);
    }
    TestInstallation installation(kPharmacy, kPriceList);
    Boxes boxes;
    Program program;
    QVERIFY(program.show());
    // A QPointer, since the click below closes the preview and may delete it.
    QPointer<PreviewWindow> preview = program.simulate();
    QVERIFY(preview);
    preview->findChild<QPushButton*>(QStringLiteral("updateNowButton"))->click();
    QVERIFY(!preview || !preview->isVisible());
    QTRY_COMPARE(program.session.run().state(), update::UpdateRun::State::Finished);
    // One box in total: the closing message. The dry run before it and the button in the preview
    // ask nothing.
    QCOMPARE(boxes.list.size(), std::size_t(1));
    QCOMPARE(boxes.list[0].text, QStringLiteral("Produtos Atualizados com sucesso!"));
    QVERIFY(!program.controls.updateButton->isEnabled());
    QVERIFY(!program.controls.simulateButton->isEnabled());
    // The sentence about what an update "now" would meet no longer holds once the update is done,
    // so the label is empty. Both buttons are off too, unlike after a dry run.
    QVERIFY(program.controls.gateLabel->text().isEmpty());
    QCOMPARE(allTables(installation, kTimes), byButton);
    QCOMPARE(testsupport::committedCount(installation.downloads, "select count(*) from downloads"), 1);

    const QStringList simulated = reportsIn(installation, "simulacao-");
    const QStringList updated = reportsIn(installation, "atualizacao-");
    QCOMPARE(simulated.size(), 1);
    QCOMPARE(updated.size(), 1);
    // Equal only because the dry run left the prices alone: the update starts from the same old
    // prices and walks the same list, so old price, new price and percentage agree in every row.
    QCOMPARE(reportRows(updated[0]), reportRows(simulated[0]));
}

// With the download recorded, the dry run says at once (before its first
// row) that an update would be refused, and still previews; "Atualizar
// agora" then meets the gate as the button does: the warning, nothing written.
void SimulationTest::gateIsSaidAtOnceAndUpdateNowMeetsIt()
{
    TestInstallation installation(kPharmacy, kPriceList);
    Boxes boxes;
    {
        // A first program makes a real update, which records the download, and ends with this
        // block. The second one starts anew on the same databases, as after a restart.
        Program first;
        QVERIFY(first.show());
        first.controls.updateButton->click();
        QCOMPARE(first.session.run().state(), update::UpdateRun::State::Finished);
    }
    // Drops the closing box of the first run, so the count further down starts at zero.
    boxes.list.clear();
    // Taken after the first update, so it already holds the new prices and the recorded download;
    // neither the dry run nor the refused update may add to that.
    const QStringList before = allTables(installation);

    Program program;
    QVERIFY(program.show());
    QString atFirstRow;
    // Connected before the dry run starts, since that is over when simulate() returns. Values of 0
    // come before the first row and are passed over; isNull() keeps the text of the first row from
    // being replaced by later ones.
    QObject::connect(program.controls.progressBar, &QProgressBar::valueChanged, &program.window, [&](int value) {
        if (value > 0 && atFirstRow.isNull())
            atFirstRow = program.controls.gateLabel->text();
    });
    QPointer<PreviewWindow> preview = program.simulate();
    QVERIFY(preview);
    // The date follows these words and changes with the day of the test, so only the beginning is
    // compared.
    const QString refused = QStringLiteral("Uma atualização agora seria recusada: A atualização ja foi efetuada no dia ");
    QVERIFY2(atFirstRow.startsWith(refused), qPrintable(atFirstRow));
    QCOMPARE(program.controls.gateLabel->text(), atFirstRow);
    // Whole within the window.
    QVERIFY(program.controls.gateLabel->geometry().right() < program.window.width());
    QCOMPARE(preview->findChild<QLabel*>(QStringLiteral("previewGateLabel"))->text(), atFirstRow);
    // The expected refusal does not cut the dry run short: the list is walked to its end and all
    // ten rows are shown, although the first update has already written the prices.
    QCOMPARE(preview->model().rowCount(), 10);
    QCOMPARE(allTables(installation), before);

    preview->findChild<QPushButton*>(QStringLiteral("updateNowButton"))->click();
    // Waits for the box, as the run may start only after the preview has closed. The warning is
    // the only one; no closing message follows it.
    QTRY_COMPARE(boxes.list.size(), std::size_t(1));
    QCOMPARE(boxes.list[0].kind, BoxRequest::Kind::Warning);
    QVERIFY2(boxes.list[0].text.startsWith(QStringLiteral("A atualização ja foi efetuada no dia ")),
             qPrintable(boxes.list[0].text));
    QCOMPARE(program.session.run().refusal(), update::UpdateRun::Refusal::AlreadyDownloaded);
    QCOMPARE(allTables(installation), before);
    // A refused run leaves the button usable, where a finished one switches it off.
    QVERIFY(program.controls.updateButton->isEnabled());
}

// Closing the window during the dry run asks nothing (nothing is being
// written): the walk stops after the batch in flight and the window closes,
// without a preview.
void SimulationTest::closingDuringTheDryRunStopsIt()
{
    TestInstallation installation(kPharmacy, kPriceList);
    Boxes boxes;
    Program program;
    QVERIFY(program.show());
    const QStringList before = allTables(installation);
    QObject::connect(program.controls.progressBar, &QProgressBar::valueChanged, &program.window, [&](int value) {
        // The bar reaches 1 at the first of ten rows, so the close request arrives from inside the
        // running walk, with most of the list still ahead.
        if (value == 1)
            program.window.close();
    });
    // Clicked directly rather than through simulate(), which is there to fetch a preview; here
    // none may appear.
    program.controls.simulateButton->click();
    // The window may stay up until the batch in flight is done, so it is given time to go.
    QTRY_VERIFY(!program.window.isVisible());
    QVERIFY(!program.window.findChild<PreviewWindow*>());
    QVERIFY(boxes.list.empty());
    QCOMPARE(allTables(installation), before);
}

// Written out instead of QTEST_MAIN, which would create a plain QApplication. qExec runs the
// private slots as tests and returns the number of failures, which becomes the exit code.
int main(int argc, char** argv)
{
    // The program's own application object and style, which names its data folder.
    Application app(argc, argv);
    // Set before the first window is built, so that sizes such as the gate label's are measured in
    // the program's own style.
    app.applyStyle();
    SimulationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_simulation.moc"
