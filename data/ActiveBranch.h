// The active branch: the first branch with FIL_SITUACAO 1 that the server returns.
#pragma once

#include <string>
#include <vector>

#include "firebird/Statement.h"

namespace firebird {
class Transaction;
}

namespace data {

struct Branch {
    std::string cnpj;        // FIL_CNPJ
    int priceType = 0;       // FIL_TIPOPRECO: the price-type code (175 is 17.5 %)
    std::string state;       // FIL_UF: two-letter state code
    int code = 0;            // FIL_CODIGO
    std::string name;        // FIL_NOME, where the table has it
    bool found = false;      // false: no branch has FIL_SITUACAO 1
};

class ActiveBranchQuery {
public:
    explicit ActiveBranchQuery(firebird::Transaction& pharmacyTransaction);
    // With no active branch every column reads as null: empty texts and zeros.
    Branch read();
    // Every branch marked active, in the server's order: the first is the
    // one read() gives. More than one is a fault of the pharmacy's data.
    std::vector<Branch> readAll();

private:
    firebird::Statement activeBranch_;
};

}  // namespace data
