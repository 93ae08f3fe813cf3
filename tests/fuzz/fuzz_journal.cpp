// Fuzz target for the undo journal's reader (undo/JournalFormat).
//
// Besides running clean under AddressSanitizer and UBSan, every input must
// keep these properties, read by products and by writes alike:
//  - a reading that says the file is damaged holds nothing else: no product,
//    no write, no row, no cut save;
//  - what a file holds that was read whole never exceeds what it says
//    (wholeSize is within the file);
//  - the file cut anywhere reads without crashing, and a sound version 3
//    file that is closed, with one byte changed (where the input's own bytes
//    say), reads as damaged or as no more than the same run: every product
//    it holds is the whole file's, with the same "before" and the first of
//    the same "afters". A changed byte never passes for other prices. (It may
//    break the last save's seal alone: that save then reads as cut short,
//    and the database is asked whether its commit happened.)
// Seeds in tests/fuzz/corpus/journal/ are journals written by the writer
// itself: sound, open, closed, cut, and of version 2.
#include "undo/JournalFormat.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace data {
// The reader never compares rows; the comparison lives with the queries,
// which this target does not link.
bool StoredPriceRow::sameButMargin(const StoredPriceRow& other) const { return money == other.money; }
}  // namespace data

namespace {

void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void readBoth(const QByteArray& bytes)
{
    for (auto reading : {undo::format::Reading::Products, undo::format::Reading::Writes}) {
        const auto journal = undo::format::read(bytes, reading);
        if (!journal)
            continue;
        check(journal->wholeSize >= 0 && journal->wholeSize <= bytes.size(), "wholeSize within the file");
        if (!journal->damage.isEmpty())
            check(journal->products.empty() && journal->writes.empty() && journal->rowsNotWritten.empty() &&
                      journal->cutSave.empty(),
                  "a damaged journal holds nothing");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    readBoth(bytes);
    if (bytes.isEmpty())
        return 0;
    std::uint32_t spot = 2166136261u;
    for (const char c : bytes)
        spot = (spot ^ static_cast<std::uint8_t>(c)) * 16777619u;
    readBoth(bytes.left(spot % bytes.size()));

    const auto whole = undo::format::read(bytes);
    if (!whole || !whole->damage.isEmpty() || whole->header.version < 3 || !whole->report ||
        whole->report->isEmpty())
        return 0;
    QByteArray changed = bytes;
    const qsizetype at = (spot >> 8) % changed.size();
    changed[at] = static_cast<char>(changed[at] ^ static_cast<char>(1 + (spot & 0x7F)));
    const auto read = undo::format::read(changed);
    if (read && read->damage.isEmpty()) {
        check(read->saves <= whole->saves, "a changed byte adds no save");
        for (const undo::JournalProduct& p : read->products) {
            const undo::JournalProduct* same = nullptr;
            for (const undo::JournalProduct& w : whole->products)
                if (w.productCode == p.productCode)
                    same = &w;
            check(same != nullptr, "a changed byte adds no product");
            check(same->before == p.before, "a changed byte never passes for another price before");
            check(p.afters.size() <= same->afters.size() &&
                      std::equal(p.afters.begin(), p.afters.end(), same->afters.begin()),
                  "a changed byte never passes for another price after");
        }
    }
    return 0;
}
