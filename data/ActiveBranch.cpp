// The active-branch query.
#include "data/ActiveBranch.h"

#include "data/Sql.h"

namespace data {

ActiveBranchQuery::ActiveBranchQuery(firebird::Transaction& tr) : activeBranch_(tr, sql::activeBranch.name, sql::activeBranch.text)
{
}

Branch ActiveBranchQuery::read()
{
    activeBranch_.close();
    activeBranch_.open();
    Branch b;
    b.found = !activeBranch_.eof();
    b.cnpj = activeBranch_.field("FIL_CNPJ").asText();
    b.priceType = activeBranch_.field("FIL_TIPOPRECO").asInt();
    b.state = activeBranch_.field("FIL_UF").asText();
    b.code = activeBranch_.field("FIL_CODIGO").asInt();
    activeBranch_.close();
    return b;
}

}  // namespace data
