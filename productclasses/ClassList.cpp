// ClassList: reading the classes, the row states and the update statements.
#include "productclasses/ClassList.h"

#include <charconv>
#include <limits>

#include "firebird/Error.h"
#include "firebird/Transaction.h"

namespace productclasses {

namespace {

// Fields are limited to their declared size, as the columns are.
std::optional<std::string> limited(std::optional<std::string> text, std::size_t size)
{
    // The size counts characters, not bytes, so the byte length is only a cheap first test. With
    // size 3, "AÇÃO" takes 6 bytes; the loop counts the bytes that begin a character, meets the
    // fourth at byte 5 and leaves "AÇÃ". "ÇÃO" takes 5 bytes but has no fourth character, and
    // stays whole.
    if (text && text->size() > size) {
        // Cut on a character boundary of the UTF-8 text.
        std::size_t chars = 0;
        for (std::size_t i = 0; i < text->size(); ++i) {
            if ((static_cast<unsigned char>((*text)[i]) & 0xC0) != 0x80 && chars++ == size) {
                text->resize(i);
                break;
            }
        }
    }
    return text;
}

}  // namespace

ClassList::ClassList(firebird::Transaction& transaction, std::string name, QObject* parent)
    : QObject(parent), transaction_(transaction), name_(std::move(name)), table_(transaction)
{
}

ClassList::~ClassList() = default;

void ClassList::fail(const std::string& message) const { throw firebird::Error(message); }

void ClassList::checkOpen() const
{
    if (state_ == State::Closed)
        fail(name_ + ": Cannot perform this operation on a closed dataset");
}

void ClassList::open()
{
    if (isOpen())
        return;
    // Both calls on the table come before the first signal and the first member written, so a
    // failure in either leaves the list closed and its views undisturbed.
    std::vector<ClassRecord> rows = table_.readAll();
    // A default or a computed expression on a listed column means the server
    // may store something other than what was posted; only then is a posted
    // row worth reading back.
    const bool refresh = table_.hasServerValues();

    emit aboutToReset();
    rows_ = std::move(rows);
    refreshAfterPost_ = refresh;
    state_ = State::Browsing;
    current_ = rows_.empty() ? -1 : 0;
    modified_ = false;
    emit wasReset();
    emit currentChanged(current_);
}

void ClassList::close()
{
    if (!isOpen())
        return;
    emit aboutToReset();
    rows_.clear();
    current_ = -1;
    state_ = State::Closed;
    modified_ = false;
    old_ = {};
    emit wasReset();
    emit currentChanged(current_);
}

std::optional<std::string> ClassList::fieldText(int index, ClassField field) const
{
    // row() checks its bounds: a bad index throws std::out_of_range instead of reading past the
    // rows.
    const ClassRecord& record = row(index);
    switch (field) {
    case ClassField::Code:
        return record.code;
    case ClassField::Name:
        return record.name;
    case ClassField::ReceivesPrices:
        if (!record.receivesPrices)
            return std::nullopt;
        return std::to_string(*record.receivesPrices);
    }
    return std::nullopt;
}

void ClassList::setCurrent(int index)
{
    current_ = index;
    emit currentChanged(current_);
}

int ClassList::settleCurrent()
{
    if (!isEditing())
        return -1;
    if (modified_) {
        post();
        return -1;
    }
    // Must be taken before cancel(), which returns the state to Browsing and moves current_.
    const int removed = state_ == State::Inserting ? current_ : -1;
    cancel();
    return removed;
}

int ClassList::moveTo(int index)
{
    checkOpen();
    if (index == current_ || index < 0 || index >= rowCount())
        return current_;
    // A post that throws here ends the move with current_ unchanged. When an untouched new row at
    // 2 of 5 is left for row 4, it is removed and the target becomes 3. A target of 3 becomes 2,
    // which cancel() has already made current, so setCurrent() is not needed.
    const int removed = settleCurrent();
    if (removed >= 0 && removed < index)
        --index;
    if (index != current_)
        setCurrent(index);
    return current_;
}

void ClassList::edit()
{
    checkOpen();
    if (isEditing())
        return;
    if (rows_.empty()) {
        insertAt(0);
        return;
    }
    // The copy serves twice: cancel() puts it back, and post() and deleteRow() address the
    // server's row by its code.
    old_ = rows_[static_cast<std::size_t>(current_)];
    modified_ = false;
    state_ = State::Editing;
    emit rowChanged(current_);
    emit currentChanged(current_);
}

void ClassList::insert()
{
    checkOpen();
    settleCurrent();
    // current_ is read after settling, which may have removed a row and moved it. It is -1 here
    // only when no row is left.
    insertAt(current_ < 0 ? 0 : current_);
}

void ClassList::append()
{
    checkOpen();
    settleCurrent();
    insertAt(rowCount());
}

void ClassList::insertAt(int index)
{
    // The signal must precede the change of rows_: ClassTableModel answers it with
    // beginInsertRows(), which Qt wants before the row count changes.
    emit aboutToInsertRow(index);
    rows_.insert(rows_.begin() + index, ClassRecord{});
    old_ = {};
    modified_ = false;
    state_ = State::Inserting;
    emit rowInserted(index);
    setCurrent(index);
}

void ClassList::removeRow(int index)
{
    emit aboutToRemoveRow(index);
    rows_.erase(rows_.begin() + index);
    emit rowRemoved(index);
}

void ClassList::setField(ClassField field, std::optional<std::string> text)
{
    checkOpen();
    if (!isEditing())
        fail(name_ + ": Dataset not in edit or insert mode");
    if (text && text->empty())
        text.reset();
    ClassRecord& record = rows_[static_cast<std::size_t>(current_)];
    // The new value goes into a copy first, so a number that is refused leaves both the row and
    // modified_ as they were.
    ClassRecord changed = record;
    switch (field) {
    case ClassField::Code:
        changed.code = limited(std::move(text), 3);
        break;
    case ClassField::Name:
        changed.name = limited(std::move(text), 40);
        break;
    case ClassField::ReceivesPrices:
        if (!text) {
            changed.receivesPrices.reset();
        } else {
            int value = 0;
            const char* end = text->data() + text->size();
            const auto [ptr, ec] = std::from_chars(text->data(), end, value);
            // from_chars stops at the first character it cannot use, so "12a" is caught by ptr !=
            // end. 40000 fits an int but not the 16-bit range, and is refused as well.
            if (ec != std::errc() || ptr != end || value < std::numeric_limits<std::int16_t>::min()
                || value > std::numeric_limits<std::int16_t>::max())
                fail("'" + *text + "' is not a valid integer value");
            changed.receivesPrices = value;
        }
        break;
    }
    // The comparison is with the row as it stands, not with old_: changing a value and then typing
    // the former one back leaves modified_ true, and leaving the row still posts it.
    if (changed == record)
        return;
    record = std::move(changed);
    modified_ = true;
    emit rowChanged(current_);
}

void ClassList::checkRequired() const
{
    const ClassRecord& record = rows_[static_cast<std::size_t>(current_)];
    if (!record.code)
        fail("Field 'CLA_CODIGO' must have a value");
    if (!record.name)
        fail("Field 'CLA_DESCRICAO' must have a value");
}

// The class may have gone, or its code changed, since the list was read:
// anything but one row touched means the row on the screen is not the row
// on the server.
void ClassList::checkOneRow(std::uint64_t rowsTouched) const
{
    if (rowsTouched != 1)
        fail("Update Failed");
}

void ClassList::post()
{
    checkOpen();
    if (!isEditing())
        fail(name_ + ": Dataset not in edit or insert mode");
    checkRequired();
    ClassRecord& record = rows_[static_cast<std::size_t>(current_)];
    // The edited row is found by the code it had when editing began. A throw from here comes
    // before any member is changed, so the row stays in its edit or insert state.
    if (state_ == State::Editing)
        checkOneRow(table_.setFlag(old_.code, record.receivesPrices));
    else
        checkOneRow(table_.insert(record.receivesPrices));
    std::optional<ClassRecord> stored;
    if (refreshAfterPost_)
        stored = table_.readBack(record.code);

    // When nothing was read back, the values in memory stand as the stored ones.
    if (stored)
        record = *stored;
    old_ = record;
    modified_ = false;
    state_ = State::Browsing;
    emit rowChanged(current_);
    emit currentChanged(current_);
}

void ClassList::cancel()
{
    if (state_ == State::Inserting) {
        const int index = current_;
        modified_ = false;
        // State and flag are settled before removeRow() emits, so a slot that asks the list no
        // longer finds a row being inserted.
        state_ = State::Browsing;
        removeRow(index);
        // rowCount() is already the reduced count: cancelling a new row at 5, the last of 6,
        // leaves 5 rows and makes row 4 current.
        setCurrent(rows_.empty() ? -1 : std::min(index, rowCount() - 1));
        return;
    }
    if (state_ == State::Editing) {
        rows_[static_cast<std::size_t>(current_)] = old_;
        modified_ = false;
        state_ = State::Browsing;
        emit rowChanged(current_);
        emit currentChanged(current_);
    }
}

void ClassList::deleteRow()
{
    checkOpen();
    if (state_ == State::Inserting) {
        cancel();
        return;
    }
    if (rows_.empty())
        fail(name_ + ": Cannot perform this operation on an empty dataset");
    // In browse state old_ may still belong to a row left earlier, so it is taken afresh. In edit
    // state it already holds the row from before the pending changes.
    if (state_ == State::Browsing)
        old_ = rows_[static_cast<std::size_t>(current_)];
    // The server goes first: the row leaves the list only once exactly one row was deleted there.
    checkOneRow(table_.remove(old_.code));

    const int index = current_;
    modified_ = false;
    state_ = State::Browsing;
    removeRow(index);
    setCurrent(rows_.empty() ? -1 : std::min(index, rowCount() - 1));
}

}  // namespace productclasses
