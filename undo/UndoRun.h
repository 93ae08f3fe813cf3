// Taking back the newest update run of this pharmacy database and branch
// that has not been taken back, from its journal (undo/JournalFormat.h):
// every product that still holds what the run left gets back what stood
// before (a row the run inserted is deleted); a product changed since is
// left as it is and listed; then the closing statements run again, so that
// margins and promotion discounts follow the restored prices. In batches of
// products, committed after the first and then about once a second, with
// progress, a stop after the batch in flight, its own report and a line in
// the runs' log. An undo cut short
// (a failure, a stop, a kill) is completed by the next: a product already
// restored holds what stood before and is passed. Once whole, the journal is
// marked taken back. The download record on the price server is left alone.
// A journal that is damaged, cut (beyond a last save never committed), or of
// another database, branch or CNPJ is refused before anything is restored
// (undo/JournalCheck.h), and left as it is.
//
// The run lock (data/RunLock.h), when a way to take it is given, is held from
// just before the first restore to just after the last commit: the journal
// is read and checked without it, and read again under it should it have
// changed meanwhile (a run that ended, a report completed), so that what is
// restored is what the journal holds once no run can write; the report and
// the log's line are written after it is released.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "undo/JournalIndex.h"
#include "undo/UndoReport.h"
#include "update/Context.h"

namespace firebird {
class Transaction;
}
namespace data {
class ProductStateQuery;
class ProductRestore;
class RunLock;
}

namespace undo {

class UndoRun : public QObject {
    Q_OBJECT

public:
    enum class State { Ready, Running, Finished, Failed, Stopped, NothingToTakeBack, Refused, AnotherRunUnderWay };

    // `context` gives the pharmacy database and the active branch (loaded as
    // at show time); `folder` is where the journals, reports and log are.
    UndoRun(firebird::Transaction& pharmacyTransaction, const update::Context& context, QString folder,
            QObject* parent = nullptr);
    ~UndoRun() override;

    // The run an undo would take back now; nothing when there is none.
    std::optional<JournalFile> candidate() const;
    // How many products its journal holds; nothing when it cannot be read.
    static std::optional<int> productCount(const QString& journalPath);

    // The whole undo; its end says state() and the signals. An error before
    // the first batch (the journal unreadable) fails it too.
    void start();
    void requestStop() { stopRequested_ = true; }
    void setBatchProducts(int products) { batchProducts_ = products; }
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // How to take the run lock: the lock, held; or nothing, with `warning`
    // saying who holds it (then the undo ends AnotherRunUnderWay, with
    // the warning as its details, and nothing written). Without one, no
    // lock is taken (tests, the benchmark).
    using LockTaker = std::function<std::unique_ptr<data::RunLock>(QString& warning)>;
    void setLockTaker(LockTaker taker) { lockTaker_ = std::move(taker); }
    // Whether the lock is held now (for tests: only while restoring).
    bool holdsLock() const { return lock_ != nullptr; }

    State state() const { return state_; }
    // The box's or standard output's details: what was done and where the report is.
    const QString& details() const { return details_; }
    const QString& reportPath() const { return reportPath_; }
    int restored() const { return restored_; }
    int kept() const { return kept_; }

signals:
    void started(int products, const undo::JournalHeader& run);
    void progress(int done, int total);
    void finished();
    void failed(const QString& why);
    void stopped();

private:
    void walk(const std::vector<JournalProduct>& products);
    void restoreBatch(data::ProductStateQuery& query, data::ProductRestore& restore, const JournalProduct* products,
                      int count);
    void releaseLock() noexcept;
    void runClosingStatements();
    void end(const QString& how);
    // When the folder's disk lacks room for what the undo writes at its end.
    QString roomProblem() const;
    void refuse(const QString& why);
    void hardCommit() noexcept;

    firebird::Transaction& transaction_;
    update::Context context_;
    QString folder_;
    std::function<QDateTime()> clock_;
    int batchProducts_ = 512;
    LockTaker lockTaker_;
    std::unique_ptr<data::RunLock> lock_;
    bool stopRequested_ = false;
    State state_ = State::Ready;
    JournalFile journal_;
    std::vector<UndoLine> lines_;
    int done_ = 0;
    int restored_ = 0;
    int already_ = 0;
    int kept_ = 0;
    QString details_;
    QString reportPath_;
};

}  // namespace undo
