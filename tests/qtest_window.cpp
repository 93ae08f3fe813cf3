// Tests of the main window shell under the offscreen platform, without any
// server: layout and fonts, keys and focus, what the window shows of the
// update run's events, the gauge, the visual style and the default error
// handler. Boxes go to the message-box hook, so no test waits on one.
#include "app/Application.h"
#include "app/Gauge.h"
#include "app/MainWindow.h"
#include "app/MessageBoxes.h"
#include "app/OkButton.h"
#include "app/Session.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include <functional>

#include <stdexcept>
#include <vector>

#include "classes/ClassGrid.h"
#include "support/TestServer.h"
#include "report/RunReporter.h"
#include "update/UpdateRun.h"

namespace {

// The window alone, with its handlers counted instead of run.
class TestForm : public MainWindow {
public:
    TestForm() : MainWindow(nullptr) {}

    int loads = 0;
    int clicks = 0;
    int enters = 0;
    int exits = 0;
    bool loadRanBeforeWindowAppeared = false;
    std::function<void()> onLoad;
    std::function<void()> onClick;

    void loadAtShow() override
    {
        ++loads;
        loadRanBeforeWindowAppeared = !windowHandle() || !windowHandle()->isVisible();
        if (onLoad)
            onLoad();
    }
    void startUpdate() override
    {
        ++clicks;
        if (onClick)
            onClick();
    }
    void enterGrid() override { ++enters; }
    void leaveGrid() override { ++exits; }

    // Three classes and a new row whose cells open editors, the new row's
    // name current.
    void fillGrid()
    {
        auto* model = new QStandardItemModel(0, 3, this);
        for (const char* name : {"GENÉRICOS", "REFERÊNCIA", "PERFUMARIA"})
            model->appendRow({new QStandardItem(QStringLiteral("X")), new QStandardItem(QString::fromUtf8(name)),
                              new QStandardItem()});
        model->appendRow({new QStandardItem(), new QStandardItem(), new QStandardItem()});
        classGrid->setModel(model);
        classGrid->setCurrentIndex(model->index(3, 1));
    }
};

class CountingGauge : public Gauge {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        ++paints;
        Gauge::paintEvent(event);
    }
};

// Takes every box instead of showing it, answering with `answer`.
class BoxRecorder {
public:
    std::vector<BoxRequest> boxes;
    int answer = QMessageBox::Ok;
    std::function<void(const BoxRequest&)> onBox;

    BoxRecorder()
    {
        MessageBoxes::setHook([this](const BoxRequest& request) {
            boxes.push_back(request);
            if (onBox)
                onBox(request);
            return answer;
        });
    }
    ~BoxRecorder() { MessageBoxes::setHook({}); }
};

// An object whose event handler fails, outside any guard of the window.
class FailingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("falha no evento");
        return QObject::event(event);
    }
};

// Reports an error from inside its own painting.
class ReportingWidget : public QWidget {
public:
    bool painting = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        painting = true;
        Application::handleException(std::make_exception_ptr(std::runtime_error("pintura")));
        painting = false;
    }
};

const QString kTitle = QStringLiteral("qtest_window");

bool showAndActivate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowAndControlsAtCreation();
    void controlsKeepTheirPlace_data();
    void controlsKeepTheirPlace();
    void labels_data();
    void labels();
    void labelsGrowWithTheirText();
    void firstShowLoadsOnceAndCentres();
    void focusStartsOnTheButton();
    void enterAndSpacePressTheButton_data();
    void enterAndSpacePressTheButton();
    void returnInAGridEditorStaysInTheGrid();
    void gridEnterAndExitFollowTheGridAsAWhole();
    void closeCanBeRefused();
    void runEventsShowOnTheControls();
    void errorsReachTheDefaultHandler_data();
    void errorsReachTheDefaultHandler();
    void anErrorDuringABoxWaitsForIt();
    void anErrorWhilePaintingWaitsForThePaint();
    void messageBoxesGoToTheHook();
    void gaugeKeepsProgressInRange_data();
    void gaugeKeepsProgressInRange();
    void gaugeRangeChangesDragProgress();
    void gaugeRepaintsOnlyWhenThePercentChanges();
    void gaugeTextReadsOverFillAndBackground();
    void buttonGlyphGreenOrGrey();
    void styleAndIconComeFromResources();
};

