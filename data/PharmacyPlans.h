// PharmacyPlans: how the pharmacy's server means to run the run's own
// statements on a database as the pharmacy left it (its indexes and their
// statistics), for the installation check. A lookup that reads a large
// table whole (NATURAL) is hundreds of times slower on a large catalogue:
// each such table is named, with the statements that bring its indexes
// back (statistics recomputed, an index made active again).
#pragma once

#include <string>
#include <vector>

namespace firebird {
class Transaction;
}

namespace data {

struct StatementPlan {
    std::string role;                       // "busca do produto pelo código de barras"
    std::string plan;                       // the server's own text, on one line
    std::vector<std::string> readWhole;     // large tables it reads whole: CODBARRAS, PRODUTOS_PRECOS, PRODUTOS
};

// The plans of the product lookup, the price write and the supplier mark.
std::vector<StatementPlan> pharmacyPlans(firebird::Transaction& transaction);

// The large tables `plan` reads whole, by the aliases and names the run's
// statements use. Pure.
std::vector<std::string> tablesReadWhole(const std::string& plan);

// "SET STATISTICS INDEX X;" for each active index of `table`, "ALTER INDEX
// X ACTIVE;" for each inactive one.
std::vector<std::string> indexCommands(firebird::Transaction& transaction, const std::string& table);

}  // namespace data
