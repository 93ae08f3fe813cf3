// RunStatus: the last update run of a data folder, read back from the log of
// the runs (atualizacoes.log), for precos --status and the window's line.
// Dry runs write nothing and are left out: the last run is the last update,
// however it ended (finished, failed, stopped, refused, failed before its
// walk), or one that started and left no end (the computer went off); the
// last one that walked, when there is one, and else the last refused. What
// the log says after it (a refusal, an undo, one killed half way, the
// pharmacy's connection lost or made again) is told as what it is, after it.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "report/LogLine.h"

namespace report {

struct LastRun {
    QString when;      // "2024-01-15 10:32:15", as the log has it
    QString outcome;   // "concluída", "falhou na linha 3 (…): …", "recusada: …"
    QString edition;   // "edição 42"; empty when the line has none
    QString branch;    // "filial 1, CNPJ …, UF RJ, tipo de preço 17"; may be empty
    QStringList details;  // the counts, the recorded download, …
    QString report;    // "Relatório: <path>", or why there is none; may be empty
    // Finished, or refused because its download is recorded already (the
    // nightly timer's "nothing to do"); anything else did not end well.
    bool endedWell = false;
    // The products the update wrote, when its line counts them.
    std::optional<int> products;
    // The lines after the update's own that are not its own, oldest first:
    // refusals, undos (an undo's start only when it has no end), the
    // pharmacy's connection lost or made again, a report that could not be
    // written later, lines this version does not know.
    std::vector<LogLine> later;

    // The outcome up to its first ": " ("falhou antes da leitura da lista").
    QString shortOutcome() const;
    // The last undo after the update (its end, or its start when it has
    // none); nothing when there is none.
    const LogLine* lastUndo() const;
    // A refusal other than "done already", a failure, an undo that did not
    // end well or has no end, a lost connection: after the update.
    bool somethingWentWrongAfter() const;
};

class RunStatus {
public:
    // The last run in the text of a log; nothing when it holds none.
    static std::optional<LastRun> lastRun(const QString& logText);
    // The same from the log's file (its last part: the log only grows).
    static std::optional<LastRun> lastRunIn(const QString& logPath);

    // precos --status: a few lines, the log's path last.
    static QStringList describe(const std::optional<LastRun>& run, const QString& logPath);
    // Its exit code: 0 when the last update ended well and nothing after it
    // went wrong, else 1.
    static int exitCode(const std::optional<LastRun>& run)
    {
        return run && run->endedWell && !run->somethingWentWrongAfter() ? 0 : 1;
    }
};

}  // namespace report
