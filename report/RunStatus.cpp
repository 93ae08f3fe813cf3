// RunStatus: reading the log of the runs backwards to its last update.
#include "report/RunStatus.h"

#include <QDir>
#include <QFile>

namespace report {
namespace {

const QString kSeparator = QStringLiteral(" | ");
// What the timer counts as done: the update was made on an earlier night.
const QString kAlreadyDone = QStringLiteral("recusada: A atualização ja foi efetuada");
const QString kRecorded = QStringLiteral("download registrado");
const QString kNotRecorded = QStringLiteral("download não registrado: ");
const QString kCompletedAfterwards = QStringLiteral("relatório completado depois");
// The most of the log read back: months of nightly runs.
constexpr qint64 kTail = 256 * 1024;

bool isDryRun(const QString& outcome) { return outcome.startsWith(QStringLiteral("simulação")); }

LastRun fromFields(const QStringList& fields)
{
    LastRun run;
    run.when = fields.value(0);
    run.outcome = fields.value(1);
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const QString& field = fields[i];
        if (field.startsWith(QStringLiteral("edição ")))
            run.edition = field;
        else if (field.startsWith(QStringLiteral("filial ")))
            run.branch = field;
        else if (field.startsWith(QStringLiteral("Relatório: ")) || field.startsWith(QStringLiteral("O relatório ")))
            run.report = field;
        else if (!field.startsWith(QStringLiteral("ligação ao servidor de preços")))
            run.details << field;
    }
    if (run.outcome == QStringLiteral("início")) {
        run.outcome = QStringLiteral("começou e não registrou o fim: foi encerrada sem terminar (o computador "
                                     "desligado, o processo morto) ou ainda está em andamento");
        return run;
    }
    run.endedWell = run.outcome.startsWith(QStringLiteral("concluída")) || run.outcome.startsWith(kAlreadyDone);
    return run;
}

}  // namespace

QString LastRun::shortOutcome() const
{
    const qsizetype colon = outcome.indexOf(QStringLiteral(": "));
    return colon < 0 ? outcome : outcome.left(colon);
}

std::optional<LastRun> RunStatus::lastRun(const QString& logText)
{
    const QStringList lines = logText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Lines that follow a run's own: the download record's outcome, written
    // once the price server answered, and a report written afterwards.
    QString notRecorded;
    QStringList after;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QStringList fields = lines[i].split(kSeparator);
        if (fields.size() < 2 || isDryRun(fields[1]))
            continue;
        if (fields[1].startsWith(kRecorded))
            continue;
        if (fields[1].startsWith(kNotRecorded)) {
            notRecorded = fields[1].mid(kNotRecorded.size());
            continue;
        }
        if (fields[1].startsWith(kCompletedAfterwards)) {
            after.prepend(fields[1] + (fields.size() > 5 ? kSeparator + fields[5] : QString()));
            continue;
        }
        LastRun run = fromFields(fields);
        if (!notRecorded.isEmpty() && run.outcome == QStringLiteral("concluída"))
            run.outcome = QStringLiteral("concluída sem registro do download: ") + notRecorded;
        run.details << after;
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
    lines << log;
    return lines;
}

}  // namespace report
