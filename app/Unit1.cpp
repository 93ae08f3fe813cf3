// Unit1: layout of the main window and the binding of its events.
#include "app/Unit1.h"

#include "app/Application.h"
#include "app/BitBtn.h"
#include "app/Gauge.h"
#include "app/MessageBoxes.h"
#include "app/Placement.h"
#include "classes/ClassGrid.h"
#include "classes/ClassList.h"
#include "db/AppSettings.h"
#include "db/Connection.h"
#include "db/Databases.h"
#include "update/RegionalFormat.h"
#include "update/UpdateRun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTableView>

#include <algorithm>

TForm1* Form1 = nullptr;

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

bool isEnterKey(const QKeyEvent* event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Preços PALVOR"));
    setFont(formFont(11));
    resize(524, 506);
    createControls();
    bindEvents();
    openPriceServerConnections();
}

TForm1::~TForm1()
{
    // ~QWidget still moves the focus away, after this part is gone.
    disconnect(focusChangedConnection_);
    // The grid's model reads the class list until the grid is gone.
    if (DBGridEh1)
        DBGridEh1->setClassList(nullptr);
    run_.reset();
    QryClasse.reset();
    databases_.reset();
    if (Form1 == this)
        Form1 = nullptr;
}

classes::ClassGrid* TForm1::createGrid()
{
    auto* grid = new classes::ClassGrid(this);
    grid->setErrorReporter(&Application::handleException);
    grid->setConfirmer([](const QString& question) { return MessageBoxes::confirm(question); });
    return grid;
}

void TForm1::createControls()
{
    // Created in tab order, so that the focus chain starts with them.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 394, 512, 17);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);

    BitBtn1 = new BitBtn(QStringLiteral("ATUALIZAR PALVOR  - 17% ICMS"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 416, 512, 41);
    BitBtn1->setFont(formFont(13, true));
    BitBtn1->setDefault(true);

    DBGridEh1 = createGrid();
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setGeometry(8, 8, 512, 316);

    setTabOrder(ProgressBar1, BitBtn1);
    setTabOrder(BitBtn1, DBGridEh1);

    Gauge1 = new Gauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(8, 352, 512, 36);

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
    Label2 = makeLabel("Label2", formFont(13), 8, 330, QStringLiteral("HoraInicio"));
    Label3 = makeLabel("Label3", formFont(13), 240, 330, QStringLiteral("HoraFim"));
    Label4 = makeLabel("Label4", formFont(13), 459, 330, QStringLiteral("HoraFim"));
    Label5 = makeLabel("Label5", roundedFont(21), 16, 463, QStringLiteral("..."));
    Label1 = makeLabel("Label1", formFont(13, true), 208, 470,
                       QStringLiteral("Total de Registro Atualizados: "));
}

void TForm1::bindEvents()
{
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { Application::guarded([this] { BitBtn1Click(); }); });
    focusChangedConnection_ =
        connect(qApp, &QApplication::focusChanged, this, &TForm1::onFocusChanged);
}

