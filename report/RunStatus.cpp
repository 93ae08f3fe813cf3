// RunStatus: reading the log of the runs backwards to its last update.
#include "report/RunStatus.h"

#include <QDir>
#include <QFile>

#include <algorithm>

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

// An update that began its walk: its start, its end.
bool walked(const LogLine& line)
{
    return !line.dryRun && (line.kind == LogKind::RunStarted || line.kind == LogKind::RunEnded);
}

// An update that never got to its walk: refused, or failed before it.
bool stoppedBeforeWalk(const LogLine& line)
{
    return !line.dryRun && (line.kind == LogKind::Refused || line.kind == LogKind::FailedBeforeWalk);
}

// An undo's start followed by its end is told by its end alone; a start
// without one stays (the undo was killed, or still runs).
void dropEndedUndoStarts(std::vector<LogLine>& events)
{
    for (std::size_t i = 0; i < events.size();) {
        if (events[i].kind == LogKind::UndoStarted) {
            const auto next = std::find_if(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(),
                                           [](const LogLine& e) {
                                               return e.kind == LogKind::Undo || e.kind == LogKind::UndoStarted;
                                           });
            if (next != events.end() && next->kind == LogKind::Undo) {
                events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        ++i;
    }
}

const QString kUndoUnended = QStringLiteral("desfazer: começou e não registrou o fim: foi encerrado sem terminar (o "
                                            "processo morto, o computador desligado) ou ainda está em andamento");

QString eventText(const LogLine& event)
{
    QStringList parts{event.kind == LogKind::UndoStarted ? kUndoUnended : event.what()};
    if (!event.summary.isEmpty())
        parts << event.summary;
    parts << event.other;
    if (!event.report.isEmpty())
        parts << event.report;
    return QStringLiteral("  Depois, ") + event.when + QStringLiteral(": ") + parts.join(QStringLiteral(" | "));
}

// Whether an event after the update went wrong: what --status's exit code
// and the technician look for.
bool wentWrong(const LogLine& event)
{
    switch (event.kind) {
    case LogKind::Refused: return !event.outcome.startsWith(kAlreadyDone);
    case LogKind::FailedBeforeWalk:
    case LogKind::UndoStarted:
    case LogKind::ReportNotWrittenLater:
    case LogKind::Disconnected: return true;
    case LogKind::Undo: return !event.outcome.startsWith(QStringLiteral("concluído"));
    default: return false;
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
        if (line->kind == LogKind::Undo || line->kind == LogKind::UndoStarted)
            return &*line;
    return nullptr;
}

bool LastRun::somethingWentWrongAfter() const { return std::any_of(later.begin(), later.end(), wentWrong); }

std::optional<LastRun> RunStatus::lastRun(const QString& logText)
{
    const QStringList texts = logText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines that follow a run's own: the download record's outcome, written
    // once the price server answered, and a report written afterwards; and
    // the events after it, which are not the run's.
    QString notRecorded;
    QStringList completed;
    // Read back, newest first; the line right after the one read is last.
    std::vector<LogLine> later;
    // The newest update that never walked, should no update have walked,
    // and how many of the lines read before it came after it.
    std::optional<LastRun> notWalked;
    std::size_t afterNotWalked = 0;
    const auto finish = [&](LastRun run, std::vector<LogLine> after) {
        if (!notRecorded.isEmpty() && run.outcome == kFinished)
            run.outcome = QStringLiteral("concluída sem registro do download: ") + notRecorded;
        run.details << completed;
        std::reverse(after.begin(), after.end());
        dropEndedUndoStarts(after);
        run.later = std::move(after);
        return run;
    };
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
        if (walked(line)) {
            // A start whose list could not be opened ended on the line after it.
            if (line.kind == LogKind::RunStarted && !later.empty() && later.back().kind == LogKind::FailedBeforeWalk &&
                !later.back().dryRun) {
                const LogLine end = later.back();
                later.pop_back();
                return finish(fromLine(end), std::move(later));
            }
            return finish(fromLine(line), std::move(later));
        }
        if (stoppedBeforeWalk(line) && !notWalked) {
            notWalked = fromLine(line);
            afterNotWalked = later.size();
        }
        later.push_back(line);
    }
    if (!notWalked)
        return std::nullopt;
    // No update walked: the newest refusal or failure is the last update.
    later.resize(afterNotWalked);
    return finish(*notWalked, std::move(later));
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
        lines << eventText(event);
        // Taken back, the update's download stays recorded on the price server.
        if (event.kind == LogKind::Undo && event.outcome.startsWith(QStringLiteral("concluído")))
            lines << QStringLiteral("    O download desta edição continua registrado no servidor de preços: a próxima "
                                    "atualização será recusada até que o administrador do servidor de preços remova "
                                    "esse registro.");
    }
    lines << log;
    return lines;
}

}  // namespace report
