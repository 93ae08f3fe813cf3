// The table DOWNLOADS of the download log on the price server: one row per
// client (named by its branch's CNPJ) and day on which it downloaded prices.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firebird/Statement.h"
#include "firebird/Types.h"

namespace firebird {
class Transaction;
}

namespace data {

struct DownloadRow {
    std::string cnpj;         // CLI_CNPJ, VARCHAR(18)
    firebird::Timestamp day;        // DOW_DATA: the day, at midnight when the tool writes it
    std::string startTime;    // DOW_HORA_INICIAL, VARCHAR(8): the run's start time as shown
    std::string endTime;      // DOW_HORA_FINAL, VARCHAR(8): the run's end time as shown
    int edition = 0;          // PRE_NUMERO: the edition downloaded
    std::string publication;  // REVISTA, VARCHAR(10): always "PALVOR"
};

// What the gate shows of an earlier download.
struct EarlierDownload {
    firebird::Timestamp day;             // DOW_DATA
    std::string endTime;           // DOW_HORA_FINAL
    int edition = 0;               // PRE_NUMERO
};

// The columns the gate reads and the download record writes.
inline constexpr std::array<std::string_view, 6> kDownloadLogColumns{
    "CLI_CNPJ", "DOW_DATA", "DOW_HORA_INICIAL", "DOW_HORA_FINAL", "PRE_NUMERO", "REVISTA"};

// Those of them that DOWNLOADS lacks in the database of `transaction`, in
// that order: all of them when it has no such table.
std::vector<std::string> missingDownloadLogColumns(firebird::Transaction& downloadLogTransaction);

class DownloadLogTable {
public:
    explicit DownloadLogTable(firebird::Transaction& downloadLogTransaction);

    // The first row the server returns for `cnpj`, whatever its day or
    // edition (the statement has no order); empty when there is none.
    std::optional<EarlierDownload> firstOfClient(const std::string& cnpj);
    // Inserts `row` as it is; texts longer than their columns fail.
    void insert(const DownloadRow& row);

    bool gateOpen() const { return downloadsOfClient_.isOpen(); }

private:
    firebird::Statement downloadsOfClient_;
    firebird::Statement recordDownload_;
};

}  // namespace data
