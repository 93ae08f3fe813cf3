// What the update run changes on the window, and the one box it may show.
// The window implements it; the tests implement it with a recorder, so the
// run is exercised without widgets.
#pragma once

#include <QString>

namespace update {

// The labels the run writes: Label1 the count, Label2 the start time,
// Label3 the end time, Label5 the barcode being processed and the end text.
enum class RunLabel { Label1, Label2, Label3, Label5 };

class RunView {
public:
    virtual ~RunView() = default;

    // BitBtn1.
    virtual void setButtonCaption(const QString& text) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;

    // DBGridEh1 and its class list QryClasse: the run reads the flags the
    // grid shows, so it closes and reopens the list before it starts.
    virtual void setGridEnabled(bool enabled) = 0;
    virtual void reopenClassList() = 0;

    virtual void setLabelText(RunLabel label, const QString& text) = 0;
    // Paints the label now: the walk keeps the thread busy between rows.
    virtual void repaintLabel(RunLabel label) = 0;

    // ProgressBar1. The bar keeps its position inside its range.
    virtual int progressMaximum() const = 0;
    virtual int progressPosition() const = 0;
    virtual void setProgressMinimum(int value) = 0;
    virtual void setProgressMaximum(int value) = 0;
    virtual void setProgressPosition(int value) = 0;
    virtual void repaintProgress() = 0;

    // Gauge1, which also keeps its progress inside its range.
    virtual void setGaugeMaximum(int value) = 0;
    virtual void setGaugeProgress(int value) = 0;

    // Lets the window repaint and take input between two rows of the walk.
    // A close asked for here must not destroy the window: it calls
    // UpdateRun::requestStop and closes once the run has returned.
    virtual void processEvents() = 0;

    // A modal box with a warning icon and one OK button. `details`, when not
    // empty, is offered apart from the text (the error behind a failure).
    virtual void showWarning(const QString& text, const QString& details) = 0;
};

}  // namespace update
