// Reports written after their run. An update run writes its report when it
// ends; a run killed, cut off by a power failure or left without the answer
// to a commit ends without it, or with one that may lack its last batch.
// Its undo journal holds what the report is made of and is closed only once
// the report is whole (undo/JournalWriter.h), so the next start of the
// program finds the journals left open, reads back from the pharmacy
// database whether their last save was committed, writes the report under
// the run's own name (replacing a report that may lack that save) with a
// last line saying it was completed afterwards, logs it, and closes the
// journal.
//
// Only journals whose run is over may be completed: the caller holds the
// branch's run lock.
#pragma once

#include <cstdint>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "undo/JournalFormat.h"
#include "undo/JournalIndex.h"

namespace firebird {
class Transaction;
}

namespace undo {

// One report written afterwards.
struct LateReport {
    QString journalPath;
    QString reportPath;
    JournalHeader header;
    // What the run had done: the summary as its closing box words it.
    QString summary;
    // Whether the run itself wrote a report (it then failed with its last
    // commit unanswered); the reading back of that commit, when there was one.
    bool replacedRunsOwn = false;
    enum class LastSave { None, Committed, NotCommitted } lastSave = LastSave::None;
    // Empty when written; else why not (the journal stays open).
    QString problem;

    // A sentence for the box, the summary and the log.
    QString text() const;
};

class LateReports {
public:
    // The journals in `folder` of this pharmacy database and branch whose run
    // ended without a whole report, oldest first. Cheap: only the first and
    // last bytes of each journal are read.
    // A journal whose closing part was cut short on its way to the disk is
    // closed all the same: its run wrote its report.
    static QStringList pending(const QString& folder, const PharmacyKey& key);

    // Writes the report of each of `journals` (as pending gives them), reading
    // the pharmacy database in `pharmacy`; `now` goes to each report's last
    // line and to the log of `folder`. A journal that is not sound or not of
    // `key` (undo/JournalCheck.h) writes nothing.
    static std::vector<LateReport> write(firebird::Transaction& pharmacy, const QStringList& journals,
                                         const QString& folder, const QDateTime& now, const PharmacyKey& key);

    // The rows of the report a journal read by writes would make, every save
    // counted (-1 when it cannot be made), and the rows of a report file.
    static qsizetype reportRows(const format::Journal& journal);
    static qsizetype reportRows(const QString& path);

};

}  // namespace undo
