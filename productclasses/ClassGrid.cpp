// ClassGrid: settings, row moves, keys and focus of the class grid.
#include "productclasses/ClassGrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyleOptionHeader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QtDebug>

#include "productclasses/ClassList.h"
#include "productclasses/ClassTableModel.h"
#include "firebird/Transaction.h"

namespace productclasses {

// Qt moves the current cell through here, by mouse and by keyboard alike,
// and gives no other way to refuse a move: leaving a row posts it, and a
// post that fails keeps the grid on that row.
class RowMoveSelectionModel : public QItemSelectionModel {
public:
    RowMoveSelectionModel(ClassTableModel* model, ClassGrid& grid) : QItemSelectionModel(model), grid_(grid) {}

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        ClassList& list = grid_.model_->list();
        if (grid_.moving_ || !index.isValid() || !list.isOpen() || index.row() == list.currentRow()) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        int row = -1;
        grid_.moving_ = true;
        try {
            grid_.storeOpenEditor();
            row = list.moveTo(index.row());
        } catch (...) {
            grid_.moving_ = false;
            grid_.report(std::current_exception());
            return;
        }
        grid_.moving_ = false;
        QItemSelectionModel::setCurrentIndex(model()->index(row, index.column()), command);
    }

    // A row the grid could not move to must not be selected either.
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        const int current = grid_.model_->list().currentRow();
        for (const QModelIndex& index : selection.indexes()) {
            if (index.row() != current)
                return;
        }
        QItemSelectionModel::select(selection, command);
    }
    using QItemSelectionModel::select;

private:
    ClassGrid& grid_;
};

ClassGrid::ClassGrid(QWidget* parent) : QTableView(parent)
{
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(true);
    setShowGrid(true);
    setWordWrap(false);
    setCornerButtonEnabled(false);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(false);
    titles->setSectionsMovable(false);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    // The form's widths hold whatever the fonts: a larger font does not
    // widen a section (the titles shrink to fit instead, fitTitles).
    titles->setMinimumSectionSize(16);

    QHeaderView* indicator = verticalHeader();
    indicator->setSectionsClickable(false);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setFixedWidth(14);
    indicator->setDefaultSectionSize(qMax(18, fontMetrics().height() + 4));

    // Shortcuts reach the grid also while a cell editor has the keyboard,
    // which eats Insert and Ctrl+Delete as keys.
    auto* insertAction = new QAction(this);
    insertAction->setShortcut(QKeySequence(Qt::Key_Insert));
    insertAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(insertAction, &QAction::triggered, this, [this] { insertRow(); });
    addAction(insertAction);

    auto* deleteAction = new QAction(this);
    deleteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    deleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteAction, &QAction::triggered, this, [this] { deleteRow(); });
    addAction(deleteAction);

    connect(qApp, &QApplication::focusChanged, this, &ClassGrid::onFocusChanged);
}

ClassGrid::~ClassGrid()
{
    // QWidget's destructor still reports the focus going away.
    disconnect(qApp, &QApplication::focusChanged, this, &ClassGrid::onFocusChanged);
}

void ClassGrid::setClassList(ClassList* list)
{
    QItemSelectionModel* oldSelection = selectionModel();
    ClassTableModel* oldModel = model_;
    if (list_)
        disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    model_ = list ? new ClassTableModel(*list, this) : nullptr;
    if (model_)
        model_->setErrorReporter([this](std::exception_ptr error) { report(error); });
    setModel(model_);
    if (model_) {
        setSelectionModel(new RowMoveSelectionModel(model_, *this));
        horizontalHeader()->resizeSection(ClassTableModel::CodeColumn, 43);
        horizontalHeader()->resizeSection(ClassTableModel::NameColumn, 298);
        horizontalHeader()->resizeSection(ClassTableModel::ReceivesPricesColumn, 128);
        fitTitles();
        connect(list_, &ClassList::currentChanged, this, &ClassGrid::followCurrent);
        followCurrent(list_->currentRow());
    }
    delete oldSelection;
    delete oldModel;
}

void ClassGrid::setErrorReporter(ErrorReporter reporter) { reportError_ = std::move(reporter); }