void TForm1::openPriceServerConnections()
{
    // Without its settings or the price server the window cannot work: the
    // failure ends start-up.
    databases_ = std::make_unique<db::Databases>(db::AppSettings::load());
    db::Connection::setBusyHook([](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    databases_->openPriceServer();
    QryClasse = std::make_unique<classes::ClassList>(databases_->IBTransaction1);
    DBGridEh1->setClassList(QryClasse.get());
    run_ = std::make_unique<update::UpdateRun>(*databases_, context_, *this);
}

void TForm1::FormShow()
{
    update::loadAtShow(*databases_, context_, *this);
}

void TForm1::BitBtn1Click()
{
    run_->BitBtn1Click();
    if (closeAfterRun_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::DBGridEh1Enter()
{
    classes::classGridEnter(*QryClasse);
}

void TForm1::DBGridEh1Exit()
{
    classes::classGridExit(*QryClasse);
}

void TForm1::openClassList()
{
    QryClasse->open();
}

void TForm1::setCaption(const std::string& text)
{
    setCaption(QString::fromStdString(text));
}

void TForm1::setButtonCaption(const std::string& text)
{
    setButtonCaption(QString::fromStdString(text));
}

std::string TForm1::shortDate(int year, int month, int day) const
{
    return update::RegionalFormat().shortDate(QDate(year, month, day)).toStdString();
}

void TForm1::setButtonEnabled(bool enabled)
{
    setControlEnabled(BitBtn1, enabled);
}

void TForm1::setGridEnabled(bool enabled)
{
    setControlEnabled(DBGridEh1, enabled);
}

void TForm1::reopenClassList()
{
    QryClasse->close();
    QryClasse->open();
}

QLabel* TForm1::label(update::RunLabel which) const
{
    switch (which) {
    case update::RunLabel::Label1: return Label1;
    case update::RunLabel::Label2: return Label2;
    case update::RunLabel::Label3: return Label3;
    case update::RunLabel::Label5: return Label5;
    }
    return Label1;
}

void TForm1::setLabelText(update::RunLabel which, const QString& text)
{
    setLabelText(label(which), text);
}

void TForm1::repaintLabel(update::RunLabel which)
{
    repaintControl(label(which));
}

void TForm1::repaintProgress()
{
    repaintControl(ProgressBar1);
}

void TForm1::processEvents()
{
    QCoreApplication::processEvents();
}

void TForm1::showWarning(const QString& text, const QString& details)
{
    MessageBoxes::showWarning(text, details);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // An error here is reported and the window opens all the same.
    Application::guarded([this] { FormShow(); });
    placeOnDesktop();
    focusFirstControl();
    // A box shown by FormShow held the activation; the window takes it back
    // once it is on screen.
    QMetaObject::invokeMethod(this, &QWidget::activateWindow, Qt::QueuedConnection);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // During the walk the close waits: the run stops after the product it
    // is on (a price is never left without its supplier mark), and the
    // window closes once the run has returned.
    if (run_ && run_->active()) {
        run_->requestStop();
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    bool allowed = true;
    if (canClose)
        Application::guarded([&] { allowed = canClose(); });
    if (allowed)
        event->accept();
    else
        event->ignore();
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Cell editors and the grid keep the keys they use: the view accepts
    // Return while an editor is open, so it never reaches here then.
    if (isEnterKey(event) && BitBtn1->isEnabled() && BitBtn1->isVisible()) {
        event->accept();
        BitBtn1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::placeOnDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(Placement::centredOnDesktop(screen->virtualGeometry(), frameGeometry().size()));
}

void TForm1::focusFirstControl()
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

void TForm1::onFocusChanged(QWidget*, QWidget* now)
{
    // Only moves between controls of this window count: a message box or
    // another program taking the keyboard leaves the grid where it was, as
    // does a cell editor opening inside it.
    if (!now || now->window() != this)
        return;
    const bool inGrid = gridContains(now);
    if (inGrid == gridIsActiveControl_)
        return;
    gridIsActiveControl_ = inGrid;
    if (inGrid)
        Application::guarded([this] { DBGridEh1Enter(); });
    else
        Application::guarded([this] { DBGridEh1Exit(); });
}

bool TForm1::gridContains(const QWidget* widget) const
{
    return widget && (widget == DBGridEh1 || DBGridEh1->isAncestorOf(widget));
}

void TForm1::setCaption(const QString& text)
{
    setWindowTitle(text);
}

void TForm1::setLabelText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->adjustSize();
}

void TForm1::setButtonCaption(const QString& text)
{
    BitBtn1->setText(text);
}

void TForm1::repaintControl(QWidget* control)
{
    control->repaint();
}

void TForm1::setControlEnabled(QWidget* control, bool enabled)
{
    // Qt hands the focus of a control being disabled to the next one in
    // the tab order; the button would hand it to the grid and put a class
    // into edit state. The focus is dropped instead.
    if (!enabled && (control->hasFocus() || control->isAncestorOf(QApplication::focusWidget())))
        control->clearFocus();
    control->setEnabled(enabled);
}

int TForm1::progressMinimum() const
{
    return ProgressBar1->minimum();
}

int TForm1::progressMaximum() const
{
    return ProgressBar1->maximum();
}

int TForm1::progressPosition() const
{
    // A bar whose range changed under its value reports minimum - 1.
    return std::max(ProgressBar1->value(), ProgressBar1->minimum());
}

void TForm1::setProgressMinimum(int value)
{
    const int position = progressPosition();
    ProgressBar1->setMinimum(value);
    setProgressPosition(position);
}

void TForm1::setProgressMaximum(int value)
{
    const int position = progressPosition();
    ProgressBar1->setMaximum(value);
    setProgressPosition(position);
}

void TForm1::setProgressPosition(int value)
{
    ProgressBar1->setValue(std::clamp(value, ProgressBar1->minimum(), ProgressBar1->maximum()));
}

void TForm1::setGaugeMaximum(int value)
{
    Gauge1->setMaxValue(value);
}

void TForm1::setGaugeProgress(int value)
{
    Gauge1->setProgress(value);
}

