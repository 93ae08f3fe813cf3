// The undo journal's file: a CBOR sequence (RFC 8742), written only by
// appending. First a header (a map: what the file is, its version, the run's
// start, edition, branch and pharmacy database), then one item per product
// written (an array: its code, what it held before the write and what the
// write left, then the list's barcode and description and the product's
// class, for the report), appended in batches before each commit. A product
// written twice has two items: the reader keeps the first "before" and every
// "after". A cut last item (a write that a crash or a full disk stopped) is
// no item: the commit it was for never happened.
//
// Since version 2 the journal also holds what the run's report is made of,
// so that a report the run could not write (killed, a power cut, a commit
// whose answer was lost) is written afterwards from it: each save starts
// with a mark ({"lote": n}), the rows of the list that were not written are
// items of their own ({"fora": [barcode, description, why]}), and once the
// report is written with everything the journal holds as committed, a
// closing item names it ({"relatorio": "<file name>"}). Version 1 files are
// read as before: they have none of these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "data/ProductState.h"
#include "update/RowOutcome.h"

namespace undo {

// What a journal says of its run.
struct JournalHeader {
    int version = 0;
    QDateTime startedAt;
    int edition = 0;
    std::int32_t branchCode = 0;
    QString branchCnpj;
    QString pharmacyHost;
    QString pharmacyDatabase;
};

// One product's price row at the branch (empty: none) and supplier mark.
struct ProductHeld {
    std::optional<data::StoredPriceRow> priceRow;
    data::SupplierMark mark;
    bool operator==(const ProductHeld&) const = default;
    // The same but for the margin, which the closing statements recompute.
    bool sameButMargin(const ProductHeld& other) const;
};

// One item: a product before and after one write, and what the report says
// of its row (empty in a version 1 file).
struct JournalEntry {
    std::int32_t productCode = 0;
    ProductHeld before;
    ProductHeld after;
    std::string barcode;
    std::string description;
    std::string classCode;
};

// One write as it was saved: the entry and the save it went with (counted
// from 1; 0 in a version 1 file, which has no marks).
struct JournalWrite {
    JournalEntry entry;
    int save = 0;
};

// A row of the list the run did not write, and why.
struct JournalRowNotWritten {
    std::string barcode;
    std::string description;
    update::RowOutcome outcome = update::RowOutcome::NotFound;
};

// A product as the whole run left it: what it held before the run's first
// write of it and what each write left (the last is what the run left).
struct JournalProduct {
    std::int32_t productCode = 0;
    ProductHeld before;
    std::vector<ProductHeld> afters;
};

namespace format {

inline constexpr int kVersion = 2;
// The header's "formato".
inline constexpr const char* kName = "precos-diario-desfazer";

QByteArray header(const JournalHeader& header);
QByteArray entry(const JournalEntry& entry);
// The mark that starts save number `save`.
QByteArray saveMark(int save);
QByteArray rowNotWritten(const JournalRowNotWritten& row);
// The closing item: the run's report, `reportName` (a file name, no folder),
// holds everything this journal holds as committed.
QByteArray closing(const QString& reportName);
// The header of a file's first bytes; empty when they are not one.
std::optional<JournalHeader> readHeader(const QByteArray& bytes);

// A whole file: its header, how many saves it holds and, when it is
// closed, the report it names; then either its products in the order of
// their first write (to take the run back), or every write in the order of
// the file and the rows not written (to write its report). Empty when it
// has no header.
enum class Reading { Products, Writes };
struct Journal {
    JournalHeader header;
    std::vector<JournalProduct> products;
    std::vector<JournalWrite> writes;
    std::vector<JournalRowNotWritten> rowsNotWritten;
    int saves = 0;
    std::optional<QString> report;
};
std::optional<Journal> read(const QByteArray& bytes, Reading reading = Reading::Products);

}  // namespace format
}  // namespace undo