void WindowTest::windowAndControlsAtCreation()
{
    TestForm form;
    QVERIFY(!qobject_cast<QDialog*>(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Preços PALVOR"));
    QCOMPARE(form.size(), QSize(524, 506));
    QCOMPARE(form.font().pixelSize(), 11);
    QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QVERIFY(!form.font().bold());

    QCOMPARE(form.updateButton->text(), QStringLiteral("ATUALIZAR PALVOR  - 17% ICMS"));
    QCOMPARE(form.updateButton->font().pixelSize(), 13);
    QVERIFY(form.updateButton->font().bold());
    QVERIFY(!form.updateButton->icon().isNull());

    QCOMPARE(form.progressBar->minimum(), 0);
    QCOMPARE(form.progressBar->maximum(), 100);
    QCOMPARE(form.progressBar->value(), 0);
    QVERIFY(!form.progressBar->isTextVisible());
    QCOMPARE(form.progressBar->focusPolicy(), Qt::NoFocus);

    QCOMPARE(form.gauge->minValue(), 0);
    QCOMPARE(form.gauge->maxValue(), 100);
    QCOMPARE(form.gauge->percentDone(), 0);
    QCOMPARE(form.gauge->font().pixelSize(), 11);

    QVERIFY(form.classGrid->isEnabled());
    QVERIFY(form.updateButton->isEnabled());
}

void WindowTest::controlsKeepTheirPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("grid") << "classGrid" << QRect(8, 8, 512, 316);
    QTest::newRow("gauge") << "gauge" << QRect(8, 352, 512, 36);
    QTest::newRow("progress bar") << "progressBar" << QRect(8, 394, 512, 17);
    QTest::newRow("button") << "updateButton" << QRect(8, 416, 512, 41);
}

void WindowTest::controlsKeepTheirPlace()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    TestForm form;
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(900, 800);
    QTRY_COMPARE(form.size(), QSize(900, 800));
    QCOMPARE(control->geometry(), geometry);
}

void WindowTest::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("bold");
    const QString sans = QStringLiteral("MS Sans Serif");
    QTest::newRow("start time") << "startTimeLabel" << QPoint(8, 330) << "HoraInicio" << sans << 13 << false;
    QTest::newRow("end time") << "endTimeLabel" << QPoint(240, 330) << "HoraFim" << sans << 13 << false;
    QTest::newRow("right end") << "spareTimeLabel" << QPoint(459, 330) << "HoraFim" << sans << 13 << false;
    QTest::newRow("barcode") << "barcodeLabel" << QPoint(16, 463) << "..."
                             << "Arial Rounded MT Bold" << 21 << false;
    QTest::newRow("count") << "countLabel" << QPoint(208, 470) << "Total de Registro Atualizados: "
                           << sans << 13 << true;
}

void WindowTest::labels()
{
    QFETCH(QString, name);
    QFETCH(QPoint, position);
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    TestForm form;
    auto* label = form.findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().families().value(0), family);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().bold(), bold);
    QVERIFY(!label->wordWrap());
    QVERIFY(label->alignment() & Qt::AlignLeft);
    // Sized to the text as the fonts at hand draw it: nothing is clipped.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    QVERIFY(label->geometry().right() < form.width());
}

void WindowTest::labelsGrowWithTheirText()
{
    TestForm form;
    const QRect before = form.barcodeLabel->geometry();
    form.setLabelText(form.barcodeLabel, QStringLiteral("7891234567890"));
    QCOMPARE(form.barcodeLabel->pos(), before.topLeft());
    QVERIFY(form.barcodeLabel->width() > before.width());
    QCOMPARE(form.barcodeLabel->size(), form.barcodeLabel->sizeHint());
}

void WindowTest::firstShowLoadsOnceAndCentres()
{
    TestForm form;
    QVERIFY(showAndActivate(form));
    QCOMPARE(form.loads, 1);
    QVERIFY(form.loadRanBeforeWindowAppeared);

    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QPoint offset = form.frameGeometry().center() - desktop.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));

    form.hide();
    QVERIFY(showAndActivate(form));
    QCOMPARE(form.loads, 1);
}