void ClassGrid::fitTitles()
{
    QHeaderView* titles = horizontalHeader();
    if (!model())
        return;
    // A title is drawn centred in its section's label area (the section less
    // the style sheet's border and padding), cut at both ends when wider.
    const auto allFit = [&](const QFont& font) {
        const QFontMetrics metrics(font);
        for (int column = 0; column < model()->columnCount(); ++column) {
            QStyleOptionHeader option;
            option.initFrom(titles);
            option.orientation = Qt::Horizontal;
            option.section = column;
            option.rect = QRect(0, 0, titles->sectionSize(column), titles->height());
            option.text = model()->headerData(column, Qt::Horizontal).toString();
            const QRect label = titles->style()->subElementRect(QStyle::SE_HeaderLabel, &option, titles);
            if (metrics.horizontalAdvance(option.text) > label.width())
                return false;
        }
        return true;
    };
    QFont font = this->font();
    constexpr int kSmallestPixels = 8;
    while (!allFit(font)) {
        if (font.pixelSize() > 0) {
            if (font.pixelSize() <= kSmallestPixels)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        } else {
            if (font.pointSizeF() <= 6.0)
                break;
            font.setPointSizeF(font.pointSizeF() - 0.5);
        }
    }
    // The titles are painted on the header's viewport, which a style sheet
    // keeps from following the header's own font: both get it.
    titles->setFont(font);
    titles->viewport()->setFont(font);
}

void ClassGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitTitles();
}

void ClassGrid::showEvent(QShowEvent* event)
{
    // The style sheet's margins reach the header when it is first polished.
    ensurePolished();
    horizontalHeader()->ensurePolished();
    fitTitles();
    QTableView::showEvent(event);
}

void ClassGrid::report(std::exception_ptr error) const
{
    if (reportError_) {
        reportError_(error);
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("class grid: unknown error");
    }
}

template <typename Action>
void ClassGrid::guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
        report(std::current_exception());
    }
}

// The list moved by itself (a new row, a row removed, reopened): the
// current cell goes with it, in the same column.
void ClassGrid::followCurrent(int row)
{
    if (moving_ || !model_ || row < 0)
        return;
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    moving_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect);
    moving_ = false;
}

void ClassGrid::storeOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor)
        return;
    commitData(editor);
}

void ClassGrid::insertRow()
{
    if (!list_)
        return;
    guarded([this] {
        storeOpenEditor();
        list_->insert();
    });
}

void ClassGrid::appendRow()
{
    guarded([this] {
        storeOpenEditor();
        list_->append();
    });
}

void ClassGrid::deleteRow()
{
    if (!list_ || !list_->isOpen() || list_->isEmpty())
        return;
    const QString question = QStringLiteral("Delete record?");
    bool ok = false;
    if (confirm_) {
        ok = confirm_(question);
    } else {
        ok = QMessageBox::question(this, QStringLiteral("Confirm"), question, QMessageBox::Ok | QMessageBox::Cancel,
                                   QMessageBox::Cancel)
             == QMessageBox::Ok;
    }
    if (ok)
        guarded([this] { list_->deleteRow(); });
}

void ClassGrid::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (list_ && event->key() == Qt::Key_Escape && plain) {
        // Esc never travels on to the window.
        event->accept();
        if (list_->isEditing())
            guarded([this] { list_->cancel(); });
        return;
    }
    if (list_ && list_->isOpen() && event->key() == Qt::Key_Down && plain
        && (list_->isEmpty() || list_->currentRow() == list_->rowCount() - 1)) {
        event->accept();
        // Down on a new row that nothing has filled yet stays on it.
        if (!(list_->currentIsNew() && !list_->modified()))
            appendRow();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ClassGrid::mousePressEvent(QMouseEvent* event)
{
    // A press on a tick box goes to the box alone and leaves the current
    // cell where it was; the row clicked becomes current first, so that the
    // tick lands on a row that the row left has been posted for.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (list_ && index.isValid() && index.row() != list_->currentRow()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        if (index.row() != list_->currentRow()) {
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void ClassGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Esc in an editor whose text was not touched goes on to discard the
    // row's change, as Esc outside an editor does.
    bool discardRow = false;
    if (hint == QAbstractItemDelegate::RevertModelCache) {
        const auto* line = qobject_cast<const QLineEdit*>(editor);
        discardRow = !line || !line->isModified();
    }
    QTableView::closeEditor(editor, hint);
    if (discardRow && list_ && list_->isEditing())
        guarded([this] { list_->cancel(); });
}

void ClassGrid::onFocusChanged(QWidget*, QWidget* now)
{
    // Only moves between controls of this window count.
    if (!now || now->window() != window())
        return;
    const bool inside = now == this || isAncestorOf(now);
    if (inside == focusInside_)
        return;
    focusInside_ = inside;
    if (inside) {
        emit entered();
        return;
    }
    settleBeforeLeaving();
    emit left();
}

void ClassGrid::settleBeforeLeaving()
{
    if (!list_)
        return;
    guarded([this] {
        storeOpenEditor();
        if (list_->currentIsNew() && !list_->modified())
            list_->cancel();
    });
}

void classGridEnter(ClassList& list) { list.edit(); }

void classGridExit(ClassList& list)
{
    if (!list.isEditing())
        return;
    list.post();
    list.transaction().commitRetaining();
}

}  // namespace productclasses
