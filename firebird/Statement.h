// A statement on one connection and transaction: its text is set as a whole,
// ":NAME" parameters are bound by name (or, for statements with many of
// them, through a Parameter found once by name), it is prepared once and
// executed or opened as often as wanted. Queries are read row by row;
// columns are found by name without regard to case, the first of two
// columns of one name counting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "firebird/Charset.h"
#include "firebird/Field.h"
#include "firebird/Ref.h"
#include "firebird/Types.h"

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}  // namespace Firebird

namespace firebird {

class Connection;
class Transaction;

// A named parameter of one statement's text, found once by
// Statement::parameter: binding through it costs no search by name.
class Parameter {
public:
    Parameter() = default;

private:
    friend class Statement;
    explicit Parameter(int slot) : slot_(slot) {}
    int slot_ = -1;
};

class Statement {
public:
    // `name` appears in the layer's own messages (a missing column, a closed query).
    Statement(Transaction& transaction, std::string name = "query");
    // A statement with its text from the start.
    Statement(Transaction& transaction, std::string_view name, std::string_view text);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& name() const { return name_; }
    Transaction& transaction() const { return *transaction_; }
    void setSql(std::string text);
    const std::string& sql() const { return sql_; }

    void prepare();                    // also done by execute/open when needed
    // The server's plan for the statement, prepared if it is not yet:
    // "PLAN JOIN (CB INDEX (…), …)"; empty when the server gives none.
    std::string plan();
    bool prepared() const { return static_cast<bool>(handle_); }

    // Parameters, by name without regard to case. An unbound parameter is
    // null; a bound one keeps its value for every later execution until it
    // is bound again.
    void setNull(const std::string& name);
    void setInt(const std::string& name, std::int32_t value);
    void setText(const std::string& name, const std::string& utf8);
    void setDecimal(const std::string& name, Decimal value);
    void setDouble(const std::string& name, double value);
    void setDate(const std::string& name, Date value);
    void setTimestamp(const std::string& name, Timestamp value);

    // The same through a parameter found once; it stays valid until the
    // text is set anew. Fails with a message naming an unknown parameter.
    Parameter parameter(const std::string& name) const;
    int parameterCount() const { return static_cast<int>(slotNames_.size()); }   // distinct names
    void setNull(Parameter p);
    void setInt(Parameter p, std::int32_t value);
    void setText(Parameter p, const std::string& utf8);
    void setDecimal(Parameter p, Decimal value);
    void setDouble(Parameter p, double value);
    void setDate(Parameter p, Date value);
    void setTimestamp(Parameter p, Timestamp value);

    // Runs a statement that returns no rows.
    void execute();
    // The same, and gives the rows it affected: asking for the count is one
    // more round trip to the server, so only callers that need it ask.
    std::uint64_t executeCountingRows();

    // Opens a query and moves to its first row.
    void open();
    bool isOpen() const;
    bool eof() const { return !isOpen() || eof_; }
    void next();
    void close();

    // The current row. On a query that returned no rows every column reads as null.
    const Field& field(const std::string& name) const;
    int fieldIndex(const std::string& name) const;   // -1 when the result has no such column
    // The same, failing with a message naming the column when there is none.
    int requiredFieldIndex(const std::string& name) const;
    const Field& field(int index) const;
    int fieldCount() const;

private:
    friend class Connection;
    friend class Transaction;

    using Value = std::variant<std::monostate, std::int32_t, std::string, Decimal, double, Date, Timestamp>;
    // How a bound value travels in the input message: its nullable SQL type,
    // length, scale and character set; all 0 where a null's place has not
    // been described (the server's own type, made nullable).
    struct Slot {
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
        unsigned charset = 0;
        bool operator==(const Slot&) const = default;
    };
    // `text`: a text value as the connection carries it.
    static Slot slotOf(const Value& value, const std::string& text, Charset charset);

    void bind(const std::string& name, Value value);
    void bind(Parameter p, Value value);
    void prepareNow();
    void buildInput(std::vector<unsigned char>& buffer, Firebird::IMessageMetadata*& meta);
    void describeInput(const std::vector<const Value*>& values, const std::vector<std::string>& texts);
    void describeOutput();
    void refreshFields();
    void checkReadable() const;
    std::uint64_t run(bool countRows);
    template <class Fn> auto withReconnect(Fn&& fn);
    void closeCursorQuietly();
    void freeQuietly();
    void detachFromConnection() { connection_ = nullptr; }

    Transaction* transaction_;
    Connection* connection_;
    std::string name_;
    std::string sql_;
    std::string serverSql_;                        // sql_ with '?' for each ":NAME"
    std::vector<std::string> slotNames_;           // each name once, upper case, in order of first use
    std::map<std::string, int> slotByName_;
    std::vector<int> slotOfMarker_;                // one per '?': which name it stands for
    std::vector<Value> values_;                    // one per name
    fb::Ref<Firebird::IStatement> handle_;
    fb::Ref<Firebird::IMessageMetadata> inMeta_;      // as prepared
    fb::Ref<Firebird::IMessageMetadata> boundMeta_;   // as last bound
    std::vector<Slot> boundSlots_;                  // per parameter, as the last description carries it
    fb::Ref<Firebird::IMessageMetadata> outMeta_;
    fb::Ref<Firebird::IResultSet> cursor_;
    std::uint64_t cursorGeneration_ = 0;
    bool isSelect_ = false;
    bool eof_ = true;
    bool hasRow_ = false;
    std::vector<unsigned char> outBuffer_;
    std::vector<unsigned> nullOffsets_;
    std::map<std::string, int> columnIndex_;
    std::vector<Field> fields_;
    std::vector<Field> nullFields_;
};

}  // namespace firebird
