// The log of the update runs: one file to which every run adds a line when
// it starts and one when it ends (or one when it is refused), so that a
// technician can see afterwards what happened on a given day. What a line
// holds, and how it reads back, is report/LogLine.h.
#pragma once

#include <QString>

#include "report/LogLine.h"

namespace report {


class RunLog {
public:
    explicit RunLog(QString path) : path_(std::move(path)) {}
    // The log of the runs whose reports are in `folder`: its atualizacoes.log.
    static RunLog in(const QString& folder) { return RunLog(folder + QStringLiteral("/atualizacoes.log")); }
    const QString& path() const { return path_; }

    // Adds one line at the end of the file, creating it (and its folder)
    // when missing, and puts it on the disk. Empty on success, else why not;
    // a line that could not be written whole leaves the file as it was.
    QString append(const QString& line) const;
    QString append(const LogLine& line) const { return append(line.text()); }

private:
    QString path_;
};

}  // namespace report
