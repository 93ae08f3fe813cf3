// Where the undo journals are and which one to take back: the journals
// ("atualizacao-<yyyy-MM-dd-HHmmss>.diario") lie beside the runs' reports;
// a journal taken back is renamed to ".desfeito". The one to take back for a
// pharmacy database and branch is the newest of theirs not taken back, so a
// later run not taken back always comes before an earlier one.
//
// A journal is the database's by what the database is (its identity as the
// server gives it, whatever host name or alias reached it), older journals,
// which do not carry it, by the host and path as the settings file spelled
// them. Newest means the latest start in UTC, whatever the file's name or
// the computer's time zone. A file that begins as a journal but whose header
// cannot be read (empty, cut, changed) is of no known run: it blocks the
// undo, with the reason, rather than letting an older run be taken back.
#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "data/DatabaseIdentity.h"
#include "undo/JournalFormat.h"

namespace firebird {
class Transaction;
}
namespace update {
struct Context;
}

namespace undo {

// The pharmacy database and branch whose journals are wanted.
struct PharmacyKey {
    QString host;       // as the pharmacy system's settings file names them (older journals)
    QString database;
    data::DatabaseIdentity identity;  // as the server says
    std::int32_t branchCode = 0;
    QString cnpj;       // the branch's

    // The key of the database `pharmacy` is attached to and the context's branch.
    static PharmacyKey of(firebird::Transaction& pharmacy, const update::Context& context);
    // Whether a header names this database and branch (the CNPJ aside).
    bool names(const JournalHeader& header) const;
};

struct JournalFile {
    QString path;
    JournalHeader header;
    // Why this journal cannot be taken back, a whole sentence; empty when
    // nothing is known against it yet.
    QString problem;
};

// The sentence that refuses the journal at `path`, which `what` ("está
// cortado no cabeçalho").
QString refusal(const QString& path, const QString& what);

class JournalIndex {
public:
    // The journal of a run started at `startedAt`, in `folder`.
    static QString pathFor(const QString& folder, const QDateTime& startedAt);

    // The journals in `folder` of this database and branch not taken back,
    // oldest first (only their headers are read); a journal of this
    // database and branch code but another CNPJ comes with its problem, and
    // files whose header cannot be read come last, with theirs.
    static std::vector<JournalFile> journalsOf(const QString& folder, const PharmacyKey& key);

    // The newest journal in `folder` of this database and branch not taken
    // back; nothing when there is none.
    static std::optional<JournalFile> newestToTakeBack(const QString& folder, const PharmacyKey& key);

    // Marks `path` taken back: renamed, so it is never offered again. Empty
    // on success, else why not.
    static QString markTakenBack(const QString& path);
    static QString takenBackPath(const QString& path);
    // The report of the run whose journal is `path`: its name, with ".csv".
    static QString reportPathFor(const QString& path);
};

}  // namespace undo