void WindowTest::focusStartsOnTheButton()
{
    TestForm form;
    QVERIFY(showAndActivate(form));
    QVERIFY(form.updateButton->hasFocus());

    // The progress bar sits before the button in tab order but never takes
    // the focus, not even from a click.
    const QList<QWidget*> chain = [&] {
        QList<QWidget*> widgets;
        for (QWidget* w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain())
            widgets << w;
        return widgets;
    }();
    QVERIFY(chain.indexOf(form.progressBar) < chain.indexOf(form.updateButton));
    QVERIFY(chain.indexOf(form.updateButton) < chain.indexOf(form.classGrid));
    QTest::mouseClick(form.progressBar, Qt::LeftButton);
    QVERIFY(form.updateButton->hasFocus());

    QTest::keyClick(form.updateButton, Qt::Key_Tab);
    QVERIFY(form.classGrid->hasFocus());
    QCOMPARE(form.enters, 1);
}

void WindowTest::enterAndSpacePressTheButton_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<int>("clicks");
    const int none = Qt::NoModifier;
    QTest::newRow("Return on the button") << "button" << int(Qt::Key_Return) << none << true << 1;
    QTest::newRow("keypad Enter on the button")
        << "button" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1;
    QTest::newRow("Space on the button") << "button" << int(Qt::Key_Space) << none << true << 1;
    QTest::newRow("Return on the window") << "window" << int(Qt::Key_Return) << none << true << 1;
    QTest::newRow("Return on the grid") << "grid" << int(Qt::Key_Return) << none << true << 1;
    QTest::newRow("Return, button disabled")
        << "window" << int(Qt::Key_Return) << none << false << 0;
    QTest::newRow("Ctrl+Return") << "window" << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                 << true << 0;
    QTest::newRow("Escape does not close") << "window" << int(Qt::Key_Escape) << none << true << 0;
}

void WindowTest::enterAndSpacePressTheButton()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, buttonEnabled);
    QFETCH(int, clicks);
    TestForm form;
    form.fillGrid();
    QVERIFY(showAndActivate(form));
    form.setControlEnabled(form.updateButton, buttonEnabled);

    QWidget* receiver = &form;
    if (target == "button")
        receiver = form.updateButton;
    if (target == "grid") {
        form.classGrid->setFocus(Qt::MouseFocusReason);
        receiver = form.classGrid;
    }
    QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form.clicks, clicks);
    QVERIFY(form.isVisible());
}

