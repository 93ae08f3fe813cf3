// Where the undo journals are and which one to take back: the journals
// ("atualizacao-<yyyy-MM-dd-HHmmss>.diario") lie beside the runs' reports;
// a journal taken back is renamed to ".desfeito". The one to take back for a
// pharmacy database and branch is the newest of theirs not taken back, so a
// later run not taken back always comes before an earlier one.
#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "undo/JournalFormat.h"

namespace undo {

struct JournalFile {
    QString path;
    JournalHeader header;
};

class JournalIndex {
public:
    // The journal of a run started at `startedAt`, in `folder`.
    static QString pathFor(const QString& folder, const QDateTime& startedAt);

    // The journals in `folder` of this database and branch not taken back,
    // oldest first (only their headers are read).
    static std::vector<JournalFile> journalsOf(const QString& folder, const QString& pharmacyHost,
                                               const QString& pharmacyDatabase, std::int32_t branchCode);

    // The newest journal in `folder` of this database and branch not taken
    // back; nothing when there is none.
    static std::optional<JournalFile> newestToTakeBack(const QString& folder, const QString& pharmacyHost,
                                                       const QString& pharmacyDatabase, std::int32_t branchCode);

    // Marks `path` taken back: renamed, so it is never offered again. Empty
    // on success, else why not.
    static QString markTakenBack(const QString& path);
    static QString takenBackPath(const QString& path);
    // The report of the run whose journal is `path`: its name, with ".csv".
    static QString reportPathFor(const QString& path);
};

}  // namespace undo
