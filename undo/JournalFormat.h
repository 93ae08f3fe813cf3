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
//
// Since version 3 the journal proves itself. Its header names the run by what
// it is: the pharmacy database as its server knows it (the file the server
// opened and when the database was made, data/DatabaseIdentity.h), the
// branch and its CNPJ, the edition, a run identifier and the start in UTC.
// The header and then every save, and the closing part, end with a seal of
// fixed size: how many items the part holds, its length in bytes and its
// CRC-32. A whole file is a row of sealed parts. The only incomplete part a
// sound file may have is its last, cut on its way to the disk: a save is
// sealed before its commit, so an unsealed save was never committed (the
// reader drops it and hands back its whole items, for the database to
// confirm); a closing part cut short still says the run wrote its report.
// Anything else, a part whose seal does not match or that cannot be read
// while the file still ends with a seal, is damage, and the file is not
// trusted at all. Versions 1 and 2 have no seals: a cut last item is
// dropped, an item that cannot be read before the end is damage, a changed
// digit goes unseen.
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
    // Since version 3: the run and its database by what they are. Older
    // journals have the start in local time only: startedAtUtc is that time
    // read in this computer's time zone.
    QString runId;
    QDateTime startedAtUtc;
    QString databaseFile;
    QString databaseCreated;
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
// write of it and what each write left (the last is what the run left); and,
// for the undo's report, the barcode the run found it by (a barcode of the
// product in CODBARRAS), the list's description and the product's class, of
// its first write that has them (empty in a version 1 file).
struct JournalProduct {
    std::int32_t productCode = 0;
    ProductHeld before;
    std::vector<ProductHeld> afters;
    std::string barcode;
    std::string description;
    std::string classCode;
};

namespace format {

inline constexpr int kVersion = 3;
// The header's "formato".
inline constexpr const char* kName = "precos-diario-desfazer";
// A seal's size in bytes.
inline constexpr int kSealSize = 21;

// The header, sealed. A header whose version is 1 or 2 is written as those
// versions wrote it, without a seal (to read old journals back in tests).
QByteArray header(const JournalHeader& header);
// The seal that ends `part`, which holds `items` items.
QByteArray seal(const QByteArray& part, int items);
// CRC-32 (the one of zip and PNG) of `bytes`.
std::uint32_t crc32(const QByteArray& bytes);
// Whether `bytes` begin as a journal's header does, a header cut short and an
// empty file included: such a file is a journal, whole or not.
bool looksLikeJournal(const QByteArray& bytes);
QByteArray entry(const JournalEntry& entry);
// The same, appended to `into`.
void appendEntry(QByteArray& into, const JournalEntry& entry);
// The mark that starts save number `save`.
QByteArray saveMark(int save);
QByteArray rowNotWritten(const JournalRowNotWritten& row);
// The closing item: the run's report, `reportName` (a file name, no folder),
// holds everything this journal holds as committed.
QByteArray closing(const QString& reportName);
// The header of a file's first bytes; empty when they are not one (or one of
// a version this program does not know).
std::optional<JournalHeader> readHeader(const QByteArray& bytes);

// A whole file: its header, how many saves it holds and, when it is
// closed, the report it names; then either its products in the order of
// their first write (to take the run back), or every write in the order of
// the file and the rows not written (to write its report). Empty when it
// is no journal (looksLikeJournal); a journal that cannot be trusted says
// why in `damage` and holds nothing else worth using.
enum class Reading { Products, Writes };
struct Journal {
    JournalHeader header;
    std::vector<JournalProduct> products;
    std::vector<JournalWrite> writes;
    std::vector<JournalRowNotWritten> rowsNotWritten;
    int saves = 0;
    // The closing item's report name; an empty name when the closing part was
    // cut on its way to the disk (the run wrote its report all the same).
    std::optional<QString> report;
    // Empty when the file is whole, or cut only inside a save never
    // committed; else what is wrong with it, a phrase for a message ("está
    // cortado no cabeçalho").
    QString damage;
    // Version 3: the whole items of a last save cut short, dropped from the
    // rest; their commit never came, which the database can confirm.
    std::vector<JournalEntry> cutSave;
    // The bytes of the file that are whole parts (what may be appended to).
    qsizetype wholeSize = 0;
};
std::optional<Journal> read(const QByteArray& bytes, Reading reading = Reading::Products);

}  // namespace format
}  // namespace undo
