// What a pharmacy database is, as its server says, whatever name reached it:
// the file the server opened (an alias and the host's spelling resolved) and
// the moment the database was made (a restore or a new database at the same
// place is another). Read from MON$DATABASE, which every user sees, on
// Firebird 3 and 4 alike.
#pragma once

#include <string>

namespace firebird {
class Transaction;
}

namespace data {

struct DatabaseIdentity {
    std::string file;     // MON$DATABASE_NAME
    std::string created;  // MON$CREATION_DATE as "yyyy-mm-dd hh:mm:ss.ffff"

    bool empty() const { return file.empty(); }
    // The same database: the same file made at the same moment. Firebird 4
    // shows the moment in the session's time zone, which may have moved
    // between two runs (a server's zone or its summer time changed): moments
    // apart by whole quarters of an hour, at most a day, count as one.
    bool sameAs(const DatabaseIdentity& other) const;
};

// The identity of the database `transaction` is attached to.
DatabaseIdentity readDatabaseIdentity(firebird::Transaction& transaction);

}  // namespace data
