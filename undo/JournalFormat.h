// The undo journal's file: a CBOR sequence (RFC 8742), written only by
// appending. First a header (a map: what the file is, its version, the run's
// start, edition, branch and pharmacy database), then one item per product
// written (an array: its code, what it held before the write and what the
// write left), appended in batches before each commit. A product written
// twice has two items: the reader keeps the first "before" and every
// "after". A cut last item (a write that a crash or a full disk stopped) is
// no item: the commit it was for never happened.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "data/ProductState.h"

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

// One item: a product before and after one write.
struct JournalEntry {
    std::int32_t productCode = 0;
    ProductHeld before;
    ProductHeld after;
};

// A product as the whole run left it: what it held before the run's first
// write of it and what each write left (the last is what the run left).
struct JournalProduct {
    std::int32_t productCode = 0;
    ProductHeld before;
    std::vector<ProductHeld> afters;
};

namespace format {

inline constexpr int kVersion = 1;
// The header's "formato".
inline constexpr const char* kName = "precos-diario-desfazer";

QByteArray header(const JournalHeader& header);
QByteArray entry(const JournalEntry& entry);

// The header of a file's first bytes; empty when they are not one.
std::optional<JournalHeader> readHeader(const QByteArray& bytes);

// A whole file: its header and its products in the order of their first
// write; empty when it has no header.
struct Journal {
    JournalHeader header;
    std::vector<JournalProduct> products;
};
std::optional<Journal> read(const QByteArray& bytes);

}  // namespace format
}  // namespace undo
