// HeadlessUndo: precos --undo, taking the last update run of this pharmacy
// database and branch back without the window (undo/UndoRun.h). It needs
// only the pharmacy database: the price server is not reached, and the
// download record stays as it is. Progress goes to standard error, the
// summary and the report's path to standard output; the exit code says how
// it ended. A signal stops it after the batch of products in flight, with
// the closing statements; the next --undo completes it.
#pragma once

#include <QObject>

#include "commandline/StampedLines.h"

#include <cstdio>
#include <memory>

class RunProgress;

namespace data {
class Connections;
}

class HeadlessUndo : public QObject {
    Q_OBJECT

public:
    enum ExitCode {
        Done = 0,
        FailedDuring = 1,        // what was restored stays committed
        ProblemBeforeStart = 3,  // the settings or a connection
        NothingToTakeBack = 4,
        AnotherRunUnderWay = 5,  // another update or undo of this pharmacy database and branch is under way
    };
    static constexpr int kSignalBase = 128;

    HeadlessUndo(std::FILE* out, std::FILE* err, bool errIsTerminal, QObject* parent = nullptr);
    ~HeadlessUndo() override;

    int exec();

public slots:
    void stop(int signalNumber);

private:
    int undo();
    void print(std::FILE* stream, const QString& text);
    void processEvents();

    std::FILE* out_;
    std::FILE* err_;
    // The date and time before every line, into a file.
    StampedLines outLines_{out_};
    StampedLines errLines_{err_};
    std::unique_ptr<RunProgress> progress_;
    std::unique_ptr<data::Connections> connections_;
    std::function<void()> stopRun_;
    int signal_ = 0;
};
