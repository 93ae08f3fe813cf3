// MainWindow: layout of the main window, the binding of its events and
// what it shows of the update run.
#include "window/MainWindow.h"

#include "session/LateReports.h"
#include "session/PharmacyLink.h"

#include "window/Application.h"
#include "window/EnterButton.h"
#include "session/ErrorText.h"
#include "window/FittedText.h"
#include "window/Gauge.h"
#include "window/MessageBoxes.h"
#include "window/OkButton.h"
#include "window/UndoButton.h"
#include "window/Placement.h"
#include "session/Session.h"
#include "session/WindowTexts.h"
#include "window/Simulation.h"
#include "window/StatusLine.h"
#include "data/Connections.h"
#include "productclasses/ClassGrid.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
#include "report/RunSummary.h"
#include "report/RunStatus.h"
#include "update/DownloadLog.h"
#include "update/UpdateRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

namespace {

// The form was laid out for the Windows fonts named first; the others have
// close enough metrics where those are missing.
QFont formFont(int pixelSize, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QFont roundedFont(int pixelSize)
{
    QFont font = formFont(pixelSize);
    font.setFamilies({QStringLiteral("Arial Rounded MT Bold"), QStringLiteral("Arial Rounded MT"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    return font;
}

// The label that counts the run's productsWritten, in the system's own words.
const QString kCountText = QStringLiteral("Total de Registro Atualizados: ");
const QString kEndText = QStringLiteral("Fim, terminou...");
const QString kEndCaption = QStringLiteral("*** Atualização Terminou ***");
const QString kSuccess = QStringLiteral("Produtos Atualizados com sucesso!");
const QString kFailure = QStringLiteral("Perda total de conexão, tente novamente!");
const QString kSimulate = QStringLiteral("Simular");

bool isEnterKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

const QString MainWindow::kStopQuestion = QStringLiteral(
    "A atualização dos preços ainda não terminou. Deseja interrompê-la?\n\n"
    "Os preços já atualizados ficam gravados; a próxima atualização completa o restante.");

MainWindow::MainWindow(Session* session, QWidget* parent)
    : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Preços PALVOR"));
    setFont(formFont(11));
    resize(524, kHeight);
    createControls();
    bindEvents();
    if (session_) {
        classGrid_->setClassList(&session_->classList());
        showRun();
    }
}

MainWindow::~MainWindow()
{
    // ~QWidget still moves the focus away, and the grid still says so,
    // after this part is gone.
    disconnect(classGrid_, nullptr, this, nullptr);
    // The grid's model reads the class list until the grid is gone.
    classGrid_->setClassList(nullptr);
}

void MainWindow::createControls()
{
    // Created in tab order, so that the focus chain starts with them.
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setGeometry(8, 394, 512, 17);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFocusPolicy(Qt::NoFocus);

    updateButton_ = new OkButton(QStringLiteral("ATUALIZAR PALVOR  - 17% ICMS"), this);
    updateButton_->setObjectName(QStringLiteral("updateButton"));
    // "Simular" and "Desfazer última atualização" share the update button's row.
    updateButton_->setGeometry(8, 416, 300, 41);
    updateButton_->setFont(formFont(13, true));
    updateButton_->setDefault(true);
    setFittedCaption(updateButton_, updateButton_->text());

    simulateButton_ = new EnterButton(kSimulate, this);
    simulateButton_->setAccessibleName(kSimulate);
    simulateButton_->setObjectName(QStringLiteral("simulateButton"));
    simulateButton_->setGeometry(312, 416, 90, 41);
    simulateButton_->setFont(formFont(13, true));
    setFittedCaption(simulateButton_, kSimulate);
    simulateButton_->setToolTip(QStringLiteral("Mostra o que a atualização faria, sem gravar nada"));

    undoButton_ = new UndoButton(session_, this);
    undoButton_->setGeometry(406, 416, 114, 41);
    setFittedCaption(undoButton_, undoButton_->text());

    classGrid_ = new productclasses::ClassGrid(this);
    classGrid_->setObjectName(QStringLiteral("classGrid"));
    classGrid_->setGeometry(8, 8, 512, 316);
    classGrid_->setErrorReporter(&Application::handleException);
    classGrid_->setConfirmer([](const QString& question) { return MessageBoxes::confirm(question); });

    // "Simular" comes last, so that the update button still hands the focus
    // to the grid.
    setTabOrder(progressBar_, updateButton_);
    setTabOrder(updateButton_, undoButton_);
    setTabOrder(undoButton_, classGrid_);
    setTabOrder(classGrid_, simulateButton_);
    undoButton_->holdWhileRunning({updateButton_, simulateButton_, classGrid_});
    connect(undoButton_, &UndoButton::ended, this, [this] { showBranchAndLastRun(); });

    gauge_ = new Gauge(this);
    gauge_->setObjectName(QStringLiteral("gauge"));
    gauge_->setGeometry(8, 352, 512, 36);

    const auto makeLabel = [this](const char* name, const QFont& font, int left, int top,
                                  const QString& text) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->move(left, top);
        setLabelText(label, text);
        return label;
    };
    startTimeLabel_ = makeLabel("startTimeLabel", formFont(13), 8, 330, QStringLiteral("HoraInicio"));
    endTimeLabel_ = makeLabel("endTimeLabel", formFont(13), 240, 330, QStringLiteral("HoraFim"));
    spareTimeLabel_ = makeLabel("spareTimeLabel", formFont(13), 459, 330, QStringLiteral("HoraFim"));
    barcodeLabel_ = makeLabel("barcodeLabel", roundedFont(21), 16, 463, QStringLiteral("..."));
    countLabel_ = makeLabel("countLabel", formFont(13, true), 208, 470, kCountText);
    gateLabel_ = makeLabel("gateLabel", formFont(11), 8, 489, QString());

    // The active branch and how the last update ended, below everything
    // else and across the whole width; a long outcome wraps, never clipped.
    lastRunLabel_ = new QLabel(this);
    lastRunLabel_->setObjectName(QStringLiteral("lastRunLabel"));
    lastRunLabel_->setFont(formFont(11));
    lastRunLabel_->setWordWrap(true);
    lastRunLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lastRunLabel_->setGeometry(8, 508, 512, kHeight - 508 - 4);
}

void MainWindow::showBranchAndLastRun()
{
    if (!session_)
        return;
    const QString text =
        statusLineText(session_->context(), report::RunStatus::lastRunIn(session_->reporter().logPath()));
    lastRunLabel_->setText(text);
    lastRunLabel_->setAccessibleName(text);
}

void MainWindow::bindEvents()
{
    connect(updateButton_, &QPushButton::clicked, this,
            [this] { Application::guarded([this] { startUpdate(); }); });
    connect(simulateButton_, &QPushButton::clicked, this,
            [this] { Application::guarded([this] { startSimulation(); }); });
    // The grid alone decides whether the focus is in it, and has settled
    // its own part before it says the focus left.
    connect(classGrid_, &productclasses::ClassGrid::entered, this,
            [this] { Application::guarded([this] { enterGrid(); }); });
    connect(classGrid_, &productclasses::ClassGrid::left, this,
            [this] { Application::guarded([this] { leaveGrid(); }); });
}

// What the user sees of each step of the update run.
void MainWindow::showRun()
{
    followRun(session_->run());
    // A dry run's answer from the gate is old news once the update starts.
    connect(&session_->run(), &update::UpdateRun::started, this, [this] { setLabelText(gateLabel_, QString()); });
    // The closing box comes from the reporter, once the report and the log
    // are written: its details are the summary and where the report is.
    const report::RunReporter* reporter = &session_->reporter();
    connect(reporter, &report::RunReporter::finishedReported, this, [this](const QString& details) {
        showBranchAndLastRun();
        MessageBoxes::showWarning(kSuccess, details);
    });
    connect(reporter, &report::RunReporter::failedReported, this,
            [this](const QString& cause, const QString& details) {
                showBranchAndLastRun();
                MessageBoxes::showWarning(kFailure, cause.isEmpty() ? details : cause + QStringLiteral("\n\n") + details);
            });
    // The reporter follows the run first: the log has the line by now.
    connect(&session_->run(), &update::UpdateRun::stopped, this, &MainWindow::showBranchAndLastRun);
}

void MainWindow::followRun(update::UpdateRun& runToFollow)
{
    update::UpdateRun* run = &runToFollow;
    connect(run, &update::UpdateRun::refused, this, [this, run](const QString& warning) {
        showBranchAndLastRun();
        // The warning keeps its words; the download that refused the run,
        // whatever its edition or day, is in its details.
        const QString recorded = run->recordedDownload();
        if (recorded.isEmpty())
            MessageBoxes::showWarning(warning);
        else
            MessageBoxes::showWarning(warning, recorded + QStringLiteral(". ") +
                                                   update::DownloadLog::whatToDo(session_->context().branchCnpj));
    });
    connect(run, &update::UpdateRun::started, this, &MainWindow::showRunStarted);
    // The labels and the bar always take the latest row; whether a row is
    // painted at once is decided when it is reached (see paintDue).
    connect(run, &update::UpdateRun::rowReached, this, [this](int, const QString& barcode) {
        paintRow_ = paintDue();
        setLabelText(barcodeLabel_, barcode);
        if (paintRow_)
            barcodeLabel_->repaint();
    });
    connect(run, &update::UpdateRun::productWritten, this, [this](int productsWritten) {
        setLabelText(countLabel_, kCountText + QString::number(productsWritten));
        if (paintRow_)
            countLabel_->repaint();
    });
    connect(run, &update::UpdateRun::rowDone, this, &MainWindow::showRowDone);
    connect(run, &update::UpdateRun::walkEnded, this,
            [this, dryRun = run->dryRun()](const QString& endTime) { showWalkEnded(endTime, dryRun); });
    // Once the run has returned, its journal may be taken back.
    connect(run, &update::UpdateRun::stopped, undoButton_, &UndoButton::refresh, Qt::QueuedConnection);
    connect(run, &update::UpdateRun::finished, undoButton_, &UndoButton::refresh, Qt::QueuedConnection);
    connect(run, &update::UpdateRun::failed, undoButton_, &UndoButton::refresh, Qt::QueuedConnection);
}

void MainWindow::showRunStarted(const QString& startTime)
{
    // The controls stay disabled for the life of the process: a second run
    // needs a new start of the tool.
    setControlEnabled(updateButton_, false);
    setControlEnabled(simulateButton_, false);
    setControlEnabled(classGrid_, false);
    setControlEnabled(undoButton_, false);
    setLabelText(startTimeLabel_, startTime);
    startTimeLabel_->repaint();
    progressBar_->setRange(0, kProgressMaximum);
    progressBar_->setValue(0);
    gauge_->setMaxValue(progressBar_->maximum());
}

void MainWindow::showRowDone(int row)
{
    // The window repaints and takes input between two rows of a run; a
    // close asked for here waits for the run (see closeEvent).
    if (paintRow_)
        QCoreApplication::processEvents();
    setProgressPosition(row);
    if (paintRow_)
        progressBar_->repaint();
    gauge_->setProgress(progressBar_->value());
}

bool MainWindow::paintDue()
{
    // A run in batches reports a batch's rows all at once, hundreds in a few
    // milliseconds; painting each of them (a fraction of a millisecond a row)
    // would take longer than the walk itself, and nobody can read them. The
    // first row is painted, then at most one row every kPaintIntervalMs; the
    // others are painted with the next.
    if (paintClock_.isValid() && paintClock_.elapsed() < kPaintIntervalMs)
        return false;
    paintClock_.restart();
    return true;
}

void MainWindow::showWalkEnded(const QString& endTime, bool dryRun)
{
    setLabelText(endTimeLabel_, endTime);
    setLabelText(barcodeLabel_, kEndText);
    // A dry run updated nothing: the button still offers the update.
    if (!dryRun) {
        setFittedCaption(updateButton_, kEndCaption + endTime);
    }
}

void MainWindow::setProgressPosition(int value)
{
    progressBar_->setValue(std::clamp(value, progressBar_->minimum(), progressBar_->maximum()));
}

void MainWindow::loadAtShow()
{
    if (!session_)
        return;
    session_->loadAtShow(*this);
    showLateReports();
    undoButton_->refresh();
}

void MainWindow::showLateReports()
{
    const auto late =
        LateReports::complete(session_->connections(), session_->context(), session_->reporter().folder());
    if (!late.empty())
        MessageBoxes::showWarning(LateReports::text(late));
}

void MainWindow::startUpdate()
{
    if (!session_)
        return;
    // A close asked for during the run follows it, also when the run ends
    // by an error before its walk (a server given up on a signal, say).
    struct CloseAfterRun {
        MainWindow* window;
        ~CloseAfterRun()
        {
            if (window->closeAfterRun_)
                QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        }
    } closeAfterRun{this};
    try {
        PharmacyLink::restoreIfLost(*session_);
        showLateReports();
        session_->run().start();
    } catch (...) {
        // The box comes from the default error handler; the log keeps the line.
        session_->reporter().failedBeforeWalk(
            ErrorText::withClosingPeriod(ErrorText::innermostMessage(std::current_exception())));
        showBranchAndLastRun();
        throw;
    }
}

void MainWindow::startSimulation()
{
    if (!session_ || simulation_ || session_->run().active())
        return;
    simulation_ = std::make_unique<Simulation>(session_->connections().settings(), session_->reporter().folder());
    previewContent_.reset();
    // However the dry run ends, the window gets its controls back.
    struct Ended {
        MainWindow* window;
        ~Ended() { window->simulationEnded(); }
    } ended{this};
    simulation_->prepare();
    update::UpdateRun& run = simulation_->run();
    const report::RunReporter& reporter = simulation_->reporter();
    followRun(run);
    // Said at once, before the walk: whether an update now would pass the gate.
    connect(&run, &update::UpdateRun::started, this, [this, &run] {
        setLabelText(gateLabel_, report::RunReporter::gateText(run.gateWarning()));
        gateLabel_->repaint();
    });
    connect(&reporter, &report::RunReporter::finishedReported, this, [this, &run, &reporter](const QString& details) {
        previewContent_ = std::make_unique<PreviewWindow::Content>(PreviewWindow::Content{
            preview::PreviewRows::fromJournal(reporter.journal()),
            report::summaryText(reporter.journal().counts(), report::Mood::Simulated),
            report::RunReporter::gateText(run.gateWarning()), reporter.reportPath(),
            details.mid(details.lastIndexOf(QStringLiteral("\n\n")) + 2)});
    });
    connect(&reporter, &report::RunReporter::failedReported, this,
            [](const QString& cause, const QString& details) {
                MessageBoxes::showWarning(kFailure, cause.isEmpty() ? details : cause + QStringLiteral("\n\n") + details);
            });
    run.start();
}

void MainWindow::simulationEnded()
{
    // The dry run's connections close here; nothing was written, so the
    // update and a new dry run stay open to the user.
    simulation_.reset();
    setControlEnabled(updateButton_, true);
    setControlEnabled(simulateButton_, true);
    setControlEnabled(classGrid_, true);
    if (closeAfterRun_) {
        previewContent_.reset();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (previewContent_)
        showPreview();
}

void MainWindow::showPreview()
{
    auto* preview = new PreviewWindow(std::move(*previewContent_), this);
    previewContent_.reset();
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowModality(Qt::WindowModal);
    // "Atualizar agora" is the update button pressed, once the preview has closed.
    connect(preview, &PreviewWindow::updateRequested, this,
            [this] { QMetaObject::invokeMethod(updateButton_, &QPushButton::click, Qt::QueuedConnection); });
    preview->show();
}

void MainWindow::enterGrid()
{
    if (!session_)
        return;
    PharmacyLink::restoreIfLost(*session_);
    productclasses::classGridEnter(session_->classList());
}

void MainWindow::leaveGrid()
{
    if (session_)
        productclasses::classGridExit(session_->classList());
}

void MainWindow::openClassList()
{
    session_->classList().open();
}

void MainWindow::editionLoaded(const std::string& edition, const QDate& validFrom)
{
    setWindowTitle(editionTitle(edition, validFrom));
}

void MainWindow::rateLoaded(std::string_view rateLabel)
{
    setFittedCaption(updateButton_, updateButtonCaption(rateLabel));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // An error here is reported and the window opens all the same.
    Application::guarded([this] { loadAtShow(); });
    showBranchAndLastRun();
    placeOnDesktop();
    focusFirstControl();
    // A box shown while loading held the activation; the window takes it
    // back once it is on screen.
    QMetaObject::invokeMethod(this, &QWidget::activateWindow, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // During a run the close waits for it: the walk stops after the batch of
    // rows it is on (a price is never left without its supplier mark), the run
    // brings margins and discounts in line with what was written, and the
    // window closes once the run has returned. During the walk the user is
    // asked first; a "Não" lets the run go on. A dry run, which writes
    // nothing, stops without a question.
    if (simulation_) {
        event->ignore();
        simulation_->run().requestStop();
        closeAfterRun_ = true;
        return;
    }
    if (session_ && session_->run().active()) {
        event->ignore();
        const bool walking = session_->run().state() == update::UpdateRun::State::Running;
        if (walking && !closeAfterRun_ && !closingWithoutAsking_ && !askToStopRun())
            return;
        session_->run().requestStop();
        closeAfterRun_ = true;
        return;
    }
    event->accept();
}

bool MainWindow::askToStopRun()
{
    // A second close while the question is open adds no second question.
    if (askingToStop_)
        return false;
    askingToStop_ = true;
    bool stop = false;
    Application::guarded([&] { stop = MessageBoxes::ask(kStopQuestion); });
    askingToStop_ = false;
    return stop;
}

void MainWindow::closeWithoutAsking()
{
    closingWithoutAsking_ = true;
    // The stop question may be open: the close that asked it waits in it,
    // and a close asked for meanwhile would be dropped as a second one. So
    // the run is told to stop here, and the window closes once it returns.
    if (simulation_) {
        simulation_->run().requestStop();
        closeAfterRun_ = true;
        return;
    }
    if (session_ && session_->run().active()) {
        session_->run().requestStop();
        closeAfterRun_ = true;
        return;
    }
    close();
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Cell editors and the grid keep the keys they use: the view accepts
    // Return while an editor is open, so it never reaches here then.
    if (isEnterKey(event) && updateButton_->isEnabled() && updateButton_->isVisible()) {
        event->accept();
        updateButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::placeOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(Placement::centredOnDesktop(screen->virtualGeometry(), frameGeometry().size()));
}

void MainWindow::focusFirstControl()
{
    for (QWidget* widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
            && widget->isVisibleTo(this)) {
            widget->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

void MainWindow::setLabelText(QLabel* label, const QString& text)
{
    // Whole within the window, whatever the fonts.
    setFittedLabel(label, text, width());
}

void MainWindow::setControlEnabled(QWidget* control, bool enabled)
{
    // Qt hands the focus of a control being disabled to the next one in
    // the tab order; the button would hand it to the grid and put a class
    // into edit state. The focus is dropped instead.
    if (!enabled && (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget())))
        control->clearFocus();
    control->setEnabled(enabled);
}
