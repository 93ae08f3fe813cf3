// Unit1: the main window TForm1, its controls and the handlers bound to its
// events. The handlers only dispatch; the work lives in the other modules.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "update/Context.h"
#include "update/RunView.h"
#include "update/ShowTimeLoader.h"

class BitBtn;
class Gauge;
class QLabel;
class QProgressBar;
class QTableView;

namespace classes {
class ClassGrid;
class ClassList;
}
namespace db {
class Databases;
}
namespace update {
class UpdateRun;
}

// The window also plays the part of the views that the show-time loading
// and the update run talk to, so that they never see a widget.
class TForm1 : public QWidget, public update::ShowView, public update::RunView {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as on the designed form; they sit at fixed positions
    // and sizes in the client area and never move on resize.
    classes::ClassGrid* DBGridEh1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    Gauge* Gauge1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    BitBtn* BitBtn1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;

    // Asked before the window closes; false keeps it open (a long run can
    // refuse or postpone the close). Unset: the window always closes.
    std::function<bool()> canClose;

    // What the handlers change on the window while they run.
    void setCaption(const QString& text);
    // Labels size themselves to their text: set label texts through here.
    void setLabelText(QLabel* label, const QString& text);
    void setButtonCaption(const QString& text);
    // Paints the control now instead of at the next pass of the event loop.
    void repaintControl(QWidget* control);
    void setControlEnabled(QWidget* control, bool enabled);
    // Progress bar; the position is always kept inside the range.
    int progressMinimum() const;
    int progressMaximum() const;
    int progressPosition() const;
    void setProgressMinimum(int value);
    void setProgressMaximum(int value);
    void setProgressPosition(int value);
    void setGaugeMaximum(int value);
    void setGaugeProgress(int value);

    // The data side the window owns for the life of the process.
    db::Databases& databases() const { return *databases_; }
    update::Context& context() { return context_; }
    classes::ClassList& classList() const { return *QryClasse; }
    update::UpdateRun& updateRun() const { return *run_; }

    // ShowView
    void openClassList() override;
    void setCaption(const std::string& text) override;
    void setButtonCaption(const std::string& text) override;
    std::string shortDate(int year, int month, int day) const override;

    // RunView
    void setButtonEnabled(bool enabled) override;
    void setGridEnabled(bool enabled) override;
    void reopenClassList() override;
    void setLabelText(update::RunLabel label, const QString& text) override;
    void repaintLabel(update::RunLabel label) override;
    void repaintProgress() override;
    // Lets the window repaint and take input in the middle of a long handler.
    void processEvents() override;
    void showWarning(const QString& text, const QString& details) override;

public slots:
    // Runs once, when the window is first shown and before it appears.
    virtual void FormShow();
    // BitBtn1 pressed: the update run.
    virtual void BitBtn1Click();
    // The focus entered the grid (from outside it).
    virtual void DBGridEh1Enter();
    // The focus left the grid for another control of this window.
    virtual void DBGridEh1Exit();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter that no control used press BitBtn1: a plain window
    // has no default button of its own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    classes::ClassGrid* createGrid();
    QLabel* label(update::RunLabel which) const;
    void createControls();
    void bindEvents();
    void openPriceServerConnections();
    void placeOnDesktop();
    void focusFirstControl();
    void onFocusChanged(QWidget* old, QWidget* now);
    bool gridContains(const QWidget* widget) const;

    QMetaObject::Connection focusChangedConnection_;
    bool shownOnce_ = false;
    // The grid is the window's focused control, also while another window
    // (a message box, another program) holds the keyboard.
    bool gridIsActiveControl_ = false;

    std::unique_ptr<db::Databases> databases_;
    update::Context context_;
    std::unique_ptr<classes::ClassList> QryClasse;
    std::unique_ptr<update::UpdateRun> run_;
    // A close asked for during the walk waits for the run to stop.
    bool closeAfterRun_ = false;
};

// The main window, created by main().
extern TForm1* Form1;
