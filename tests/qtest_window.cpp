// Tests of the main window shell under the offscreen platform, without any
// server: layout and fonts, keys and focus, what the window shows of the
// update run's events, the gauge, the visual style and the default error
// handler. Boxes go to the message-box hook, so no test waits on one.
#include "window/Application.h"
#include "window/FittedText.h"
#include "window/Gauge.h"
#include "window/MainWindow.h"
#include "window/MessageBoxes.h"
#include "window/OkButton.h"
#include "session/Session.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QWindow>
#include <QtTest>

#include <functional>

#include <stdexcept>
#include <vector>

#include "productclasses/ClassGrid.h"
#include "support/TestServer.h"
#include "support/WindowControls.h"
#include "report/RunReporter.h"
#include "update/UpdateRun.h"

namespace {

using testsupport::WindowControls;

// The window alone, without a session: what its handlers would start is
// counted from the signals of its controls, the button's clicks and the
// grid's entries and exits.
class Shell {
public:
    // Members are built in the order written: the controls are looked up in the finished window,
    // and the spies connect to those controls. At the end they go in reverse, so no spy outlives
    // the widget it listens to. Moving the form below the others would break both.
    MainWindow form{nullptr};
    WindowControls controls{form};
    QSignalSpy clicks{controls.updateButton, &QPushButton::clicked};
    QSignalSpy simulations{controls.simulateButton, &QPushButton::clicked};
    QSignalSpy enters{controls.classGrid, &productclasses::ClassGrid::entered};
    QSignalSpy exits{controls.classGrid, &productclasses::ClassGrid::left};

    // Three classes and a new row whose cells open editors, the new row's
    // name current.
    void fillGrid()
    {
        // The window is the model's parent and the model owns its items, so nothing here needs
        // deleting by hand.
        auto* model = new QStandardItemModel(0, 3, &form);
        for (const char* name : {"GENÉRICOS", "REFERÊNCIA", "PERFUMARIA"})
            model->appendRow({new QStandardItem(QStringLiteral("X")), new QStandardItem(QString::fromUtf8(name)),
                              new QStandardItem()});
        model->appendRow({new QStandardItem(), new QStandardItem(), new QStandardItem()});
        controls.classGrid->setModel(model);
        // Row 3 is the blank fourth row and column 1 its name. This has to follow setModel, which
        // gives the view a new selection with no current cell; the editor tests open whatever cell
        // is current here.
        controls.classGrid->setCurrentIndex(model->index(3, 1));
    }
};

// Gives default settings apart from one path, which points into the test's own folder at a file
// that is not created. The folder must already exist as an object when this is called.
settings::AppSettings withoutPharmacy(const testsupport::TempDir& files)
{
    settings::AppSettings settings;
    settings.pharmacySettingsFile = files.file("database.ini");
    return settings;
}

// A session that reaches no server: the pharmacy system's settings file it
// names does not exist, so the loading at show fails at its first step and
// the class list stays closed. The tests raise the run's signals themselves;
// the reporter writes into the test's folder.
struct OfflineSession {
    // The constructor's body runs after both members are built, so the reporter is redirected
    // before a test can raise a signal that makes it write.
    OfflineSession() { session.reporter().setFolder(folder()); }

    QString folder() const { return QString::fromStdString(files.path()); }
    QString pharmacySettingsFile() const { return QString::fromStdString(files.file("database.ini")); }

    // Declared before the session because the session's initialiser reads it, and because the
    // folder then outlives the session when both are destroyed.
    testsupport::TempDir files;
    Session session{withoutPharmacy(files)};
};

// Counts paint events as they are delivered and then lets the gauge draw as usual, so a test can
// tell a repaint made at once from one left for the event loop.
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
    // Optional: it runs while the box counts as open, so a test can look at the program's state at
    // that moment or raise another error from inside it.
    std::function<void(const BoxRequest&)> onBox;

    BoxRecorder()
    {
        // The hook captures this recorder, so it must not stay installed after the recorder is
        // gone; the destructor puts an empty hook in its place, not one that was there before.
        // Tests create the recorder ahead of the window, so that boxes raised while showing are
        // caught too.
        MessageBoxes::setHook([this](const BoxRequest& request) {
            // Stored before the callback runs, so a box raised from inside the callback would come
            // after this one in the list. The callback gets the caller's request and not the
            // stored copy, which a further push_back could move.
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
    // Throws for QEvent::User alone, and leaves other events to QObject. The exception is nested:
    // "falha no evento" is the inner one and "tratando o evento" the outer, so a test can tell
    // which of the two messages is shown.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            try {
                throw std::runtime_error("falha no evento");
            } catch (...) {
                // Must be called inside the catch block, since it takes the exception being
                // handled as the nested one.
                std::throw_with_nested(std::runtime_error("tratando o evento"));
            }
        }
        return QObject::event(event);
    }
};