void WindowTest::returnInAGridEditorStaysInTheGrid()
{
    TestForm form;
    form.fillGrid();
    QVERIFY(showAndActivate(form));
    form.classGrid->setFocus(Qt::MouseFocusReason);
    form.classGrid->edit(form.classGrid->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(form.clicks, 0);
    QCOMPARE(form.exits, 0);
}

void WindowTest::gridEnterAndExitFollowTheGridAsAWhole()
{
    TestForm form;
    form.fillGrid();
    QVERIFY(showAndActivate(form));
    QCOMPARE(form.enters, 0);

    form.classGrid->setFocus(Qt::MouseFocusReason);
    QCOMPARE(form.enters, 1);

    // A cell editor taking the focus is still inside the grid.
    form.classGrid->edit(form.classGrid->currentIndex());
    QVERIFY(form.classGrid->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(form.exits, 0);

    // Another window taking the keyboard and giving it back is no move
    // between controls of this window.
    QLineEdit other;
    QVERIFY(showAndActivate(other));
    other.setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(other.hasFocus());
    QVERIFY(showAndActivate(form));
    QCOMPARE(form.exits, 0);
    QCOMPARE(form.enters, 1);

    form.updateButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(form.exits, 1);
    QCOMPARE(form.enters, 1);
}

void WindowTest::closeCanBeRefused()
{
    BoxRecorder recorder;
    TestForm form;
    QVERIFY(showAndActivate(form));

    form.canClose = [] { return false; };
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());

    form.canClose = []() -> bool { throw std::runtime_error("sem resposta"); };
    QVERIFY(form.close());
    QCOMPARE(recorder.boxes.size(), size_t(1));

    QVERIFY(showAndActivate(form));
    form.canClose = [] { return true; };
    QVERIFY(form.close());
}

// The window as the update run's audience: a session that never connects,
// whose run's signals are raised here as the run raises them.
void WindowTest::runEventsShowOnTheControls()
{
    BoxRecorder recorder;
    Session session{settings::AppSettings{}};
    // The reporter hears the same signals: its files go to a folder of the test.
    testsupport::TempDir files;
    const QString folder = QString::fromStdString(files.path());
    session.reporter().setFolder(folder);
    // Not shown: showing it would load from the pharmacy database.
    MainWindow form(&session);
    update::UpdateRun& run = session.run();

    emit run.started(QStringLiteral("10:32:15"));
    QVERIFY(!form.updateButton->isEnabled());
    QVERIFY(!form.classGrid->isEnabled());
    QCOMPARE(form.startTimeLabel->text(), QStringLiteral("10:32:15"));
    QCOMPARE(form.progressBar->maximum(), MainWindow::kProgressMaximum);
    QCOMPARE(form.progressBar->value(), 0);
    QCOMPARE(form.gauge->maxValue(), MainWindow::kProgressMaximum);
    QCOMPARE(form.gauge->progress(), 0);

    emit run.rowReached(1, QStringLiteral("7891000000011"));
    QCOMPARE(form.barcodeLabel->text(), QStringLiteral("7891000000011"));
    const data::PriceListRow listRow;
    emit run.productWritten(1, listRow, data::LookupRow{}, pricing::PriceSet{});
    QCOMPARE(form.countLabel->text(), QStringLiteral("Total de Registro Atualizados: 1"));
    QCOMPARE(form.countLabel->size(), form.countLabel->sizeHint());
    emit run.rowDone(1, update::RowOutcome::Written, listRow);
    QCOMPARE(form.progressBar->value(), 1);
    QCOMPARE(form.gauge->progress(), 1);
    // A list longer than the bar's maximum leaves bar and gauge full.
    emit run.rowDone(MainWindow::kProgressMaximum + 5, update::RowOutcome::NotFound, listRow);
    QCOMPARE(form.progressBar->value(), MainWindow::kProgressMaximum);
    QCOMPARE(form.gauge->percentDone(), 100);

    emit run.walkEnded(QStringLiteral("10:40:02"));
    QCOMPARE(form.endTimeLabel->text(), QStringLiteral("10:40:02"));
    QCOMPARE(form.barcodeLabel->text(), QStringLiteral("Fim, terminou..."));
    QCOMPARE(form.updateButton->text(), QStringLiteral("*** Atualização Terminou ***10:40:02"));
    QCOMPARE(form.spareTimeLabel->text(), QStringLiteral("HoraFim"));
    QVERIFY(recorder.boxes.empty());

    emit run.finished(1);
    const QString afterFinish = session.reporter().details();
    emit run.failed(QStringLiteral("lost link"), update::FailurePoint::AfterWalk);
    const QString afterFailure = session.reporter().details();
    emit run.refused(QStringLiteral("A atualização ja foi efetuada no dia 15/01/2024 10:32:15"));
    emit run.stopped();
    QCOMPARE(recorder.boxes.size(), size_t(3));
    for (const BoxRequest& box : recorder.boxes) {
        QCOMPARE(box.kind, BoxRequest::Kind::Warning);
        QCOMPARE(box.title, kTitle);
    }
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("Produtos Atualizados com sucesso!"));
    // The details: the reporter's summary of the events above and the report,
    // after the error's text for a failure.
    QVERIFY2(afterFinish.startsWith(QStringLiteral("1 produto atualizado: 1 sem preço anterior nesta filial; 1 código "
                                                   "de barras não encontrado.\n\nRelatório: ") +
                                    folder),
             qPrintable(afterFinish));
    QCOMPARE(recorder.boxes[0].details, afterFinish);
    QCOMPARE(recorder.boxes[1].text, QStringLiteral("Perda total de conexão, tente novamente!"));
    QVERIFY2(afterFailure.startsWith(QStringLiteral("A atualização parou depois da última linha")),
             qPrintable(afterFailure));
    QCOMPARE(recorder.boxes[1].details, QStringLiteral("lost link\n\n") + afterFailure);
    QCOMPARE(recorder.boxes[2].text, QStringLiteral("A atualização ja foi efetuada no dia 15/01/2024 10:32:15"));
}

void WindowTest::errorsReachTheDefaultHandler_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    QTest::newRow("show") << "show" << "Banco de dados indisponível.";
    QTest::newRow("click, nested") << "click" << "unavailable database.";
    QTest::newRow("unguarded event handler") << "event" << "falha no evento.";
}

