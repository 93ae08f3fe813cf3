// ClassList: the product classes of the pharmacy database with their
// price-supply flags, as an editable dataset over the pharmacy transaction.
// It reads every class once when opened and keeps the rows in memory; the
// row being changed goes through the states of a classic dataset (Browsing,
// Editing, Inserting) and is sent to the server by the class table's
// statements when posted.
// Posting and deleting never commit: the caller decides when the
// transaction commits. Every failure is thrown as firebird::Error and leaves the
// row with its pending change.
#pragma once

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/ClassTable.h"

namespace firebird {
class Transaction;
}

namespace productclasses {

// The fields of the list, in the order of its statement.
enum class ClassField { Code, Name, ReceivesPrices };

using data::ClassRecord;

class ClassList : public QObject {
    Q_OBJECT

public:
    enum class State { Closed, Browsing, Editing, Inserting };

    explicit ClassList(firebird::Transaction& transaction, std::string name = "classList", QObject* parent = nullptr);
    ~ClassList() override;

    const std::string& name() const { return name_; }
    firebird::Transaction& transaction() const { return transaction_; }

    // Reads every class in the order of its name and checks once whether a
    // posted row must be read back. Starts the transaction when needed.
    // Opening an open list does nothing.
    void open();
    // Drops a pending change or new row without a word.
    void close();
    bool isOpen() const { return state_ != State::Closed; }
    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Editing || state_ == State::Inserting; }

    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int currentRow() const { return current_; }   // -1 when closed or empty
    const ClassRecord& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    // The field as text: the flag in decimal digits; nullopt for null.
    std::optional<std::string> fieldText(int index, ClassField field) const;
    // Something was changed in the current row since it entered edit or insert state.
    bool modified() const { return modified_; }
    bool currentIsNew() const { return state_ == State::Inserting; }
    // A posted row is read again with the refresh statement (decided at open).
    bool refreshesAfterPost() const { return refreshAfterPost_; }

    // Makes `index` the current row. The row being left is posted when
    // something in it changed, and otherwise leaves edit state; an untouched
    // new row is removed. Returns where the target row is now (removing the
    // row left may shift it). A failed post leaves everything where it was.
    int moveTo(int index);

    // The current row enters edit state; nothing when a row is already in
    // edit or insert state; a new row when the list is empty.
    void edit();
    // A new blank row before the current one / after the last one, once the
    // current row has been settled as moveTo does.
    void insert();
    void append();
    // Changes a field of the current row, which must be in edit or insert
    // state. Empty text is null; the flag takes decimal digits.
    void setField(ClassField field, std::optional<std::string> text);
    // Sends the current row: the modify statement for an edited row, the
    // insert statement for a new one, whether or not anything changed.
    void post();
    // Discards the pending change; a new row is removed.
    void cancel();
    // Deletes the current row on the server; a new row is only removed.
    void deleteRow();

signals:
    // Changes of the rows, for a view: each "about to" is followed by its
    // counterpart.
    void aboutToReset();
    void wasReset();
    void aboutToInsertRow(int index);
    void rowInserted(int index);
    void aboutToRemoveRow(int index);
    void rowRemoved(int index);
    void rowChanged(int index);
    // The current row moved, or the state of the current row changed.
    void currentChanged(int index);

private:
    [[noreturn]] void fail(const std::string& message) const;
    void checkOpen() const;
    // Posts or drops the current row's pending change; gives the row removed
    // (an untouched new row) or -1.
    int settleCurrent();
    void insertAt(int index);
    void removeRow(int index);
    void setCurrent(int index);
    void checkRequired() const;
    void checkOneRow(std::uint64_t rowsTouched) const;

    firebird::Transaction& transaction_;
    std::string name_;
    data::ClassTable table_;

    State state_ = State::Closed;
    std::vector<ClassRecord> rows_;
    int current_ = -1;
    // The current row as read from the server (or as last posted): the OLD_
    // parameters take their values from here.
    ClassRecord old_;
    bool modified_ = false;
    bool refreshAfterPost_ = false;
};

}  // namespace productclasses