// Reports an error from inside its own painting.
class ReportingWidget : public QWidget {
public:
    // True just while paintEvent is on the stack. A box hook that reads it as true was called from
    // within the paint.
    bool painting = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        painting = true;
        Application::handleException(std::make_exception_ptr(std::runtime_error("pintura")));
        painting = false;
    }
};

// The title expected on the warning and error boxes; the application error box is checked against
// a title of its own.
const QString kTitle = QStringLiteral("qtest_window");

// Returns false if the window does not become active within Qt's waiting time. A widget has the
// keyboard focus only in an active window, so the tests of keys and focus wrap this in QVERIFY and
// stop there on failure.
bool showAndActivate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test it is named after, which then runs once per row. The tests build their own windows
// and recorders, so they share no more than the Application object from main and the box hook,
// which a recorder clears when it goes.
class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowAndControlsAtCreation();
    void buttonCaptionsFitTheirButtons_data();
    void buttonCaptionsFitTheirButtons();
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
    void closeWhileIdleAsksNothing();
    void runEventsShowOnTheControls();
    void aBurstOfRowsPaintsFewOfThem();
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

// Checks the window as constructed, before any show, so neither the loading nor the window system
// has had a chance to change it.
void WindowTest::windowAndControlsAtCreation()
{
    Shell shell;
    const MainWindow& form = shell.form;
    const WindowControls& c = shell.controls;
    // A QDialog handles Enter and Escape itself, pressing a default button or closing. The window
    // must not inherit that, as the key tests expect Escape to leave it open.
    QVERIFY(!qobject_cast<const QDialog*>(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Preços PALVOR"));
    QCOMPARE(form.size(), QSize(524, MainWindow::kHeight));
    QCOMPARE(form.font().pixelSize(), 11);
    // families() gives the names asked for, not the font found, so this holds on a machine without
    // that font. value(0) yields an empty string for an empty list, which fails the comparison
    // instead of crashing.
    QCOMPARE(form.font().families().value(0), QStringLiteral("MS Sans Serif"));
    QVERIFY(!form.font().bold());

    QCOMPARE(c.updateButton->text(), QStringLiteral("ATUALIZAR PALVOR  - 17% ICMS"));
    QCOMPARE(c.updateButton->font().pixelSize(), 13);
    QVERIFY(c.updateButton->font().bold());
    QVERIFY(!c.updateButton->icon().isNull());

    QCOMPARE(c.progressBar->minimum(), 0);
    QCOMPARE(c.progressBar->maximum(), 100);
    QCOMPARE(c.progressBar->value(), 0);
    QVERIFY(!c.progressBar->isTextVisible());
    QCOMPARE(c.progressBar->focusPolicy(), Qt::NoFocus);

    QCOMPARE(c.gauge->minValue(), 0);
    QCOMPARE(c.gauge->maxValue(), 100);
    QCOMPARE(c.gauge->percentDone(), 0);
    QCOMPARE(c.gauge->font().pixelSize(), 11);

    QVERIFY(c.classGrid->isEnabled());
    QVERIFY(c.updateButton->isEnabled());

    QCOMPARE(c.simulateButton->text(), QStringLiteral("Simular"));
    QCOMPARE(c.simulateButton->accessibleName(), QStringLiteral("Simular"));
    QCOMPARE(c.simulateButton->font(), c.updateButton->font());
    QVERIFY(c.simulateButton->isEnabled());
    QVERIFY(c.gateLabel->text().isEmpty());
}

// The captions include the longest forms the update button takes, such as a rate with a decimal
// and the closing text with a full time. A new or longer caption belongs here, because the buttons
// have fixed widths.
void WindowTest::buttonCaptionsFitTheirButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("at creation") << "updateButton" << "ATUALIZAR PALVOR  - 17% ICMS";
    QTest::newRow("a rate with a decimal") << "updateButton" << "ATUALIZAR PREÇOS  - 17.5% ICMS";
    QTest::newRow("after the run") << "updateButton" << "*** Atualização Terminou ***23:59:59";
    QTest::newRow("Simular") << "simulateButton" << "Simular";
    // The line break splits this caption in two, so the wider of the two lines decides the width
    // needed.
    QTest::newRow("Desfazer") << "undoButton" << "Desfazer última\natualização";
}

// The update button shares its row with "Simular": each caption, glyph and
// padding included, fits the button it is on under the program's style, as
// the window sets it, with the fonts the test is given (DejaVu alone: see
// tests/fonts/dejavu-only.conf).
void WindowTest::buttonCaptionsFitTheirButtons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Shell shell;
    QVERIFY(showAndActivate(shell.form));
    auto* button = shell.form.findChild<QPushButton*>(name);
    QVERIFY(button);
    setFittedCaption(button, caption);
    // The size hint covers text, icon and the style's padding, while width() is what the window
    // really gives. For the update button, 300 pixels wide, a hint of 300 passes and one of 301
    // fails. Height is not checked.
    QVERIFY2(button->sizeHint().width() <= button->width(),
             qPrintable(QStringLiteral("%1 wide in %2").arg(button->sizeHint().width()).arg(button->width())));
}

