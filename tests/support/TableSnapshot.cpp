// Reading every table of a test database.
#include "support/TableSnapshot.h"

#include <algorithm>
#include <map>

#include "support/CommittedRows.h"

namespace testsupport {

// Turns a database into a flat list of lines that can be compared with another such list. The
// system tables give the columns of each user table, a select built from them reads its rows, and
// the generators' values close the list. Tables come in name order and columns by field position,
// so the order does not depend on how the server returns rows.
std::vector<std::string> tableSnapshot(const TestDatabase& database, const std::set<std::string>& masked)
{
    std::map<std::string, std::vector<std::string>> columns;
    for (const std::string& row : committedRows(
             database,
             "select trim(rf.rdb$relation_name) || '|' || trim(rf.rdb$field_name) from rdb$relation_fields rf "
             "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
             "where coalesce(r.rdb$system_flag, 0) = 0 and r.rdb$view_blr is null "
             "order by rf.rdb$relation_name, rf.rdb$field_position")) {
        const std::size_t bar = row.find('|');
        columns[row.substr(0, bar)].push_back(row.substr(bar + 1));
    }
    std::vector<std::string> snapshot;
    for (const auto& [table, names] : columns) {
        std::string select;
        // A masked column stays in the select as the literal '*': it keeps its place, and its real
        // value cannot affect the sort below.
        for (const std::string& name : names)
            select += (select.empty() ? "" : ", ") +
                      (masked.count(table + "." + name) ? std::string("'*'") : "\"" + name + "\"");
        std::vector<std::string> rows = committedRows(database, "select " + select + " from \"" + table + "\"");
        std::sort(rows.begin(), rows.end());
        snapshot.push_back("TABLE " + table);
        snapshot.insert(snapshot.end(), rows.begin(), rows.end());
    }
    // gen_id with a step of 0 reads a generator without advancing it; rdb$database holds a single
    // row, hence at(0).
    for (const std::string& generator : committedRows(
             database, "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
                       "order by rdb$generator_name"))
        snapshot.push_back("GENERATOR " + generator + " " +
                           committedRows(database, "select gen_id(\"" + generator + "\", 0) from rdb$database").at(0));
    return snapshot;
}

}  // namespace testsupport
