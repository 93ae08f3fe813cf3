// PharmacyPlans: the plans asked of the server, and what they read whole.
#include "data/PharmacyPlans.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "data/BatchBlock.h"
#include "data/Sql.h"
#include "firebird/Connection.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

namespace data {
namespace {

// The run's aliases, and the tables themselves as a write's plan names them.
const std::map<std::string, std::string>& largeTables()
{
    static const std::map<std::string, std::string> tables{
        {"CB", "CODBARRAS"},          {"CODBARRAS", "CODBARRAS"}, {"PR", "PRODUTOS_PRECOS"},
        {"BR", "PRODUTOS_PRECOS"},    {"PRODUTOS_PRECOS", "PRODUTOS_PRECOS"},
        {"P", "PRODUTOS"},            {"PRODUTOS", "PRODUTOS"},
    };
    return tables;
}

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

}  // namespace

std::vector<std::string> tablesReadWhole(const std::string& plan)
{
    std::vector<std::string> tables;
    const std::string natural = " NATURAL";
    for (std::size_t at = plan.find(natural); at != std::string::npos; at = plan.find(natural, at + 1)) {
        std::size_t start = at;
        while (start > 0 && nameChar(plan[start - 1]))
            --start;
        std::string name = plan.substr(start, at - start);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const auto table = largeTables().find(name);
        if (table != largeTables().end() &&
            std::find(tables.begin(), tables.end(), table->second) == tables.end())
            tables.push_back(table->second);
    }
    return tables;
}

std::vector<StatementPlan> pharmacyPlans(firebird::Transaction& transaction)
{
    // The lookup as the run asks it.
    const std::string lookup =
        batch::productsByBarcodesText(firebird::charsetName(transaction.connection().charset()));
    const std::pair<const char*, NamedSql> statements[] = {
        {"busca do produto pelo código de barras", NamedSql{batch::productsByBarcodesName, lookup}},
        {"gravação do preço", sql::writePrice},
        {"marca do fornecedor", sql::markSupplier},
    };
    std::vector<StatementPlan> plans;
    for (const auto& [role, named] : statements) {
        firebird::Statement statement(transaction, named.name, named.text);
        std::string plan = statement.plan();
        std::replace(plan.begin(), plan.end(), '\n', ' ');
        plans.push_back(StatementPlan{role, plan, tablesReadWhole(plan)});
    }
    return plans;
}

std::vector<std::string> indexCommands(firebird::Transaction& transaction, const std::string& table)
{
    firebird::Statement indexes(transaction, sql::tableIndexes.name, sql::tableIndexes.text);
    indexes.setText("TABLE", table);
    std::vector<std::string> commands;
    for (indexes.open(); !indexes.eof(); indexes.next())
        commands.push_back(indexes.field(1).asInt() == 1
                               ? "ALTER INDEX " + indexes.field(0).asText() + " ACTIVE;"
                               : "SET STATISTICS INDEX " + indexes.field(0).asText() + ";");
    indexes.close();
    return commands;
}

}  // namespace data
