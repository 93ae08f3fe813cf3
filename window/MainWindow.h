// MainWindow: the program's one window, its controls and the handlers bound
// to its events. The handlers only dispatch to the session; the window
// decides which label, bar, gauge or box shows what the update run reports.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <memory>
#include <string>

#include "window/PreviewWindow.h"
#include "update/ShowTimeLoader.h"

class EnterButton;
class Gauge;
class OkButton;
class QLabel;
class QProgressBar;
class Session;
class Simulation;
class UndoButton;

namespace productclasses {
class ClassGrid;
}
namespace update {
class UpdateRun;
}

class MainWindow : public QWidget, private update::ShowTimeListener {
    Q_OBJECT

public:
    // The progress bar's maximum during a run; the list is never counted beforehand.
    static constexpr int kProgressMaximum = 18192;
    // The form's height: its controls, then the line of the branch and the
    // last run (two lines of text at most, word-wrapped).
    static constexpr int kHeight = 552;

    // `session` (not owned) may be null: the window alone, whose handlers
    // then find nothing to do.
    explicit MainWindow(Session* session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Asked when the window is closed during the walk of a run.
    static const QString kStopQuestion;

    // Closes the window as a close by the user does, but asks nothing: a run
    // in progress stops after the batch of rows it is on, as after a "Sim"
    // to the stop question. For a signal that ends the program.
    void closeWithoutAsking();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Return and Enter that no control used press the update button: a
    // plain window has no default button of its own.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // update::ShowTimeListener
    void openClassList() override;
    void editionLoaded(const std::string& edition, const QDate& validFrom) override;
    void rateLoaded(std::string_view rateLabel) override;

    void createControls();
    void bindEvents();
    void showRun();
    // The labels, bar and gauge follow `run`, the update or a dry run.
    void followRun(update::UpdateRun& run);
    // Runs once, when the window is first shown and before it appears.
    void loadAtShow();
    // Writes the reports of earlier runs that ended without theirs and says
    // so in a box.
    void showLateReports();
    // The update button pressed: the update run.
    void startUpdate();
    // The "Simular" button pressed: a dry run (window/Simulation.h), then its preview.
    void startSimulation();
    void simulationEnded();
    void showPreview();
    // The grid says when the focus enters it and when it leaves it.
    void enterGrid();
    void leaveGrid();
    void showRunStarted(const QString& startTime);
    void showRowDone(int row);
    // Whether the row just reached is painted at once (see MainWindow.cpp).
    bool paintDue();
    void showWalkEnded(const QString& endTime, bool dryRun);
    // The active branch (code and CNPJ) and how the last update ended, from
    // the log of the runs.
    void showBranchAndLastRun();
    void placeOnDesktop();
    void focusFirstControl();
    void setProgressPosition(int value);
    bool askToStopRun();
    // Labels size themselves to their text: set label texts through here.
    void setLabelText(QLabel* label, const QString& text);
    // Disabling a control never hands its focus on to the next one.
    void setControlEnabled(QWidget* control, bool enabled);

    Session* session_;
    // Controls, each named after its role (tests find them by that name);
    // they sit at fixed positions and sizes in the client area and never
    // move on resize.
    productclasses::ClassGrid* classGrid_ = nullptr;
    QLabel* startTimeLabel_ = nullptr;
    QLabel* endTimeLabel_ = nullptr;
    // Keeps its design text for good: nothing writes it.
    QLabel* spareTimeLabel_ = nullptr;
    Gauge* gauge_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    OkButton* updateButton_ = nullptr;
    EnterButton* simulateButton_ = nullptr;
    // What the download gate would answer an update now, from a dry run.
    QLabel* gateLabel_ = nullptr;
    UndoButton* undoButton_ = nullptr;
    QLabel* barcodeLabel_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QLabel* lastRunLabel_ = nullptr;

    // The dry run in progress, and what its preview shows once it ended.
    std::unique_ptr<Simulation> simulation_;
    std::unique_ptr<PreviewWindow::Content> previewContent_;

    bool shownOnce_ = false;
    // A close asked for during the walk waits for the run to stop.
    bool closeAfterRun_ = false;
    bool closingWithoutAsking_ = false;
    bool askingToStop_ = false;
    // The rows of a run painted at once: the first, then one in every
    // kPaintIntervalMs.
    static constexpr int kPaintIntervalMs = 25;
    QElapsedTimer paintClock_;
    bool paintRow_ = true;
};
