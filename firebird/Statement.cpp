// Preparing, binding, executing and reading statements.
#include "firebird/Statement.h"

#include <ibase.h>

#include <algorithm>
#include <cstring>

#include "firebird/Charset.h"
#include "firebird/Connection.h"
#include "firebird/FbClient.h"
#include "firebird/ServerCall.h"
#include "firebird/SqlText.h"
#include "firebird/Transaction.h"

namespace firebird {
namespace {

// Merges several lambdas into one visitor: the using line brings each operator() into one overload
// set, and std::visit picks by the type held. An alternative that no lambda accepts fails to
// compile, but one lacking its own lambda can still land in another by conversion, as int32_t
// would in the double one.
template <class... F> struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} deduce its parameter list from the lambdas, whose types cannot be written
// out.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

unsigned charsetId(Charset charset)
{
    return charset == Charset::Win1252 ? 53 : 4;   // RDB$CHARACTER_SET_ID of WIN1252 and UTF8
}

FieldType fieldTypeOf(unsigned sqlType)
{
    // The lowest bit of a SQL type only says whether it is nullable, so it is masked off first:
    // 496 and 497 are both SQL_LONG.
    switch (sqlType & ~1u) {
    case SQL_TEXT: return FieldType::Text;
    case SQL_VARYING: return FieldType::Varying;
    case SQL_SHORT: return FieldType::Short;
    case SQL_LONG: return FieldType::Long;
    case SQL_INT64: return FieldType::Int64;
    case SQL_FLOAT: return FieldType::Float;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FieldType::Double;
    case SQL_TYPE_DATE: return FieldType::Date;
    case SQL_TYPE_TIME: return FieldType::Time;
    case SQL_TIMESTAMP: return FieldType::Timestamp;
    case SQL_BOOLEAN: return FieldType::Boolean;
    case SQL_BLOB: return FieldType::Blob;
    case SQL_NULL: return FieldType::Null;
    // An unlisted type still gets a field, so one unusual column does not keep the whole statement
    // from being prepared.
    default: return FieldType::Other;
    }
}

// Copies bytes instead of assigning through a cast pointer, because an offset in the message need
// not suit T's alignment. The argument's type fixes how many bytes are written, so callers pass
// exactly the type the message describes.
template <class T> void store(unsigned char* p, const T& v) { std::memcpy(p, &v, sizeof v); }

// Text parameters are described with a length rounded up, so that texts of
// similar length share one input description.
unsigned textBucket(std::size_t bytes)
{
    // Doubles from 32 until the text fits: 0 to 32 bytes give 32, 33 give 64, 100 give 128.
    unsigned n = 32;
    while (n < bytes)
        n *= 2;
    return n;
}

ISC_DATE encodeDate(const Date& d)
{
    return fb::util()->encodeDate(static_cast<unsigned>(d.year), static_cast<unsigned>(d.month),
                                  static_cast<unsigned>(d.day));
}

// Writes a value that is not null at `data`; `text` is a text value already
// in the connection's character set.
template <class Value>
void storeValue(unsigned char* data, const Value& value, const std::string& text)
{
    // Each branch writes the binary form that slotOf declares for the same alternative. The two
    // must change together, or the server reads the bytes as another type or width. A decimal's
    // scale is not written here, since it travels in the description.
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::int32_t v) { store(data, v); },
                   [&](const std::string&) {
                       // A VARYING is a two-byte length followed by the bytes, so "abc" takes five
                       // bytes with its text starting at data + 2. The converted text is written,
                       // not the UTF-8 string held in the variant, as the two can differ in
                       // length.
                       store(data, static_cast<std::uint16_t>(text.size()));
                       std::memcpy(data + 2, text.data(), text.size());
                   },
                   [&](const Decimal& d) { store(data, d.value); },
                   [&](double v) { store(data, v); },
                   [&](const Date& d) { store(data, encodeDate(d)); },
                   [&](const Timestamp& t) {
                       ISC_TIMESTAMP encoded;
                       encoded.timestamp_date = encodeDate(t.date);
                       encoded.timestamp_time = fb::util()->encodeTime(
                           static_cast<unsigned>(t.time.hour), static_cast<unsigned>(t.time.minute),
                           static_cast<unsigned>(t.time.second), static_cast<unsigned>(t.time.fraction));
                       store(data, encoded);
                   },
               },
               value);
}

}  // namespace

