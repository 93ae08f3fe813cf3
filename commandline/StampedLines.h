// What --update and --undo print, line by line. Into a file (cron's
// cron.log, a service's journal, a pipe) every line that holds text begins
// with the date and time, "2024-01-15 02:00:03 precos: …", so that the
// nights can be told apart; on a terminal the lines are as they are.
#pragma once

#include <cstdio>
#include <functional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

class StampedLines {
public:
    explicit StampedLines(std::FILE* stream,
                          std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); });

    // `text` as it goes to the stream: each line that holds text stamped
    // when the stream is not a terminal; a line break at its end kept.
    QByteArray operator()(const QString& text) const;

    // Whether `stream` is a terminal.
    static bool isTerminal(std::FILE* stream);

private:
    bool stamped_;
    std::function<QDateTime()> clock_;
};
