// ClassTableModel: the class list as a Qt table: three columns, code, name
// and the price-supply flag as a tick box, and a row indicator in the
// vertical header. Changing a cell
// of a row in browse state puts the row into edit state by itself. Only the
// current row of the list takes changes.
#pragma once

#include <QAbstractTableModel>

#include <exception>
#include <functional>

namespace productclasses {

class ClassList;

class ClassTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { CodeColumn, NameColumn, ReceivesPricesColumn, ColumnCount };
    // What the indicator shows for a row.
    enum class Indicator { None, Current, Editing, Inserting };

    explicit ClassTableModel(ClassList& list, QObject* parent = nullptr);

    ClassList& list() const { return list_; }
    Indicator indicator(int row) const;

    // Where failures of a change made through the model go: the model is
    // called from the view's own frames, which no exception may cross.
    void setErrorReporter(std::function<void(std::exception_ptr)> reporter) { reportError_ = std::move(reporter); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool change(int row, int column, const QVariant& value, int role);

    ClassList& list_;
    std::function<void(std::exception_ptr)> reportError_;
};

}  // namespace productclasses
