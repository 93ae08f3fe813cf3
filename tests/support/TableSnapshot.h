// Every table of a test database as another client sees it, to compare a
// database before and after something that must leave it alone, or two
// databases that the same work went through.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "support/TestServer.h"

namespace testsupport {

// Per table of the database (its own tables, by name): a line "TABLE <name>",
// then its rows as committedRows gives them, sorted; a column named in
// `masked` ("PRODUTOS_PRECOS.ULTIMA_ALTERACAO") reads "*". Then the value of
// each generator.
std::vector<std::string> tableSnapshot(const TestDatabase& database, const std::set<std::string>& masked = {});

}  // namespace testsupport