// The three buttons fill the grid's width with gaps of 4: 8 + 300 ends at 308, the next starts at
// 312 and ends at 402, the last starts at 406 and ends at 520, which is also 8 + 512 for the grid.
// Widening one button means taking the space from another.
void WindowTest::controlsKeepTheirPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("grid") << "classGrid" << QRect(8, 8, 512, 316);
    QTest::newRow("gauge") << "gauge" << QRect(8, 352, 512, 36);
    QTest::newRow("progress bar") << "progressBar" << QRect(8, 394, 512, 17);
    // The update button shares its row with "Simular" and the undo button.
    QTest::newRow("button") << "updateButton" << QRect(8, 416, 300, 41);
    QTest::newRow("Simular") << "simulateButton" << QRect(312, 416, 90, 41);
    QTest::newRow("undo button") << "undoButton" << QRect(406, 416, 114, 41);
}

// Compares the geometry twice, after construction and after the window has grown to 900 by 800, so
// a layout that stretches or moves a control with the window would fail the second time.
void WindowTest::controlsKeepTheirPlace()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    MainWindow form(nullptr);
    auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(900, 800);
    // A resize may take effect only once the window system's events are handled, so the size is
    // polled before the controls are compared.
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
    MainWindow form(nullptr);
    auto* label = form.findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->pos(), position);
    QCOMPARE(label->font().families().value(0), family);
    QCOMPARE(label->font().pixelSize(), pixelSize);
    QCOMPARE(label->font().bold(), bold);
    QVERIFY(!label->wordWrap());
    // alignment() combines horizontal and vertical flags, so the left flag is tested on its own.
    QVERIFY(label->alignment() & Qt::AlignLeft);
    // Sized to the text as the fonts at hand draw it: nothing is clipped.
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    // QRect::right() is left + width - 1, the last column inside the label. The label at 459 may
    // thus be at most 65 pixels wide in a window of 524: 459 + 65 - 1 = 523.
    QVERIFY(label->geometry().right() < form.width());
}

// The window is not shown here, so the loading does not run and no recorder is needed. The run's
// signal is raised directly, and the label is expected to have its new text and size by the time
// emit returns, without a pass of the event loop.
void WindowTest::labelsGrowWithTheirText()
{
    OfflineSession offline;
    MainWindow form(&offline.session);
    QLabel* barcode = WindowControls(form).barcodeLabel;
    const QRect before = barcode->geometry();
    emit offline.session.run().rowReached(1, QStringLiteral("7891234567890"));
    QCOMPARE(barcode->text(), QStringLiteral("7891234567890"));
    // The label has to grow to the right and down: its top left corner stays where it was.
    QCOMPARE(barcode->pos(), before.topLeft());
    QVERIFY(barcode->width() > before.width());
    QCOMPARE(barcode->size(), barcode->sizeHint());
}

// The loading runs once, before the window appears; when it fails (here at
// its first step) the window opens all the same, centred and ready for input.
void WindowTest::firstShowLoadsOnceAndCentres()
{
    BoxRecorder recorder;
    OfflineSession offline;
    MainWindow form(&offline.session);
    bool appeared = false;
    // windowHandle() is null until the native window exists, so it is tested first. The lambda
    // notes whether the window was already on screen when the box came up.
    recorder.onBox = [&](const BoxRequest&) { appeared = form.windowHandle() && form.windowHandle()->isVisible(); };
    QVERIFY(showAndActivate(form));
    QCOMPARE(recorder.boxes.size(), size_t(1));
    QVERIFY(!appeared);
    const BoxRequest& box = recorder.boxes.front();
    QCOMPARE(box.kind, BoxRequest::Kind::Error);
    QCOMPARE(box.title, kTitle);
    QVERIFY2(box.text.contains(offline.pharmacySettingsFile()), qPrintable(box.text));
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(form.isVisible());
    QVERIFY(WindowControls(form).updateButton->hasFocus());

    // Centring is measured over the whole virtual desktop and with the window's frame included.
    // One pixel of difference is allowed, since integer centres drop halves.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QPoint offset = form.frameGeometry().center() - desktop.center();
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("off centre by %1,%2").arg(offset.x()).arg(offset.y())));

    // The settings file is still missing, so a second loading would fail again and add a second
    // box. The count staying at one shows that showing the window again does not reload.
    form.hide();
    QVERIFY(showAndActivate(form));
    QCOMPARE(recorder.boxes.size(), size_t(1));
}

