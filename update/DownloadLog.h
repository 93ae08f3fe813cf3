// The download log on the price server: the gate that refuses a client whose
// CNPJ already has a row in DOWNLOADS, and the record that a finished run
// adds to it (AtualizadoDownloads).
#pragma once

#include <optional>
#include <string>

#include <QString>

#include "db/DownloadRow.h"
#include "db/Statement.h"

namespace db {
class Transaction;
}

namespace update {

class RegionalFormat;

class DownloadLog {
public:
    explicit DownloadLog(db::Transaction& downloadLogTransaction);

    // The gate. Empty when the log holds no row for `cnpj`; otherwise the
    // warning to show, built from the first row the server returns, whatever
    // its day or edition. Failures (the log unreachable) reach the caller.
    std::optional<QString> alreadyDownloaded(const std::string& cnpj, const RegionalFormat& format);

    // The record: reconnects the log, inserts `row` with its texts cut to
    // the column widths, commits and closes the connection again. A failure
    // at any step ends the record silently; the run reports success all the
    // same, and with no row the next start of the tool passes the gate.
    // Answers whether the row was committed.
    bool AtualizadoDownloads(const db::DownloadRow& row) noexcept;

    db::Statement qry_select;
    db::Statement tab_DOWNLOADS;

private:
    db::Transaction& transaction_;
};

}  // namespace update
