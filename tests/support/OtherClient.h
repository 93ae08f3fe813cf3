// Helpers shared by the class-list and class-grid tests: a trigger that
// counts the modify statements reaching a class, and another client of the
// same database with its own transaction.
#pragma once

#include <optional>
#include <string>

#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"
#include "support/TestServer.h"

namespace testsupport {

// CLA_TOTALMETA goes up by one on every update of the row.
inline const char* kUpdateCounter = R"(
SET TERM ^ ;
CREATE TRIGGER CLASSES_COUNT_UPDATES FOR CLASSES BEFORE UPDATE AS
BEGIN
  NEW.CLA_TOTALMETA = COALESCE(OLD.CLA_TOTALMETA, 0) + 1;
END^
SET TERM ; ^
)";

class OtherClient {
public:
    explicit OtherClient(const TestDatabase& database)
        : connection_("other client", database.settings()), transaction_(connection_, firebird::Isolation::ReadCommittedNoWait)
    {
        connection_.open();
    }
    ~OtherClient()
    {
        if (transaction_.active())
            transaction_.rollback();
    }

    void run(const std::string& sql)
    {
        firebird::Statement statement(transaction_);
        statement.setSql(sql);
        statement.execute();
    }
    void commit() { transaction_.commitRetaining(); }
    void rollback() { transaction_.rollback(); }

    int count() { return readInt("select count(*) as V from CLASSES").value_or(-1); }
    bool exists(const std::string& code)
    {
        return readInt("select count(*) as V from CLASSES where CLA_CODIGO = '" + code + "'") == 1;
    }
    std::optional<int> flag(const std::string& code)
    {
        return readInt("select CLA_ABASTECERPRECO as V from CLASSES where CLA_CODIGO = '" + code + "'");
    }
    int updates(const std::string& code)
    {
        return readInt("select coalesce(CLA_TOTALMETA, 0) as V from CLASSES where CLA_CODIGO = '" + code + "'")
            .value_or(0);
    }

private:
    std::optional<int> readInt(const std::string& sql)
    {
        firebird::Statement query(transaction_);
        query.setSql(sql);
        query.open();
        std::optional<int> value;
        if (!query.eof() && !query.field("V").isNull())
            value = query.field("V").asInt();
        query.close();
        return value;
    }

    firebird::Connection connection_;
    firebird::Transaction transaction_;
};

}  // namespace testsupport