void WindowTest::focusStartsOnTheButton()
{
    Shell shell;
    MainWindow& form = shell.form;
    const WindowControls& c = shell.controls;
    QVERIFY(showAndActivate(form));
    QVERIFY(c.updateButton->hasFocus());

    // The progress bar sits before the button in tab order but never takes
    // the focus, not even from a click.
    const QList<QWidget*> chain = [&] {
        QList<QWidget*> widgets;
        // The focus chain is a ring, so the walk starts after the window and ends on coming back
        // to it. It also holds widgets that refuse the focus, which is why the progress bar can be
        // looked up in it.
        for (QWidget* w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain())
            widgets << w;
        return widgets;
    }();
    QVERIFY(chain.indexOf(c.progressBar) < chain.indexOf(c.updateButton));
    QVERIFY(chain.indexOf(c.updateButton) < chain.indexOf(c.classGrid));
    QTest::mouseClick(c.progressBar, Qt::LeftButton);
    QVERIFY(c.updateButton->hasFocus());

    // Tab goes straight from the button to the grid, so no control that accepts Tab may stand
    // between them. The single entry also shows that opening the window did not count as entering
    // the grid.
    QTest::keyClick(c.updateButton, Qt::Key_Tab);
    QVERIFY(c.classGrid->hasFocus());
    QCOMPARE(shell.enters.count(), 1);
}

// The last two columns are the expected clicks of the update button and of "Simular"; every row
// checks both, so a key that presses the wrong button fails as well. Keys and modifiers travel as
// int and are cast back in the test.
void WindowTest::enterAndSpacePressTheButton_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("simulations");
    const int none = Qt::NoModifier;
    QTest::newRow("Return on the button") << "button" << int(Qt::Key_Return) << none << true << 1 << 0;
    // Qt reports the keypad's Enter as a key of its own, with KeypadModifier set. A handler that
    // accepted only Return, or only presses without modifiers, would miss it, yet Ctrl+Return
    // below must press nothing.
    QTest::newRow("keypad Enter on the button")
        << "button" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 1 << 0;
    QTest::newRow("Space on the button") << "button" << int(Qt::Key_Space) << none << true << 1 << 0;
    QTest::newRow("Return on the window") << "window" << int(Qt::Key_Return) << none << true << 1 << 0;
    QTest::newRow("Return on the grid") << "grid" << int(Qt::Key_Return) << none << true << 1 << 0;
    QTest::newRow("Return, button disabled")
        << "window" << int(Qt::Key_Return) << none << false << 0 << 0;
    QTest::newRow("Ctrl+Return") << "window" << int(Qt::Key_Return) << int(Qt::ControlModifier)
                                 << true << 0 << 0;
    QTest::newRow("Escape does not close") << "window" << int(Qt::Key_Escape) << none << true << 0 << 0;
    // Return on "Simular" presses it, never the update button.
    QTest::newRow("Return on Simular") << "simulate" << int(Qt::Key_Return) << none << true << 0 << 1;
    QTest::newRow("keypad Enter on Simular")
        << "simulate" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << 0 << 1;
    QTest::newRow("Space on Simular") << "simulate" << int(Qt::Key_Space) << none << true << 0 << 1;
}

void WindowTest::enterAndSpacePressTheButton()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, buttonEnabled);
    QFETCH(int, clicks);
    QFETCH(int, simulations);
    Shell shell;
    const WindowControls& c = shell.controls;
    // Gives the grid a current cell that could open an editor, so the row for Return on the grid
    // shows that the key reaches the button even then.
    shell.fillGrid();
    QVERIFY(showAndActivate(shell.form));
    // Done after the window is active, since the starting focus is on this button. For the
    // disabled row the key is sent to the window itself.
    c.updateButton->setEnabled(buttonEnabled);

    QWidget* receiver = &shell.form;
    if (target == "button")
        receiver = c.updateButton;
    if (target == "simulate") {
        c.simulateButton->setFocus(Qt::TabFocusReason);
        receiver = c.simulateButton;
    }
    if (target == "grid") {
        c.classGrid->setFocus(Qt::MouseFocusReason);
        receiver = c.classGrid;
    }
    QTest::keyClick(receiver, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(shell.clicks.count(), clicks);
    QCOMPARE(shell.simulations.count(), simulations);
    // What the Escape row is about: its click counts are zero in any case, so only this line would
    // notice the window closing.
    QVERIFY(shell.form.isVisible());
}

