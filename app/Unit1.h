// Unit1: the main window TForm1, its controls and the handlers bound to its
// events. The handlers only dispatch; the work lives in the other modules.
#pragma once

#include <QWidget>

#include <functional>

class BitBtn;
class Gauge;
class QLabel;
class QProgressBar;
class QTableView;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, named as on the designed form; they sit at fixed positions
    // and sizes in the client area and never move on resize.
    QTableView* DBGridEh1 = nullptr;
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
    // Lets the window repaint and take input in the middle of a long handler.
    void processPendingEvents();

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
    QTableView* createGrid();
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
};

// The main window, created by main().
extern TForm1* Form1;
