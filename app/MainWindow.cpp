// MainWindow: layout of the main window, the binding of its events and
// what it shows of the update run.
#include "app/MainWindow.h"

#include "app/PharmacyLink.h"

#include "app/Application.h"
#include "app/Gauge.h"
#include "app/MessageBoxes.h"
#include "app/OkButton.h"
#include "app/Placement.h"
#include "app/Session.h"
#include "productclasses/ClassGrid.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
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

const QString kCountText = QStringLiteral("Total de Registro Atualizados: ");
const QString kEndText = QStringLiteral("Fim, terminou...");
const QString kEndCaption = QStringLiteral("*** Atualização Terminou ***");
const QString kSuccess = QStringLiteral("Produtos Atualizados com sucesso!");
const QString kFailure = QStringLiteral("Perda total de conexão, tente novamente!");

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
    resize(524, 506);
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
    updateButton_->setGeometry(8, 416, 512, 41);
    updateButton_->setFont(formFont(13, true));
    updateButton_->setDefault(true);

    classGrid_ = new productclasses::ClassGrid(this);
    classGrid_->setObjectName(QStringLiteral("classGrid"));
    classGrid_->setGeometry(8, 8, 512, 316);
    classGrid_->setErrorReporter(&Application::handleException);
    classGrid_->setConfirmer([](const QString& question) { return MessageBoxes::confirm(question); });

    setTabOrder(progressBar_, updateButton_);
    setTabOrder(updateButton_, classGrid_);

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
}

void MainWindow::bindEvents()
{
    connect(updateButton_, &QPushButton::clicked, this,
            [this] { Application::guarded([this] { startUpdate(); }); });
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
    update::UpdateRun* run = &session_->run();
    connect(run, &update::UpdateRun::refused, this,
            [](const QString& warning) { MessageBoxes::showWarning(warning); });
    connect(run, &update::UpdateRun::started, this, &MainWindow::runStarted);
    // The labels and the bar always take the latest row; whether a row is
    // painted at once is decided when it is reached (see paintDue).
    connect(run, &update::UpdateRun::rowReached, this, [this](int, const QString& barcode) {
        paintRow_ = paintDue();
        setLabelText(barcodeLabel_, barcode);
        if (paintRow_)
            barcodeLabel_->repaint();
    });
    connect(run, &update::UpdateRun::productWritten, this, [this](int written) {
        setLabelText(countLabel_, kCountText + QString::number(written));
        if (paintRow_)
            countLabel_->repaint();
    });
    connect(run, &update::UpdateRun::rowDone, this, &MainWindow::rowDone);
    connect(run, &update::UpdateRun::walkEnded, this, &MainWindow::walkEnded);
    // The closing box comes from the reporter, once the report and the log
    // are written: its details are the summary and where the report is.
    const report::RunReporter* reporter = &session_->reporter();
    connect(reporter, &report::RunReporter::finishedReported, this,
            [](const QString& details) { MessageBoxes::showWarning(kSuccess, details); });
    connect(reporter, &report::RunReporter::failedReported, this,
            [](const QString& cause, const QString& details) {
                MessageBoxes::showWarning(kFailure, cause.isEmpty() ? details : cause + QStringLiteral("\n\n") + details);
            });
}

void MainWindow::runStarted(const QString& startTime)
{
    // The controls stay disabled for the life of the process: a second run
    // needs a new start of the tool.
    setControlEnabled(updateButton_, false);
    setControlEnabled(classGrid_, false);
    setLabelText(startTimeLabel_, startTime);
    startTimeLabel_->repaint();
    progressBar_->setRange(0, kProgressMaximum);
    progressBar_->setValue(0);
    gauge_->setMaxValue(progressBar_->maximum());
}

void MainWindow::rowDone(int row)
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

void MainWindow::walkEnded(const QString& endTime)
{
    setLabelText(endTimeLabel_, endTime);
    setLabelText(barcodeLabel_, kEndText);
    updateButton_->setText(kEndCaption + endTime);
}

void MainWindow::setProgressPosition(int value)
{
    progressBar_->setValue(std::clamp(value, progressBar_->minimum(), progressBar_->maximum()));
}

void MainWindow::loadAtShow()
{
    if (session_)
        session_->loadAtShow(*this);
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
    PharmacyLink::restoreIfLost(*session_);
    session_->run().start();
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

void MainWindow::editionLoaded(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void MainWindow::rateLoaded(const std::string& offer)
{
    updateButton_->setText(QString::fromStdString(offer));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // An error here is reported and the window opens all the same.
    Application::guarded([this] { loadAtShow(); });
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
    // asked first; a "Não" lets the run go on.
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
    label->setText(text);
    label->adjustSize();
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
