// ClassGrid: the class grid, a table view over a ClassList.
//
// Editing is on and a text cell opens its editor as soon as it becomes
// current; Tab moves between cells. Moving to another row posts the row
// left (a post that fails keeps the grid on that row and reports the
// error); Insert starts a new row before the current one, Down on the last
// row appends one; Esc first drops the text being typed, then discards the
// row's change; Ctrl+Delete deletes the current row after a confirmation.
// Code and name are typed only into a new row: the update statements never
// store them for an existing class.
//
// The grid watches the focus of its window: `entered()` when the focus
// comes into the grid from another control, `left()` when it goes to
// another control of the window. A cell editor taking the focus is not a
// move, nor is another window (a message box) taking the keyboard. Before
// `left()` the grid settles its own part: text in an open editor is stored,
// and a new row that nothing has changed is discarded. The window follows
// these two signals with classGridEnter and classGridExit (below) and reads
// no focus change of its own.
#pragma once

#include <QTableView>

#include <exception>
#include <functional>

namespace productclasses {

class ClassList;
class ClassTableModel;

class ClassGrid : public QTableView {
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(std::exception_ptr)>;
    // Asked with the question's text; true when the user answered OK.
    using Confirmer = std::function<bool(const QString& question)>;

    explicit ClassGrid(QWidget* parent = nullptr);
    ~ClassGrid() override;

    // Shows `list` (not owned; it must outlive the grid's use of it).
    void setClassList(ClassList* list);
    ClassList* classList() const { return list_; }
    ClassTableModel* classModel() const { return model_; }

    // Failures of the grid's own actions (a post on a row move, Insert,
    // Ctrl+Delete, a tick) go here; unset, they are logged.
    void setErrorReporter(ErrorReporter reporter);
    // Unset, the grid asks with a message box of its own.
    void setConfirmer(Confirmer confirmer) { confirm_ = std::move(confirmer); }

    // The focus is in the grid or in one of its editors.
    bool focusInside() const { return focusInside_; }

signals:
    void entered();
    void left();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class RowMoveSelectionModel;

    // The column titles keep the grid's font where they fit their columns;
    // otherwise the header's font is made smaller until every title does.
    void fitTitles();
    void onFocusChanged(QWidget* old, QWidget* now);
    void settleBeforeLeaving();
    void insertRow();
    void appendRow();
    void deleteRow();
    void followCurrent(int row);
    void storeOpenEditor();
    void report(std::exception_ptr error) const;
    template <typename Action>
    void guarded(Action&& action);

    ClassList* list_ = nullptr;
    ClassTableModel* model_ = nullptr;
    ErrorReporter reportError_;
    Confirmer confirm_;
    bool focusInside_ = false;
    // The selection model is moving the list itself: the view follows it
    // there rather than from the list's signal.
    bool moving_ = false;
};

// The window's focus handlers. Entering puts the current class into edit
// state (a new row when the list is empty; an error when it is closed);
// leaving posts a row in edit or insert state and then commits, keeping the
// list's transaction open. Both throw.
void classGridEnter(ClassList& list);
void classGridExit(ClassList& list);

}  // namespace productclasses
