// ClassTableModel: cells, tick box and indicator over the class list.
#include "productclasses/ClassTableModel.h"

#include "productclasses/ClassList.h"

namespace productclasses {

namespace {

// The default takes in the flag column, so callers must pass a column of the table.
ClassField fieldOf(int column)
{
    switch (column) {
    case ClassTableModel::CodeColumn:
        return ClassField::Code;
    case ClassTableModel::NameColumn:
        return ClassField::Name;
    default:
        return ClassField::ReceivesPrices;
    }
}

// Null and empty text look alike in a cell; change() turns an empty cell back into null.
QString qText(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

}  // namespace

ClassTableModel::ClassTableModel(ClassList& list, QObject* parent) : QAbstractTableModel(parent), list_(list)
{
    // The list's paired signals drive Qt's begin and end calls, so the begin call runs while the
    // list still has its old rows. The model keeps no rows of its own and needs the list to
    // outlive its use.
    connect(&list_, &ClassList::aboutToReset, this, [this] { beginResetModel(); });
    connect(&list_, &ClassList::wasReset, this, [this] { endResetModel(); });
    connect(&list_, &ClassList::aboutToInsertRow, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&list_, &ClassList::rowInserted, this, [this] { endInsertRows(); });
    connect(&list_, &ClassList::aboutToRemoveRow, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&list_, &ClassList::rowRemoved, this, [this] { endRemoveRows(); });
    connect(&list_, &ClassList::rowChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, ColumnCount - 1)); });
    // The indicator of the row left changes as well as that of the row reached.
    connect(&list_, &ClassList::currentChanged, this, [this] {
        // The signal names only the row reached, so the whole header is refreshed. An empty list
        // would give a last section of -1, hence the test.
        if (list_.rowCount() > 0)
            emit headerDataChanged(Qt::Vertical, 0, list_.rowCount() - 1);
    });
}

ClassTableModel::Indicator ClassTableModel::indicator(int row) const
{
    // With no current row currentRow() is -1, so a row of -1 would match it without the second
    // test.
    if (row != list_.currentRow() || row < 0)
        return Indicator::None;
    switch (list_.state()) {
    case ClassList::State::Editing:
        return Indicator::Editing;
    case ClassList::State::Inserting:
        return Indicator::Inserting;
    default:
        return Indicator::Current;
    }
}

// A valid parent is a cell, and cells of a flat table have no children.
int ClassTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.rowCount(); }

int ClassTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ClassTableModel::data(const QModelIndex& index, int role) const
{
    // The row is checked here because fieldText() throws on a row the list does not have.
    if (!index.isValid() || index.row() >= list_.rowCount())
        return {};
    const auto text = list_.fieldText(index.row(), fieldOf(index.column()));
    // The flag shows as a tick box alone, so its digits are not given for display.
    if (index.column() == ReceivesPricesColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        if (text == "1")
            return Qt::Checked;
        if (text == "0")
            return Qt::Unchecked;
        // Null and numbers other than 0 and 1 end here: a flag of 2 shows as partly ticked, not as
        // a yes or a no.
        return Qt::PartiallyChecked;
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return qText(text);
    return {};
}

Qt::ItemFlags ClassTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // The box is offered as checkable on every row, but setData() turns down a row that is not the
    // current one.
    if (index.column() == ReceivesPricesColumn)
        return flags | Qt::ItemIsUserCheckable;
    // The update statements write the flag alone: code and name typed over
    // an existing class would look saved and be lost. A new row keeps them
    // open, so that the required checks and the server can refuse it.
    if (list_.currentIsNew() && index.row() == list_.currentRow())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ClassTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // dataChanged is not emitted from here: the list's rowChanged signal brings it, also for
    // changes made without the model.
    if (!index.isValid() || index.row() != list_.currentRow() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    try {
        return change(index.row(), index.column(), value, role);
    } catch (...) {
        if (reportError_)
            reportError_(std::current_exception());
        return false;
    }
}

bool ClassTableModel::change(int row, int column, const QVariant& value, int role)
{
    std::optional<std::string> text;
    if (column == ReceivesPricesColumn) {
        if (role != Qt::CheckStateRole)
            return false;
        // The tick box's keys: ticked stores "1", cleared "0".
        text.emplace(1, value.toInt() == Qt::Checked ? '1' : '0');
    } else {
        // An emptied cell leaves text null, the form the list stores, so the comparison below also
        // recognises an empty cell left empty.
        if (role != Qt::EditRole)
            return false;
        const QString typed = value.toString();
        if (!typed.isEmpty())
            text = typed.toStdString();
        // The editor hands its text back also when nothing was typed.
        if (list_.fieldText(row, fieldOf(column)) == text)
            return true;
    }
    // setField() throws outside edit and insert state, so the row enters edit state first. Text
    // that did not change has returned already and leaves a browsed row in browse state. If
    // setField() refuses the value, the row stays in edit state, unmodified.
    if (!list_.isEditing())
        list_.edit();
    list_.setField(fieldOf(column), std::move(text));
    return true;
}

QVariant ClassTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal) {
        switch (section) {
        case CodeColumn:
            return QStringLiteral("CODIGO");
        case NameColumn:
            return QStringLiteral("CLASSE");
        case ReceivesPricesColumn:
            return QStringLiteral("ATUALIZA_PRECOS");
        default:
            return {};
        }
    }
    // For the vertical header the section is the row number.
    switch (indicator(section)) {
    case Indicator::Current:
        return QStringLiteral("\u25B6");
    case Indicator::Editing:
        return QStringLiteral("I");
    case Indicator::Inserting:
        return QStringLiteral("*");
    default:
        // Empty text keeps the row numbers out of the header, which the base class would give.
        return QString();
    }
}

}  // namespace productclasses