void WindowTest::errorsReachTheDefaultHandler()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    BoxRecorder recorder;
    TestForm form;
    form.onLoad = [&] {
        if (where == "show")
            throw std::runtime_error("Banco de dados indisponível");
    };
    form.onClick = [] {
        try {
            throw std::runtime_error("unavailable database");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("starting the update"));
        }
    };

    QVERIFY(showAndActivate(form));
    if (where == "click")
        QTest::mouseClick(form.updateButton, Qt::LeftButton);
    if (where == "event") {
        FailingObject failing;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&failing, &event);
    }

    QCOMPARE(recorder.boxes.size(), size_t(1));
    const BoxRequest& box = recorder.boxes.front();
    QCOMPARE(box.kind, BoxRequest::Kind::Error);
    QCOMPARE(box.title, kTitle);
    QCOMPARE(box.text, text);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The program goes on: the window is up and usable.
    QVERIFY(form.isVisible());
    QVERIFY(form.updateButton->hasFocus());
}

void WindowTest::anErrorDuringABoxWaitsForIt()
{
    BoxRecorder recorder;
    int depth = 0;
    int deepest = 0;
    recorder.onBox = [&](const BoxRequest& request) {
        deepest = std::max(deepest, ++depth);
        if (request.text == "primeiro.")
            Application::handleException(std::make_exception_ptr(std::runtime_error("segundo")));
        --depth;
    };
    Application::handleException(std::make_exception_ptr(std::runtime_error("primeiro")));
    QCOMPARE(recorder.boxes.size(), size_t(2));
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("primeiro."));
    QCOMPARE(recorder.boxes[1].text, QStringLiteral("segundo."));
    QCOMPARE(deepest, 1);
}

void WindowTest::anErrorWhilePaintingWaitsForThePaint()
{
    BoxRecorder recorder;
    ReportingWidget widget;
    bool boxDuringPaint = false;
    recorder.onBox = [&](const BoxRequest&) { boxDuringPaint = boxDuringPaint || widget.painting; };
    widget.resize(50, 50);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QTRY_VERIFY(!recorder.boxes.empty());
    QVERIFY(!boxDuringPaint);
    QCOMPARE(recorder.boxes.front().text, QStringLiteral("pintura."));
}

void WindowTest::messageBoxesGoToTheHook()
{
    BoxRecorder recorder;
    MessageBoxes::showWarning(QStringLiteral("Produtos Atualizados com sucesso!"));
    MessageBoxes::showWarning(QStringLiteral("Já baixou."), QStringLiteral("CNPJ 123"));
    recorder.answer = QMessageBox::Ok;
    QVERIFY(MessageBoxes::confirm(QStringLiteral("Delete record?")));
    recorder.answer = QMessageBox::Cancel;
    QVERIFY(!MessageBoxes::confirm(QStringLiteral("Delete record?")));
    MessageBoxes::showApplicationError(QStringLiteral("Exception x in module y.\n\nz."));

    QCOMPARE(recorder.boxes.size(), size_t(5));
    QCOMPARE(recorder.boxes[0].kind, BoxRequest::Kind::Warning);
    QCOMPARE(recorder.boxes[0].title, kTitle);
    QCOMPARE(recorder.boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(recorder.boxes[0].details.isEmpty());
    QCOMPARE(recorder.boxes[1].details, QStringLiteral("CNPJ 123"));
    QCOMPARE(recorder.boxes[2].kind, BoxRequest::Kind::Confirm);
    QCOMPARE(recorder.boxes[2].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(recorder.boxes[4].kind, BoxRequest::Kind::ApplicationError);
    QCOMPARE(recorder.boxes[4].title, QStringLiteral("Application Error"));
}

void WindowTest::gaugeKeepsProgressInRange_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("progress");
    QTest::addColumn<int>("percent");
    QTest::newRow("default range") << 0 << 100 << 37 << 37 << 37;
    QTest::newRow("run maximum, half") << 0 << 18192 << 9096 << 9096 << 50;
    QTest::newRow("fraction cut off") << 0 << 18192 << 18191 << 18191 << 99;
    QTest::newRow("end of the run") << 0 << 18192 << 18192 << 18192 << 100;
    QTest::newRow("above the maximum") << 0 << 100 << 150 << 100 << 100;
    QTest::newRow("below the minimum") << 10 << 20 << 5 << 10 << 0;
    QTest::newRow("offset range") << 10 << 20 << 15 << 15 << 50;
    QTest::newRow("negative minimum") << -50 << 50 << 0 << 0 << 50;
    QTest::newRow("empty range") << 5 << 5 << 7 << 5 << 0;
    QTest::newRow("huge range") << -2000000000 << 2000000000 << 2000000000 << 2000000000 << 100;
}

void WindowTest::gaugeKeepsProgressInRange()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, set);
    QFETCH(int, progress);
    QFETCH(int, percent);
    Gauge gauge;
    gauge.setMaxValue(maximum);
    gauge.setMinValue(minimum);
    gauge.setProgress(set);
    QCOMPARE(gauge.minValue(), minimum);
    QCOMPARE(gauge.maxValue(), maximum);
    QCOMPARE(gauge.progress(), progress);
    QCOMPARE(gauge.percentDone(), percent);
}

