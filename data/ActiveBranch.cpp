// The active-branch query.
#include "data/ActiveBranch.h"

#include "data/Sql.h"

namespace data {

ActiveBranchQuery::ActiveBranchQuery(firebird::Transaction& tr) : activeBranch_(tr, sql::activeBranch.name, sql::activeBranch.text)
{
}

namespace {

Branch current(const firebird::Statement& branches)
{
    Branch b;
    b.found = !branches.eof();
    b.cnpj = branches.field("FIL_CNPJ").asText();
    b.priceType = branches.field("FIL_TIPOPRECO").asInt();
    b.state = branches.field("FIL_UF").asText();
    b.code = branches.field("FIL_CODIGO").asInt();
    if (branches.fieldIndex("FIL_NOME") >= 0)
        b.name = branches.field("FIL_NOME").asText();
    return b;
}

}  // namespace

Branch ActiveBranchQuery::read()
{
    activeBranch_.close();
    activeBranch_.open();
    const Branch b = current(activeBranch_);
    activeBranch_.close();
    return b;
}

std::vector<Branch> ActiveBranchQuery::readAll()
{
    activeBranch_.close();
    activeBranch_.open();
    std::vector<Branch> all;
    for (; !activeBranch_.eof(); activeBranch_.next())
        all.push_back(current(activeBranch_));
    activeBranch_.close();
    return all;
}

}  // namespace data
