// The table CLASSES of the pharmacy database as the class grid uses it:
// every class with its price-supply flag, and the statements that post,
// insert, delete and read back one class. Nothing here commits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firebird/Statement.h"

namespace firebird {
class Transaction;
}

namespace data {

struct ClassRecord {
    std::optional<std::string> code;        // CLA_CODIGO, up to 3 characters
    std::optional<std::string> name;        // CLA_DESCRICAO, up to 40 characters
    std::optional<int> receivesPrices;      // CLA_ABASTECERPRECO, 16-bit; 1 = receives prices

    bool operator==(const ClassRecord&) const = default;
};

class ClassTable {
public:
    explicit ClassTable(firebird::Transaction& pharmacyTransaction);

    // Every class in the order of its name. Starts the transaction when needed.
    std::vector<ClassRecord> readAll();
    // Whether a listed column has a default or a computed value on the server.
    bool hasServerValues();

    // A null `oldCode` or `flag` is sent as null. Each gives the number of
    // rows the server touched.
    std::uint64_t setFlag(const std::optional<std::string>& oldCode, std::optional<int> flag);
    std::uint64_t insert(std::optional<int> flag);
    std::uint64_t remove(const std::optional<std::string>& oldCode);
    // The class as stored now; empty when no row has `code`.
    std::optional<ClassRecord> readBack(const std::optional<std::string>& code);

private:
    firebird::Statement listClasses_;
    firebird::Statement setClassFlag_;
    firebird::Statement insertClass_;
    firebird::Statement deleteClass_;
    firebird::Statement readClassBack_;
};

}  // namespace data