void WindowTest::gaugeRangeChangesDragProgress()
{
    Gauge gauge;
    gauge.setProgress(80);
    gauge.setMaxValue(50);
    QCOMPARE(gauge.progress(), 50);
    gauge.setMinValue(70);
    QCOMPARE(gauge.maxValue(), 70);
    QCOMPARE(gauge.progress(), 70);
}

void WindowTest::gaugeRepaintsOnlyWhenThePercentChanges()
{
    CountingGauge gauge;
    gauge.resize(512, 36);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    QCoreApplication::processEvents();
    gauge.paints = 0;

    gauge.setMaxValue(18192); // still 0 %
    QCOMPARE(gauge.paints, 0);
    for (int position = 1; position < 182; ++position)
        gauge.setProgress(position);
    QCOMPARE(gauge.paints, 0);
    gauge.setProgress(182); // 1 %, painted at once, not at the next event-loop pass
    QCOMPARE(gauge.paints, 1);
    for (int position = 183; position <= 364; ++position)
        gauge.setProgress(position);
    QCOMPARE(gauge.paints, 2);
    gauge.setProgress(99999); // held at the maximum: 100 %
    QCOMPARE(gauge.paints, 3);
    gauge.setProgress(18192);
    QCOMPARE(gauge.paints, 3);
}

void WindowTest::gaugeTextReadsOverFillAndBackground()
{
    Gauge gauge;
    gauge.resize(200, 36);
    gauge.setProgress(50);
    const QImage image = gauge.grab().toImage();
    const auto dpr = image.devicePixelRatio();
    const auto at = [&](int x, int y) { return QColor(image.pixel(int(x * dpr), int(y * dpr))); };

    QCOMPARE(at(0, 18), QColor(Qt::black)); // border
    QCOMPARE(at(199, 18), QColor(Qt::black));
    QCOMPARE(at(10, 5), QColor(Qt::black)); // fill
    QCOMPARE(at(190, 5), QColor(Qt::white)); // background

    // "50%" straddles the edge of the fill: white text on the black part,
    // black text on the white part.
    int lightOnFill = 0;
    int darkOnBackground = 0;
    for (int y = 8; y < 28; ++y) {
        for (int x = 70; x < 99; ++x)
            lightOnFill += at(x, y).lightness() > 128;
        for (int x = 102; x < 130; ++x)
            darkOnBackground += at(x, y).lightness() < 128;
    }
    QVERIFY(lightOnFill > 0);
    QVERIFY(darkOnBackground > 0);
}

void WindowTest::buttonGlyphGreenOrGrey()
{
    const QIcon icon = OkButton::checkMarkIcon();
    const auto colourCount = [&](QIcon::Mode mode, auto predicate) {
        const QImage image = icon.pixmap(QSize(16, 16), 1.0, mode).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.alpha() > 0 && predicate(c);
            }
        return count;
    };
    const auto green = [](const QColor& c) { return c.green() > c.red() + 40; };
    const auto notGrey = [](const QColor& c) {
        return qAbs(c.red() - c.green()) > 8 || qAbs(c.green() - c.blue()) > 8;
    };
    QVERIFY(colourCount(QIcon::Normal, green) > 10);
    QCOMPARE(colourCount(QIcon::Disabled, notGrey), 0);
    QVERIFY(colourCount(QIcon::Disabled, [](const QColor&) { return true; }) > 10);
}

void WindowTest::styleAndIconComeFromResources()
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app);
    QVERIFY(app->applyStyle());
    const QString sheet = app->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("QPushButton")));

    QVERIFY(!app->applyStyle(QStringLiteral(":/style/missing.qss")));
    QCOMPARE(app->styleSheet(), sheet);

    const QIcon icon = Application::programIcon();
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        const QPixmap image(QStringLiteral(":/icons/precos-%1.png").arg(side));
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(icon.pixmap(QSize(side, side), 1.0).size(), QSize(side, side));
    }
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    // The program runs under its own style; the window is tested that way.
    app.applyStyle();
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_window.moc"
