// The update run: reconnects the price list, reopens the class list, reads
// the newest edition, asks the download gate, then walks every price-list
// row, writes the prices of each product found, runs the closing statements
// and records the download. Everything runs on the caller's thread.
//
// The run says what happens through its signals, in this order: refused
// (and nothing more), or started, then per row rowReached, productWritten
// when the row's product got prices, rowDone, and committed whenever the
// rows done so far are durable; then walkEnded,
// downloadNotRecorded when the record failed, and finished; or failed, or
// stopped. Signals are delivered before the run goes on, so a stop asked for
// from rowDone ends the walk there, or, in batches, after the batch that row
// belongs to (its rows are written already). What the user sees of each is
// the window's business.
//
// The walk goes row by row (each statement on its own, committed at once)
// or in batches of rows: one exchange with the pharmacy's server looks up
// every barcode of a batch, the prices are computed here, one statement
// writes the batch's price rows and supplier marks, and then the batch's
// rows are reported in list order. The batches' writes are committed about
// once a second (kCommitSeconds), at the end of the walk, and when the run
// stops or fails, not per batch: a commit flushes its pages to disk (with
// Forced Writes on, tens of milliseconds), and progress must not wait for
// it. A product's price row and supplier mark are always committed together.
// Both ways
// leave the same database and report the same rows: a product a batch wrote
// is looked up again only in a later batch, so its later row sees the
// earlier write; a batch whose lookup or write fails is done again row by
// row, so that the rows before the failing one are written and committed and
// the failure comes at that row, as row by row.
//
// A dry run (RunMode::DryRun) is the same run, walk, lookup and arithmetic,
// with a writer that writes nothing: on a read-only pharmacy transaction, it
// asks the gate but goes on whatever it answers, runs no closing statement
// and records no download. Its signals are a run's.
//
// The run and its statements must not outlive the connections and the
// context it is given.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QDateTime>
#include <QObject>
#include <QString>

#include "data/PriceList.h"
#include "data/ProductLookup.h"
#include "data/UnfoundBarcodes.h"
#include "update/DownloadLog.h"
#include "update/RegionalFormat.h"
#include "update/RowOutcome.h"
#include "update/RunWriter.h"

namespace data {
class Connections;
class RunLock;
}

namespace update {

struct Context;

enum class RunMode {
    Update,  // writes the prices, runs the closing statements, records the download
    DryRun,  // writes nothing anywhere; what it would write goes only to its signals
};

// The integrity digest stored in MD5 of every price row the run writes, as
// read and checked where the settings are loaded: `problem` is empty when
// `value` is good, and otherwise the warning every start is refused with.
struct RunDigest {
    std::string value;
    std::string problem;
};

// Where a started run failed.
enum class FailurePoint {
    AtRow,        // while the row last reached was looked up or written
    ReadingList,  // fetching the rows after the last row done: the list could not be read further
    AfterWalk,    // after the last row, in the closing statements
};

class UpdateRun : public QObject {
    Q_OBJECT

public:
    enum class State {
        Ready,     // before a start, or after a start refused or stopped by the gate
        Checking,  // from the start to the gate
        Running,   // the walk and what follows it
        Finished,  // success reported
        Failed,    // a failure from the walk on; what was committed stays
        Stopped,   // an error while starting the walk, or a stop asked for during the walk
    };

    // Why the last start was refused.
    enum class Refusal {
        None,
        Settings,           // the digest, a price type without rate columns, a list without an edition
        AlreadyDownloaded,  // the download gate
        AnotherRun,         // another update run of this pharmacy database and branch is under way
    };

    // `digest` goes to every price row written. `reopenClassList` closes and
    // opens again the class list the user
    // edits, so that the run reads the flags as the list shows them. A dry
    // run needs a read-only pharmacy transaction (std::logic_error otherwise).
    UpdateRun(data::Connections& connections, Context& context, RunDigest digest,
              std::function<void()> reopenClassList = {}, RunMode mode = RunMode::Update, QObject* parent = nullptr);
    ~UpdateRun() override;

    // Errors before the walk (the price server unreachable, the download log
    // unreachable) are not caught here: they reach the caller with nothing
    // changed. From the first row on, every failure ends the run with
    // `failed`.
    void start();

    // Asks the walk to end after the product it is on (in batches: after the
    // batch in flight, whose rows are reported first): a product's price and
    // supplier mark are never separated. The run then runs the closing
    // statements over what was written, records no download and returns in
    // state Stopped (with `stopped`). Asked for after the last row, it
    // changes nothing: the run finishes.
    void requestStop() { stopRequested_ = true; }

    // How the walk takes the price list: 1 (the default) row by row; more, in
    // batches of at most `largest` rows (up to kMaxBatchRows). Growing
    // batches start at one row and grow while a batch takes less than 0.1 s,
    // as far as the next should still take under it (twice, four or eight
    // times the rows), and halve when one takes more than 0.2 s, so that the
    // first row shows at once and progress moves at least every 0.2 s however
    // slow the link; Fixed batches always take `largest` rows (for tests).
    enum class BatchGrowth { Growing, Fixed };
    void setBatchRows(int largest, BatchGrowth growth = BatchGrowth::Growing);
    int batchRows() const { return batchRows_; }
    // What the program walks with.
    static constexpr int kBatchRows = 512;
    static constexpr int kMaxBatchRows = 512;
    // How often the batches' writes are committed, at most: the program's
    // kCommitSeconds; tests take a longer time to hold writes uncommitted.
    static constexpr double kCommitSeconds = 1.0;
    void setCommitSeconds(double seconds) { commitSeconds_ = seconds; }