// The counterpart of Return on the grid: once a cell editor is open, the key belongs to the editor
// and must not travel on to the update button.
void WindowTest::returnInAGridEditorStaysInTheGrid()
{
    Shell shell;
    productclasses::ClassGrid* grid = shell.controls.classGrid;
    shell.fillGrid();
    QVERIFY(showAndActivate(shell.form));
    grid->setFocus(Qt::MouseFocusReason);
    grid->edit(grid->currentIndex());
    // The editor is found through the focus. If no editor opened, the cast gives null and the next
    // check ends the test before the keys are sent.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("x"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(shell.clicks.count(), 0);
    QCOMPARE(shell.exits.count(), 0);
}

// Entered and left are meant for the grid with everything inside it, not for the single widget.
// The counts are compared after each move of the focus, so a wrong signal is caught at the step
// that caused it.
void WindowTest::gridEnterAndExitFollowTheGridAsAWhole()
{
    Shell shell;
    productclasses::ClassGrid* grid = shell.controls.classGrid;
    shell.fillGrid();
    QVERIFY(showAndActivate(shell.form));
    QCOMPARE(shell.enters.count(), 0);

    grid->setFocus(Qt::MouseFocusReason);
    QCOMPARE(shell.enters.count(), 1);

    // A cell editor taking the focus is still inside the grid.
    grid->edit(grid->currentIndex());
    QVERIFY(grid->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(shell.exits.count(), 0);

    // Another window taking the keyboard and giving it back is no move
    // between controls of this window.
    QLineEdit other;
    QVERIFY(showAndActivate(other));
    other.setFocus(Qt::ActiveWindowFocusReason);
    QVERIFY(other.hasFocus());
    QVERIFY(showAndActivate(shell.form));
    QCOMPARE(shell.exits.count(), 0);
    QCOMPARE(shell.enters.count(), 1);

    // The first real move to another control of the same window, and so the first exit. The entry
    // count stays at one.
    shell.controls.updateButton->setFocus(Qt::TabFocusReason);
    QCOMPARE(shell.exits.count(), 1);
    QCOMPARE(shell.enters.count(), 1);
}

// With no run in progress a close closes the window, asking nothing.
void WindowTest::closeWhileIdleAsksNothing()
{
    BoxRecorder recorder;
    Shell shell;
    QVERIFY(showAndActivate(shell.form));
    // close() returns whether the close was accepted, so a handler that refused it would fail here
    // even without asking.
    QVERIFY(shell.form.close());
    QVERIFY(!shell.form.isVisible());
    QVERIFY(recorder.boxes.empty());
}

// A run in batches reports a batch's rows in a burst. The first row is
// painted at once, then at most one every 25 ms: painting each would cost
// more than the walk. Texts, bar and gauge always hold the latest row.
void WindowTest::aBurstOfRowsPaintsFewOfThem()
{
    // Showing the window without a pharmacy database says so in a box.
    BoxRecorder recorder;
    OfflineSession offline;
    MainWindow form(&offline.session);
    const WindowControls c(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    update::UpdateRun& run = offline.session.run();
    emit run.started(QStringLiteral("10:32:15"));
    // Lets the paints caused by showing and starting happen now, before the counter is installed,
    // so that they do not count towards the burst.
    QCoreApplication::processEvents();

    struct PaintCounter : QObject {
        int paints = 0;
        // Counts paint events of the label it watches and returns false, so the label still
        // receives them.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    c.barcodeLabel->installEventFilter(&counter);
    const data::PriceListRow listRow;
    constexpr int kRows = 2000;
    QElapsedTimer burst;
    burst.start();
    // The loop does not run the event loop itself, so the paints counted come from what the window
    // does in answer to the signals. The barcode base needs the LL suffix: thirteen digits do not
    // fit in 32 bits. Row 1 gives 7891000000001.
    for (int row = 1; row <= kRows; ++row) {
        emit run.rowReached(row, QString::number(7891000000000LL + row));
        if (row == 1)
            QCOMPARE(counter.paints, 1);
        emit run.productWritten(row, listRow, data::LookupRow{}, pricing::PriceSet{});
        emit run.rowDone(row, update::RowOutcome::Written, listRow);
    }
    // Besides the rows due, the gauge repaints at every percent and the count
    // label as it widens, and a repaint paints whatever else waits in the
    // window: a few dozen paints at most, where every row used to be one.
    const qint64 elapsed = burst.elapsed();
    // Number of percent steps the gauge can pass, plus one for rounding. With a maximum of 18192,
    // as in the gauge's rows below, 2000 * 100 / 18192 is 10, so 11. After 100 ms the limit would
    // be 2 + 4 + 22 = 28 paints, against 2000 with one per row.
    const int percents = kRows * 100 / MainWindow::kProgressMaximum + 1;
    QVERIFY2(counter.paints <= 2 + elapsed / 25 + 2 * percents,
             qPrintable(QString::number(counter.paints) + " paints in " + QString::number(elapsed) + " ms"));
    // Checked without waiting: skipping paints must not skip the updates themselves, so the last
    // row has to be in the controls as soon as the loop ends.
    QCOMPARE(c.barcodeLabel->text(), QString::number(7891000000000LL + kRows));
    QCOMPARE(c.countLabel->text(), QStringLiteral("Total de Registro Atualizados: ") + QString::number(kRows));
    QCOMPARE(c.progressBar->value(), kRows);
    QCOMPARE(c.gauge->progress(), kRows);
    c.barcodeLabel->removeEventFilter(&counter);
}

void WindowTest::runEventsShowOnTheControls()
{
    BoxRecorder recorder;
    // The reporter hears the same signals.
    OfflineSession offline;
    Session& session = offline.session;
    // The report's path as the details show it: with the system's separators.
    const QString folder = QDir::toNativeSeparators(offline.folder());
    // The window is not shown, so no loading fails and no box comes from it. The recorder can
    // therefore be expected to stay empty until the run ends.
    MainWindow form(&session);
    const WindowControls c(form);
    update::UpdateRun& run = session.run();

    emit run.started(QStringLiteral("10:32:15"));
    QVERIFY(!c.updateButton->isEnabled());
    QVERIFY(!c.classGrid->isEnabled());
    QCOMPARE(c.startTimeLabel->text(), QStringLiteral("10:32:15"));
    // The bar's maximum is a constant and not the list's length, which is why a long list has to
    // be held at the end further down.
    QCOMPARE(c.progressBar->maximum(), MainWindow::kProgressMaximum);
    QCOMPARE(c.progressBar->value(), 0);
    QCOMPARE(c.gauge->maxValue(), MainWindow::kProgressMaximum);
    QCOMPARE(c.gauge->progress(), 0);

    emit run.rowReached(1, QStringLiteral("7891000000011"));
    QCOMPARE(c.barcodeLabel->text(), QStringLiteral("7891000000011"));
    const data::PriceListRow listRow;
    // The count label is expected to change with this signal, before rowDone, while the bar and
    // gauge are checked after rowDone.
    emit run.productWritten(1, listRow, data::LookupRow{}, pricing::PriceSet{});
    QCOMPARE(c.countLabel->text(), QStringLiteral("Total de Registro Atualizados: 1"));
    QCOMPARE(c.countLabel->size(), c.countLabel->sizeHint());
    emit run.rowDone(1, update::RowOutcome::Written, listRow);
    QCOMPARE(c.progressBar->value(), 1);
    QCOMPARE(c.gauge->progress(), 1);
    // A list longer than the bar's maximum leaves bar and gauge full.
    emit run.rowDone(MainWindow::kProgressMaximum + 5, update::RowOutcome::NotFound, listRow);
    QCOMPARE(c.progressBar->value(), MainWindow::kProgressMaximum);
    QCOMPARE(c.gauge->percentDone(), 100);

    emit run.walkEnded(QStringLiteral("10:40:02"));
    QCOMPARE(c.endTimeLabel->text(), QStringLiteral("10:40:02"));
    QCOMPARE(c.barcodeLabel->text(), QStringLiteral("Fim, terminou..."));
    QCOMPARE(c.updateButton->text(), QStringLiteral("*** Atualização Terminou ***10:40:02"));
    // This label starts with the same text as the end time label but must not take the time.
    QCOMPARE(c.spareTimeLabel->text(), QStringLiteral("HoraFim"));
    QVERIFY(recorder.boxes.empty());

    emit run.finished(1);
    // The details are read after each ending event, because the next event changes them. The
    // summary is built from the rows raised above: one written, and one not found from the row
    // beyond the maximum.
    const QString afterFinish = session.reporter().details();
    emit run.failed(QStringLiteral("lost link"), update::FailurePoint::AfterWalk);
    const QString afterFailure = session.reporter().details();
    emit run.refused(QStringLiteral("A atualização ja foi efetuada no dia 15/01/2024 10:32:15"));
    emit run.stopped();
    // Four signals but three boxes: stopped() is expected to show none. The boxes follow the order
    // of the signals: finished, failed, refused.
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
    // A failure's details are the error's text, a blank line and then the reporter's summary.
    QCOMPARE(recorder.boxes[1].details, QStringLiteral("lost link\n\n") + afterFailure);
    QCOMPARE(recorder.boxes[2].text, QStringLiteral("A atualização ja foi efetuada no dia 15/01/2024 10:32:15"));
}

void WindowTest::errorsReachTheDefaultHandler_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("text");
    // The class list of a session without its pharmacy database stays closed.
    QTest::newRow("entering the grid") << "grid" << "classList: Cannot perform this operation on a closed dataset.";
    // The object throws two nested errors; the expected text is the inner one, with a full stop
    // added that the thrown message lacks.
    QTest::newRow("unguarded event handler, nested") << "event" << "falha no evento.";
}

// An error in a handler of the window, or in any event handler, reaches the
// default handler with its innermost message (a failed loading at show:
// firstShowLoadsOnceAndCentres).
void WindowTest::errorsReachTheDefaultHandler()
{
    QFETCH(QString, where);
    QFETCH(QString, text);
    BoxRecorder recorder;
    OfflineSession offline;
    MainWindow form(&offline.session);
    const WindowControls c(form);
    QVERIFY(showAndActivate(form));
    // Without this the box from the failed loading would be counted with the error under test, and
    // the size check below would see two.
    recorder.boxes.clear();   // the loading's own
    QWidget* focused = c.updateButton;
    if (where == "grid") {
        // Tab moves the focus into the grid, and entering it works on the class list that could
        // not be opened. The focus is expected to stay in the grid in spite of the error.
        QTest::keyClick(c.updateButton, Qt::Key_Tab);
        focused = c.classGrid;
    }
    if (where == "event") {
        FailingObject failing;
        // An event on the stack is fine for sendEvent, which delivers it before returning;
        // postEvent would take ownership and delete it. The error must be caught on the way, or it
        // would come out of sendEvent and end the test.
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
    QVERIFY(focused->hasFocus());
}

// While the first box is open its callback reports a second error. That call must return without a
// box, and the second box must come after the first has closed but before the outer
// handleException returns, since no event loop runs here.
void WindowTest::anErrorDuringABoxWaitsForIt()
{
    BoxRecorder recorder;
    int depth = 0;
    int deepest = 0;
    recorder.onBox = [&](const BoxRequest& request) {
        // The depth is the number of callbacks running at once. Nested boxes would be recorded in
        // the same order as waiting ones, so the order alone proves nothing; a nested one would
        // raise the depth to 2.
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
    // Keeps a true value once seen, because the widget may paint, and so report, more than once.
    recorder.onBox = [&](const BoxRequest&) { boxDuringPaint = boxDuringPaint || widget.painting; };
    widget.resize(50, 50);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The box is due some time after the paint has finished, so it is awaited through the event
    // loop. The number of boxes is left open, as it depends on how often the widget paints.
    QTRY_VERIFY(!recorder.boxes.empty());
    QVERIFY(!boxDuringPaint);
    QCOMPARE(recorder.boxes.front().text, QStringLiteral("pintura."));
}

void WindowTest::messageBoxesGoToTheHook()
{
    BoxRecorder recorder;
    MessageBoxes::showWarning(QStringLiteral("Produtos Atualizados com sucesso!"));
    MessageBoxes::showWarning(QStringLiteral("Já baixou."), QStringLiteral("CNPJ 123"));
    // The recorder's answer stands for the button pressed: confirm() is true for Ok and false for
    // Cancel.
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

// The percentage expected is (progress - minimum) * 100 / (maximum - minimum), with the fraction
// dropped and the progress first held within the range. For 18191 of 18192 that is 99.99, so 99:
// 100 appears only at the very end.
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
    // The range has no width, so the percentage is 0 by rule; the formula would divide by zero.
    QTest::newRow("empty range") << 5 << 5 << 7 << 5 << 0;
    // The width of this range, 4000000000, is more than a 32-bit int holds, so the differences and
    // the multiplication by 100 need a wider type.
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

// From the default range of 0 to 100, progress 80 falls to 50 with the new maximum. A minimum of
// 70 then lies above that maximum, so it pulls the maximum up to 70 and the progress with it: the
// range does not turn inside out.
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
    // Showing the gauge has painted it already; counting starts once those paints are through.
    gauge.paints = 0;

    gauge.setMaxValue(18192); // still 0 %
    QCOMPARE(gauge.paints, 0);
    // Up to position 181 the percentage is 181 * 100 / 18192 = 0.99, cut to 0, so nothing is
    // repainted. At 182 it is 1.0004, the first full percent.
    for (int position = 1; position < 182; ++position)
        gauge.setProgress(position);
    QCOMPARE(gauge.paints, 0);
    gauge.setProgress(182); // 1 %, painted at once, not at the next event-loop pass
    QCOMPARE(gauge.paints, 1);
    // Crosses one boundary only, at the last step: 363 gives 1.99 and 364 gives 2.0009. One more
    // paint is expected for 182 calls.
    for (int position = 183; position <= 364; ++position)
        gauge.setProgress(position);
    QCOMPARE(gauge.paints, 2);
    gauge.setProgress(99999); // held at the maximum: 100 %
    QCOMPARE(gauge.paints, 3);
    // The call before was held at this same value, so neither the progress nor the percentage
    // changes.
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
    // Takes coordinates in the widget's own pixels and scales them to the image's, which differ on
    // a screen with a higher pixel ratio.
    const auto at = [&](int x, int y) { return QColor(image.pixel(int(x * dpr), int(y * dpr))); };

    QCOMPARE(at(0, 18), QColor(Qt::black)); // border
    QCOMPARE(at(199, 18), QColor(Qt::black));
    // Row 5 lies above the text, so these points show the plain fill and background. At 50 % of a
    // width of 200 the edge between them is near x = 100.
    QCOMPARE(at(10, 5), QColor(Qt::black)); // fill
    QCOMPARE(at(190, 5), QColor(Qt::white)); // background

    // "50%" straddles the edge of the fill: white text on the black part,
    // black text on the white part.
    int lightOnFill = 0;
    int darkOnBackground = 0;
    // The columns stop at 98 and start again at 102, leaving out the edge itself, where a pixel
    // could belong to either side. The fill is black, so a light pixel on the left can only be
    // text; on the right the same goes for a dark one.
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
                // Fully transparent pixels are skipped, as their colour is not seen. The fixed
                // ratio of 1.0 above keeps the image at 16 by 16 on any screen.
                count += c.alpha() > 0 && predicate(c);
            }
        return count;
    };
    // The margin of 40 keeps greys and near greys from counting as green. The test for grey below
    // allows the channels to differ by up to 8, for rounding.
    const auto green = [](const QColor& c) { return c.green() > c.red() + 40; };
    const auto notGrey = [](const QColor& c) {
        return qAbs(c.red() - c.green()) > 8 || qAbs(c.green() - c.blue()) > 8;
    };
    QVERIFY(colourCount(QIcon::Normal, green) > 10);
    QCOMPARE(colourCount(QIcon::Disabled, notGrey), 0);
    // A glyph that was not drawn at all would also have no coloured pixels and pass the line
    // before, so this makes sure the disabled one is there.
    QVERIFY(colourCount(QIcon::Disabled, [](const QColor&) { return true; }) > 10);
}

void WindowTest::styleAndIconComeFromResources()
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    QVERIFY(app);
    // The sheet is kept to show afterwards that a failed call leaves the style already in force
    // untouched.
    QVERIFY(app->applyStyle());
    const QString sheet = app->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("QPushButton")));

    QVERIFY(!app->applyStyle(QStringLiteral(":/style/missing.qss")));
    QCOMPARE(app->styleSheet(), sheet);

    const QIcon icon = Application::programIcon();
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        const QPixmap image(QStringLiteral(":/icons/precos-%1.png").arg(side));
        QCOMPARE(image.size(), QSize(side, side));
        // A missing image has size 0 by 0 and fails the line before. QIcon does not scale an image
        // up, so an exact match here shows that the icon itself holds this size.
        QCOMPARE(icon.pixmap(QSize(side, side), 1.0).size(), QSize(side, side));
    }
}

int main(int argc, char** argv)
{
    // Must come before any widget, and has to be this class and not a plain QApplication: the
    // style test casts the instance to it.
    Application app(argc, argv);
    // The program runs under its own style; the window is tested that way.
    app.applyStyle();
    WindowTest test;
    // The result is non-zero if a test failed, which makes it fit to be the program's exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_window.moc"
