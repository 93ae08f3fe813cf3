// The active branch: the first branch with FIL_SITUACAO 1 that the server returns.
#pragma once

#include <string>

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
    bool found = false;      // false: no branch has FIL_SITUACAO 1
};

class ActiveBranchQuery {
public:
    explicit ActiveBranchQuery(firebird::Transaction& pharmacyTransaction);
    // With no active branch every column reads as null: empty texts and zeros.
    Branch read();

private:
    firebird::Statement activeBranch_;
};

}  // namespace data