    // True while start() has not returned: a close must wait for it.
    bool active() const { return active_; }
    State state() const { return state_; }
    RunMode mode() const { return mode_; }
    bool dryRun() const { return mode_ == RunMode::DryRun; }
    Refusal refusal() const { return refusal_; }
    // A dry run's answer from the download gate, once it started: the
    // warning a run would be refused with; empty when a run would pass.
    const std::optional<QString>& gateWarning() const { return gateWarning_; }
    // The download the last gate found ("download registrado: edição 41, no
    // dia …"), empty when it found none.
    QString recordedDownload() const;
    int rowsDone() const { return rowsDone_; }
    int productsWritten() const { return productsWritten_; }

    // The current local date and time; tests put a fixed clock here.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // Where the run keeps, before every commit, what it takes back
    // (update/WriteJournal.h); not owned, null for none. A dry run keeps none.
    void setJournal(WriteJournal* journal) { writer_->setJournal(journal); }

signals:
    // The run will not start, and nothing was changed: the warning says why.
    void refused(const QString& warning);
    // The gate passed: from here on a second run needs a new start of the
    // tool. `startTime` in the user's long time format.
    void started(const QString& startTime);
    // Row `row` (counted from 1) is looked up by `barcode`, its first 13 characters.
    void rowReached(int row, const QString& barcode);
    // The row's product got its prices and supplier mark; `productsWritten`
    // so far (a product listed twice is written, and counted, twice).
    // `listRow` is the price list's row, `product` what the lookup found
    // (with the branch's price row as it was before), `prices` what was
    // written.
    void productWritten(int productsWritten, const data::PriceListRow& listRow, const data::LookupRow& product,
                        const pricing::PriceSet& prices);
    // Row `row` is done with: what became of it.
    void rowDone(int row, update::RowOutcome outcome, const data::PriceListRow& listRow);
    // Rows 1 to `rows` are durable: what they wrote is committed. What was
    // reported after the last `committed` is lost with the link when the
    // run fails (a crash loses it too); the next run writes it again.
    void committed(int rows);
    // The walk and the closing statements are done; the download record follows.
    void walkEnded(const QString& endTime);
    // The price server did not take the download record; `why` is its
    // message. The run still finishes, and the next one passes the gate.
    void downloadNotRecorded(const QString& why);
    void finished(int productsWritten);
    // A failure from the first row on; `details` is the error behind it,
    // `where` what the run was doing.
    void failed(const QString& details, update::FailurePoint where);
    // A stop asked for during the walk ended it before the last row; the
    // closing statements ran, no download was recorded.
    void stopped();

private:
    // Settings and context that make the run pointless or unsafe, a price
    // list with no edition above 0 among them; the warning to show, empty
    // when the run may go on.
    QString settingsProblem() const;
    bool passesGate();
    // An update run takes the branch's run lock before the gate
    // (update/OneRunAtATime.h); false, after `refused`, when another run holds it.
    bool takesRunLock();
    void walk();
    RowOutcome writeRow();
    // In batches: the next batch of at most `rows` rows from pending_; gives
    // the rows walked, fewer when a product written by the batch comes again.
    int walkBatch(int rows);
    // The first `rows` rows of pending_ one by one, each row written and
    // committed on its own, as a batch of one; gives the rows walked, fewer
    // when a stop was asked for.
    int walkOneByOne(int rows);
    // Whether rows of the list are left to walk.
    bool rowsLeft() const;
    // Commits what the walk wrote and says so.
    void commitWalked();
    // Why one barcode the lookup did not find was not found.
    RowOutcome whyUnfound(const std::string& barcode);
    void finish();
    void finishStopped();
    // The price list's read-only transaction ends once its reads are done.
    void endPriceListReads() noexcept;
    // Every ending of a started run (finished, failed, stopped) comes here
    // before it is reported: the price-list reads end, and the pharmacy
    // transaction gets a hard commit and starts anew. False when that commit
    // failed (the link is gone).
    bool endTransactions() noexcept;
    QString timeNow() const;

    data::Connections& connections_;
    Context& context_;
    std::string digestProblem_;
    std::function<void()> reopenClassList_;
    data::PriceList priceList_;
    data::ProductLookup lookup_;
    data::UnfoundBarcodes unfound_;
    RunMode mode_;
    std::unique_ptr<RunWriter> writer_;
    DownloadLog downloadLog_;
    RegionalFormat format_;
    std::function<QDateTime()> clock_;

    int batchRows_ = 1;
    BatchGrowth growth_ = BatchGrowth::Growing;
    // Rows read from the list and not walked yet: the batch in hand, and
    // what a batch cut short left for the next.
    std::deque<data::PriceListRow> pending_;
    std::chrono::steady_clock::time_point lastCommit_;
    double commitSeconds_ = kCommitSeconds;
    // The product whose write is under way, for the plain cause of a failure.
    std::optional<int> productInWrite_;
    // Held from before the gate until start() returns; none in a dry run.
    std::unique_ptr<data::RunLock> runLock_;

    State state_ = State::Ready;
    Refusal refusal_ = Refusal::None;
    std::optional<QString> gateWarning_;
    bool active_ = false;
    bool stopRequested_ = false;
    int rowsDone_ = 0;
    // The journal could not keep a commit's writes, and they were rolled
    // back: the rows walked since the last commit are not written.
    bool writesRolledBack_ = false;
    int productsWritten_ = 0;
    QString startTime_;
    QString endTime_;
};

}  // namespace update