// Gives the description under which a value is sent. The + 1 marks each type nullable, so the same
// place can later carry a null without being described anew. A text of 100 bytes on a UTF8
// connection gives type 449, length 128, scale 0, character set 4; a null gives the empty Slot,
// whose type 0 means "no opinion".
Statement::Slot Statement::slotOf(const Value& value, const std::string& text, Charset charset)
{
    return std::visit(Overloaded{
                          [](std::monostate) { return Slot{}; },
                          [](std::int32_t) { return Slot{SQL_LONG + 1, 4}; },
                          [&](const std::string&) {
                              return Slot{SQL_VARYING + 1, textBucket(text.size()), 0, charsetId(charset)};
                          },
                          [](const Decimal& d) { return Slot{SQL_INT64 + 1, 8, d.scale}; },
                          [](double) { return Slot{SQL_DOUBLE + 1, 8}; },
                          [](const Date&) { return Slot{SQL_TYPE_DATE + 1, 4}; },
                          [](const Timestamp&) { return Slot{SQL_TIMESTAMP + 1, 8}; },
                      },
                      value);
}

// Runs fn and, when the link turns out to be dead, reconnects and runs it once more; a second
// failure goes to the caller. As fn may run twice, it has to begin from the start each time, which
// is why run and open call prepareNow inside their lambdas. The ping is skipped when the error
// itself already says the connection is lost.
template <class Fn> auto Statement::withReconnect(Fn&& fn)
{
    try {
        return fn();
    } catch (const Error& e) {
        // Some failures on a dead link arrive dressed as other errors (a
        // deferred cursor close, for one), so a ping decides.
        // A call given up for want of an answer is not tried again: it would
        // only wait again.
        if (!connection_ || !connection_->settings().autoReconnect || e.noAnswer() ||
            (!e.connectionLost() && connection_->alive()))
            throw;
    }
    // Outside the try block, so a failed reconnect or second attempt is thrown on and not caught
    // here again.
    connection_->reconnect();
    return fn();
}

Statement::Statement(Transaction& transaction, std::string name)
    : transaction_(&transaction), connection_(&transaction.connection()), name_(std::move(name))
{
    // Transaction::closeCursors finds the statements whose cursors it must close through this
    // list. It holds plain pointers, so the destructor has to take this one out again.
    connection_->statements_.push_back(this);
}

Statement::Statement(Transaction& transaction, std::string_view name, std::string_view text)
    : Statement(transaction, std::string(name))
{
    setSql(std::string(text));
}

