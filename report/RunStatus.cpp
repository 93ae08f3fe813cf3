// RunStatus: reading the log of the runs backwards to its last update.
#include "report/RunStatus.h"

#include <QDir>
#include <QFile>

namespace report {
namespace {

// What the timer counts as done: the update was made on an earlier night.
const QString kAlreadyDone = QStringLiteral("A atualização ja foi efetuada");
const QString kFinished = QStringLiteral("concluída");
// The most of the log read back: months of nightly runs.
constexpr qint64 kTail = 256 * 1024;

LastRun fromLine(const LogLine& line)
{
    LastRun run;
    run.when = line.when;
    run.edition = line.edition > 0 ? LogLine::editionText(line.edition) : QString();
    run.branch = line.branch;
    run.report = line.report;
    run.products = line.products;
    if (!line.summary.isEmpty())
        run.details << line.summary;
    run.details << line.other;
    switch (line.kind) {
    case LogKind::RunStarted:
        run.outcome = QStringLiteral("começou e não registrou o fim: foi encerrada sem terminar (o computador "
                                     "desligado, o processo morto) ou ainda está em andamento");
        break;
    case LogKind::Refused:
        run.outcome = line.what();
        run.endedWell = line.outcome.startsWith(kAlreadyDone);
        break;
    default:
        run.outcome = line.what();
        run.endedWell = line.kind == LogKind::RunEnded && line.outcome.startsWith(kFinished);
        break;
    }
    return run;
}

// The lines that are the update's: its start, its end, a failure before
// its walk, a refusal.
bool isUpdate(const LogLine& line)
{
    switch (line.kind) {
    case LogKind::RunStarted:
    case LogKind::RunEnded:
    case LogKind::FailedBeforeWalk:
    case LogKind::Refused:
        return !line.dryRun;
    default:
        return false;
    }
}

}  // namespace

QString LastRun::shortOutcome() const
{
    const qsizetype colon = outcome.indexOf(QStringLiteral(": "));
    return colon < 0 ? outcome : outcome.left(colon);
}

const LogLine* LastRun::lastUndo() const
{
    for (auto line = later.rbegin(); line != later.rend(); ++line)
        if (line->kind == LogKind::Undo)
            return &*line;
    return nullptr;
}

std::optional<LastRun> RunStatus::lastRun(const QString& logText)
{
    const QStringList texts = logText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines that follow a run's own: the download record's outcome, written
    // once the price server answered, and a report written afterwards; and
    // the events after it, which are not the run's.
    QString notRecorded;
    QStringList completed;
    std::vector<LogLine> later;
    for (qsizetype i = texts.size() - 1; i >= 0; --i) {
        const LogLine line = LogLine::read(texts[i]);
        if (line.dryRun || line.kind == LogKind::DownloadRecorded)
            continue;
        if (line.kind == LogKind::DownloadNotRecorded) {
            notRecorded = line.outcome;
            continue;
        }
        if (line.kind == LogKind::ReportWrittenLater) {
            completed.prepend(line.what() + (line.report.isEmpty() ? QString() : QStringLiteral(" | ") + line.report));
            continue;
        }
        if (!isUpdate(line)) {
            later.insert(later.begin(), line);
            continue;
        }
        LastRun run = fromLine(line);
        if (!notRecorded.isEmpty() && run.outcome == kFinished)
            run.outcome = QStringLiteral("concluída sem registro do download: ") + notRecorded;
        run.details << completed;
        run.later = std::move(later);
        return run;
    }
    return std::nullopt;
}

std::optional<LastRun> RunStatus::lastRunIn(const QString& logPath)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > kTail) {
        file.seek(file.size() - kTail);
        file.readLine();  // the rest of a line cut in two
    }
    return lastRun(QString::fromUtf8(file.readAll()));
}

QStringList RunStatus::describe(const std::optional<LastRun>& run, const QString& logPath)
{
    const QString log = QStringLiteral("Registro: ") + QDir::toNativeSeparators(logPath);
    if (!run)
        return {QStringLiteral("Nenhuma atualização registrada nesta pasta de dados."), log};
    QStringList lines{QStringLiteral("Última atualização: ") + run->when +
                          (run->edition.isEmpty() ? QString() : QStringLiteral(", ") + run->edition),
                      QStringLiteral("  ") + run->outcome};
    if (!run->branch.isEmpty())
        lines << QStringLiteral("  ") + run->branch;
    for (const QString& detail : run->details)
        lines << QStringLiteral("  ") + detail;
    if (!run->report.isEmpty())
        lines << QStringLiteral("  ") + run->report;
    for (const LogLine& event : run->later) {
        QStringList parts{event.what()};
        if (!event.summary.isEmpty())
            parts << event.summary;
        if (!event.report.isEmpty())
            parts << event.report;
        lines << QStringLiteral("Depois, ") + event.when + QStringLiteral(": ") + parts.join(QStringLiteral(" | "));
    }
    lines << log;
    return lines;
}

}  // namespace report
