// The undo journal as the update run writes it (update::WriteJournal): one
// file per run that writes, made at its first write, named by the caller
// (beside the run's report); before every write what the products hold is
// read in one exchange, and before every commit what was kept since the
// last one is appended and put on the disk. Each journal has one writer.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QFile>
#include <QString>

#include "data/ProductState.h"
#include "undo/JournalFormat.h"
#include "update/WriteJournal.h"

namespace update {
struct Context;
}

namespace undo {

class JournalWriter final : public update::WriteJournal {
public:
    // `path` names the journal of the run in progress and `startedAt` its
    // start, asked at the run's first write; `context` says the run's
    // edition, branch and pharmacy database.
    JournalWriter(firebird::Transaction& pharmacyTransaction, const update::Context& context,
                  std::function<QString()> path, std::function<QDateTime()> startedAt);
    ~JournalWriter() override;

    // A new run: the next write starts a new file.
    void newRun();
    // The file of the current run; empty before its first write.
    const QString& path() const { return path_; }

    void aboutToWrite(const std::vector<update::ProductPrices>& products, std::int32_t branchCode,
                      const firebird::Timestamp& now, const std::string& digest) override;
    void save() override;
    void discard() override { pending_.clear(); }
    void forgetLastWrite() override { pending_.truncate(lastWriteStart_); }

    // Where the journal's time went in this run (for the benchmark): reading
    // what stood before, encoding, appending and syncing; seconds.
    struct Cost {
        double reading = 0;
        double encoding = 0;
        double writing = 0;
        double syncing = 0;
        int saves = 0;
    };
    const Cost& cost() const { return cost_; }

    // What a product holds after the price write and the supplier mark.
    static ProductHeld written(const update::ProductPrices& product, const firebird::Timestamp& now,
                               const std::string& digest);

private:
    void open();
    [[noreturn]] void fail(const QString& why) const;

    data::ProductStateQuery states_;
    const update::Context& context_;
    std::function<QString()> pathFor_;
    std::function<QDateTime()> startedAt_;
    std::unique_ptr<QFile> file_;
    QString path_;
    QByteArray pending_;
    qsizetype lastWriteStart_ = 0;   // where the last aboutToWrite's entries start in pending_
    qint64 goodSize_ = 0;  // the file's bytes that are whole items
    Cost cost_;
};

}  // namespace undo