Statement::~Statement()
{
    // The handles are released while connection_ can still serve the calls to the server. After
    // detachFromConnection the pointer is null and there is no list to leave.
    freeQuietly();
    if (connection_) {
        auto& list = connection_->statements_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

void Statement::setSql(std::string text)
{
    // Setting the same text again costs nothing: the prepared handle and the bound values both
    // stay.
    if (text == sql_)
        return;
    // The handle, descriptions and fields belong to the old text. Once they are gone, prepared()
    // is false and the next use prepares the new one.
    freeQuietly();
    sql_ = std::move(text);
    ParsedSql parsed = parseNamedParameters(sql_);
    serverSql_ = std::move(parsed.text);
    slotNames_.clear();
    slotByName_.clear();
    slotOfMarker_.clear();
    for (std::string& name : parsed.names) {
        // The current size is the index a new name will get; for a name already known emplace
        // changes nothing and gives back the existing entry. Markers A, B, A thus yield slotNames_
        // {A, B} and slotOfMarker_ {0, 1, 0}.
        const auto [it, added] = slotByName_.emplace(name, static_cast<int>(slotNames_.size()));
        if (added)
            slotNames_.push_back(std::move(name));
        slotOfMarker_.push_back(it->second);
    }
    // Every parameter of the new text starts as null; values bound for the old text are not
    // carried over, even under the same name.
    values_.assign(slotNames_.size(), Value{});
}

void Statement::prepare()
{
    if (!prepared())
        withReconnect([&] { prepareNow(); });
}

std::string Statement::plan()
{
    prepare();
    fb::Status status;
    const char* text = nullptr;
    {
        const ServerCall call(connection_);
        text = handle_->getPlan(&status, false);
        call.check(status);
    }
    // Copied into a string of our own, as the text belongs to the statement handle. A null pointer
    // has to be caught before std::string is built from it.
    std::string plan = text ? std::string(text) : std::string();
    // The server starts it with a line break.
    while (!plan.empty() && (plan.front() == '\n' || plan.front() == '\r' || plan.front() == ' '))
        plan.erase(plan.begin());
    return plan;
}

// Prepares without any retry of its own, so that run and open can call it within theirs. It does
// nothing when a handle exists, and in that case starts no transaction either.
void Statement::prepareNow()
{
    using namespace Firebird;
    if (prepared())
        return;
    if (!connection_)
        throw Error(name_ + ": the database is not connected");
    if (!connection_->connected())
        throw connection_->notConnectedError();
    // The prepare call below takes the transaction's handle, so one must be running first.
    transaction_->ensureStarted();
    // The server reads the text, literals and all, in the connection's character set.
    const std::string text = toConnectionCharset(serverSql_, connection_->charset());
    fb::Status status;
    {
        const ServerCall call(connection_);
        // The length 0 tells the client that the text ends at its null byte. Prefetching the
        // metadata brings the type and both descriptions along with the prepare, sparing the
        // getters below their own round trips.
        handle_.reset(connection_->attachment()->prepare(&status, transaction_->handle(), 0, text.c_str(),
                                                         SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA));
        call.check(status);
    }
    // From here on handle_ is set and prepared() says true. If reading the descriptions fails,
    // everything is released again, since a later call would otherwise skip preparation and work
    // with half of them.
    try {
        const unsigned type = handle_->getType(&status);
        status.check();
        // Decides the path in run: these two kinds go through a cursor. Others that give back
        // values, such as EXECUTE PROCEDURE, deliver them straight into the output buffer.
        isSelect_ = type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
        inMeta_.reset(handle_->getInputMetadata(&status));
        status.check();
        outMeta_.reset(handle_->getOutputMetadata(&status));
        status.check();
        describeOutput();
    } catch (...) {
        freeQuietly();
        throw;
    }
}

void Statement::describeOutput()
{
    fb::Status status;
    const unsigned count = outMeta_->getCount(&status);
    status.check();
    // Sized once per preparation, because the fields made below keep pointers into it; resizing it
    // while they exist would leave them dangling. A statement without output gets an empty buffer,
    // which is how run recognises it.
    outBuffer_.assign(outMeta_->getMessageLength(&status), 0);
    status.check();
    columnIndex_.clear();
    fields_.clear();
    nullFields_.clear();
    nullOffsets_.clear();
    const Charset charset = connection_->charset();
    for (unsigned i = 0; i < count; ++i) {
        const std::string alias = upperAscii(outMeta_->getAlias(&status, i));
        const unsigned type = outMeta_->getType(&status, i);
        const int scale = outMeta_->getScale(&status, i);
        const unsigned length = outMeta_->getLength(&status, i);
        const unsigned offset = outMeta_->getOffset(&status, i);
        nullOffsets_.push_back(outMeta_->getNullOffset(&status, i));
        status.check();
        columnIndex_.emplace(alias, static_cast<int>(i));   // the first of one name wins
        // Two lists run in parallel by column number: this one reads from the row buffer, while
        // nullFields_ has no data and stands in when there is no row. A second column of the same
        // name is in both and can be reached by its index.
        fields_.emplace_back(alias, fieldTypeOf(type), scale, outBuffer_.data() + offset, true, length, charset);
        nullFields_.emplace_back(alias, fieldTypeOf(type), scale, nullptr, true, length, charset);
    }
}

void Statement::refreshFields()
{
    // The fields point into the row buffer; only the null flags change per row.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::int16_t flag = 0;
        // The flag is a two-byte integer at an offset of its own in the message: 0 for a value,
        // anything else for a null. Copying it avoids an unaligned read.
        std::memcpy(&flag, outBuffer_.data() + nullOffsets_[i], sizeof flag);
        fields_[i].setNull(flag != 0);
    }
}

Parameter Statement::parameter(const std::string& name) const
{
    const std::string key = upperAscii(name);
    const auto it = slotByName_.find(key);
    if (it == slotByName_.end())
        throw Error(name_ + ": Parameter '" + key + "' not found");
    return Parameter(it->second);
}

void Statement::bind(const std::string& name, Value value)
{
    bind(parameter(name), std::move(value));
}

void Statement::bind(Parameter p, Value value)
{
    // A default-made Parameter holds slot -1 and is refused here, as is a slot past the end of the
    // present text's names.
    if (p.slot_ < 0 || p.slot_ >= static_cast<int>(values_.size()))
        throw Error(name_ + ": parameter out of range");
    values_[static_cast<std::size_t>(p.slot_)] = std::move(value);
}

// The setters differ only in the alternative they put into values_. Nothing is converted or sent
// until buildInput reads the values at execution, so binding works before the statement is
// prepared.
void Statement::setNull(const std::string& name) { bind(name, std::monostate{}); }
void Statement::setInt(const std::string& name, std::int32_t value) { bind(name, value); }
void Statement::setText(const std::string& name, const std::string& utf8) { bind(name, utf8); }
void Statement::setDecimal(const std::string& name, Decimal value) { bind(name, value); }
void Statement::setDouble(const std::string& name, double value) { bind(name, value); }
void Statement::setDate(const std::string& name, Date value) { bind(name, value); }
void Statement::setTimestamp(const std::string& name, Timestamp value) { bind(name, value); }
void Statement::setNull(Parameter p) { bind(p, std::monostate{}); }
void Statement::setInt(Parameter p, std::int32_t value) { bind(p, value); }
void Statement::setText(Parameter p, const std::string& utf8) { bind(p, utf8); }
void Statement::setDecimal(Parameter p, Decimal value) { bind(p, value); }
void Statement::setDouble(Parameter p, double value) { bind(p, value); }
void Statement::setDate(Parameter p, Date value) { bind(p, value); }
void Statement::setTimestamp(Parameter p, Timestamp value) { bind(p, value); }

// The input message for the values bound now. Its description is built
// again only when a value's type, scale or text length bucket changed.
void Statement::buildInput(std::vector<unsigned char>& buffer, Firebird::IMessageMetadata*& meta)
{
    fb::Status status;
    const unsigned count = inMeta_->getCount(&status);
    status.check();
    // Without parameters the description from preparation serves as it is. The buffer stays empty,
    // which the callers turn into a null pointer.
    if (count == 0) {
        meta = inMeta_.get();
        buffer.clear();
        return;
    }
    const Charset charset = connection_->charset();
    // One entry per '?', not per name. A null pointer stands for a null value, whether it was set
    // so or never bound.
    std::vector<const Value*> values(count, nullptr);
    std::vector<std::string> texts(count);
    // A null travels in whatever type its place was last described with, so
    // that a batch whose nulls fall elsewhere than the last one's needs no
    // new description (nor the server a new message format).
    bool describe = !boundMeta_ || boundSlots_.size() != count;
    for (unsigned i = 0; i < count; ++i) {
        // Goes from the marker to its name's value, so a name used at two places is sent twice
        // from one binding.
        if (i < slotOfMarker_.size()) {
            const Value& value = values_[static_cast<std::size_t>(slotOfMarker_[i])];
            if (!std::holds_alternative<std::monostate>(value))
                values[i] = &value;
        }
        if (!values[i])
            continue;
        // Converted before slotOf is asked, because the length bucket counts the bytes actually
        // sent. The loop goes on converting even once a new description is known to be needed, as
        // the writing loop below uses all the texts.
        if (std::holds_alternative<std::string>(*values[i]))
            texts[i] = toConnectionCharset(std::get<std::string>(*values[i]), charset);
        // Text last sent with 40 bytes was described with 64: 60 bytes now still fit that slot,
        // while 70 need 128 and bring a new description. Shorter text falling into a smaller
        // bucket does so too.
        if (!describe && slotOf(*values[i], texts[i], charset) != boundSlots_[i])
            describe = true;
    }
    if (describe)
        describeInput(values, texts);
    meta = boundMeta_.get();
    // Zeroed for every execution, so that bytes no value covers, such as the rest of a short text,
    // hold nothing from earlier use.
    buffer.assign(meta->getMessageLength(&status), 0);
    status.check();
    for (unsigned i = 0; i < count; ++i) {
        // The protocol's mark for a null is -1. The data part of a null is left as zeros.
        const std::int16_t nullFlag = values[i] ? 0 : -1;
        store(buffer.data() + meta->getNullOffset(&status, i), nullFlag);
        if (values[i])
            storeValue(buffer.data() + meta->getOffset(&status, i), *values[i], texts[i]);
    }
    status.check();
}

void Statement::describeInput(const std::vector<const Value*>& values, const std::vector<std::string>& texts)
{
    fb::Status status;
    // The builder starts from the server's own description, so whatever is not set below keeps
    // what the server expects there.
    fb::Ref<Firebird::IMetadataBuilder> builder(inMeta_->getBuilder(&status));
    status.check();
    const Charset charset = connection_->charset();
    std::vector<Slot> slots(values.size());
    for (unsigned i = 0; i < values.size(); ++i) {
        Slot slot;
        if (values[i])
            slot = slotOf(*values[i], texts[i], charset);
        else if (i < boundSlots_.size())
            // A null keeps the type its place had, so the next value there
            // most likely finds it described.
            slot = boundSlots_[i];
        // Reached by a null whose place has never been described by a value. Clearing the low bit
        // before adding 1 gives the nullable form either way: 496 and 497 both become 497.
        if (slot.type == 0) {
            // Else it keeps the type the server described, made nullable.
            builder->setType(&status, i, (inMeta_->getType(&status, i) & ~1u) + 1);
            // The entry in slots stays empty, so the first real value at this place differs from
            // it and makes buildInput describe again.
            continue;
        }
        builder->setType(&status, i, slot.type);
        builder->setLength(&status, i, slot.length);
        builder->setScale(&status, i, slot.scale);
        // Only text slots name a character set; for the rest the builder's setting is left alone.
        if (slot.charset)
            builder->setCharSet(&status, i, slot.charset);
        slots[i] = slot;
    }
    status.check();
    boundMeta_.reset(builder->getMetadata(&status));
    status.check();
    // Replaced last, because the loop above still reads the old entries for nulls. From now on it
    // mirrors boundMeta_, which buildInput relies on when it compares.
    boundSlots_ = std::move(slots);
}

void Statement::execute()
{
    run(false);
}

std::uint64_t Statement::executeCountingRows()
{
    return run(true);
}

std::uint64_t Statement::run(bool countRows)
{
    return withReconnect([&]() -> std::uint64_t {
        prepareNow();
        // A query run through execute is simply opened, and its count is always 0.
        if (isSelect_) {
            open();
            return 0;
        }
        // Needed even after prepareNow: a statement prepared earlier outlives a commit, and then
        // no transaction may be running.
        transaction_->ensureStarted();
        BusyScope busy(*connection_);
        std::vector<unsigned char> input;
        Firebird::IMessageMetadata* meta = nullptr;
        buildInput(input, meta);
        fb::Status status;
        // True for statements that give back one row without a cursor, for instance INSERT with
        // RETURNING a single row.
        const bool hasOutput = !outBuffer_.empty();
        const ServerCall call(connection_);
        handle_->execute(&status, transaction_->handle(), meta, input.empty() ? nullptr : input.data(),
                         hasOutput ? outMeta_.get() : nullptr, hasOutput ? outBuffer_.data() : nullptr);
        call.check(status);
        std::uint64_t rows = 0;
        if (countRows) {
            rows = handle_->getAffectedRecords(&status);
            call.check(status);
        }
        // The row can now be read through field although no cursor exists: isOpen stays false and
        // eof true, and hasRow_ alone makes it readable.
        if (hasOutput) {
            refreshFields();
            hasRow_ = true;
        }
        return rows;
    });
}

void Statement::open()
{
    // Done before anything can fail, so an unsuccessful open leaves no row of the previous one
    // readable.
    close();
    withReconnect([&] {
        prepareNow();
        transaction_->ensureStarted();
        BusyScope busy(*connection_);
        std::vector<unsigned char> input;
        Firebird::IMessageMetadata* meta = nullptr;
        buildInput(input, meta);
        fb::Status status;
        {
            const ServerCall call(connection_);
            cursor_.reset(handle_->openCursor(&status, transaction_->handle(), meta,
                                              input.empty() ? nullptr : input.data(), outMeta_.get(), 0));
            call.check(status);
        }
        // Ties the cursor to the transaction as it is now, for isOpen to compare.
        cursorGeneration_ = transaction_->generation();
        hasRow_ = false;
        // close left eof_ set, and next returns at once while it is, so it must be cleared before
        // the first fetch. That fetch is part of the retried block: a link lost there opens the
        // query anew.
        eof_ = false;
        next();
    });
}

bool Statement::isOpen() const
{
    // A cursor opened in generation 1 is gone after a commit (2) and stays gone when the
    // transaction starts again (3), though active() is true once more. Commit-retaining raises
    // nothing, so the cursor remains open.
    return cursor_ && transaction_->active() && cursorGeneration_ == transaction_->generation();
}

void Statement::next()
{
    if (!isOpen())
        throw Error(name_ + ": Cannot perform this operation on a closed dataset");
    if (eof_)
        return;
    fb::Status status;
    const ServerCall call(connection_);
    // Each row overwrites the last in the same buffer, so a Field reference kept from an earlier
    // row shows the new one.
    const int result = cursor_->fetchNext(&status, outBuffer_.data());
    call.check(status);
    if (result == Firebird::IStatus::RESULT_OK) {
        refreshFields();
        hasRow_ = true;
    } else {
        // hasRow_ is left as it was: after the last row it stays true and field goes on using
        // fields_, while for an empty result it is still false and the columns read as null.
        eof_ = true;
    }
}

void Statement::close() { closeCursorQuietly(); }

// Reports no failure, as it also runs from the destructor and while transactions end.
void Statement::closeCursorQuietly()
{
    if (cursor_) {
        fb::Status status;
        {
            const ServerCall call(connection_);
            cursor_->close(&status);
        }
        // A successful close releases the cursor object itself, a failed one leaves it to us, so
        // the reference has to learn the outcome.
        cursor_.endedBy(status);
    }
    // Also done when there was no cursor, which discards a row that execute had left readable.
    eof_ = true;
    hasRow_ = false;
}

void Statement::freeQuietly()
{
    // The cursor depends on the statement's handle and has to go first. The text, the names and
    // the bound values are kept, so the statement can be prepared again and run with the same
    // parameters.
    closeCursorQuietly();
    boundMeta_.reset();
    // Emptied along with boundMeta_, so that nulls do not take over types described for an earlier
    // preparation.
    boundSlots_.clear();
    inMeta_.reset();
    outMeta_.reset();
    if (handle_) {
        fb::Status status;
        {
            const ServerCall call(connection_);
            handle_->free(&status);
        }
        handle_.endedBy(status);
    }
    fields_.clear();
    nullFields_.clear();
    nullOffsets_.clear();
    columnIndex_.clear();
    outBuffer_.clear();
}

int Statement::fieldIndex(const std::string& name) const
{
    // The columns are known from preparation on, before any row is read; without a prepared handle
    // every name gives -1.
    const auto it = columnIndex_.find(upperAscii(name));
    return it == columnIndex_.end() ? -1 : it->second;
}

void Statement::checkReadable() const
{
    // Either an open cursor, even one without rows, or a row left by execute is enough to read
    // from.
    if (!prepared() || (!isOpen() && !hasRow_))
        throw Error(name_ + ": Cannot perform this operation on a closed dataset");
}

const Field& Statement::field(int index) const
{
    checkReadable();
    if (index < 0 || index >= static_cast<int>(fields_.size()))
        throw Error(name_ + ": field index out of range");
    return hasRow_ ? fields_[static_cast<std::size_t>(index)] : nullFields_[static_cast<std::size_t>(index)];
}

int Statement::requiredFieldIndex(const std::string& name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Error(name_ + ": Field '" + upperAscii(name) + "' not found");
    return index;
}

const Field& Statement::field(const std::string& name) const
{
    // Checked before the name is looked up: an unprepared statement has no columns, and would
    // otherwise complain of a missing field instead of a closed dataset.
    checkReadable();
    return field(requiredFieldIndex(name));
}

int Statement::fieldCount() const { return static_cast<int>(fields_.size()); }

}  // namespace firebird
