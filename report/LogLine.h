// One line of the log of the runs (atualizacoes.log), as a value: what kind
// of event it tells and its fields. Every line of the log is written by
// text() and read back by read(), so what --status, the window's line and
// the late reports understand of the log is what was written.
//
// A line stays readable by a person, and the lines written before this type
// existed read as they always did:
//   2024-01-15 10:32:15 | concluída | edição 42 | filial 1, CNPJ …, UF RJ, tipo de preço 17 |
//     16.000 produtos atualizados: …. | Relatório: /home/…/atualizacao-2024-01-15-103215.csv
// (one line in the file). The first field is the time as the computer's
// clock shows it; the second says what happened; the others are told apart
// by their own first words. Nothing of the connection settings is written,
// never a password.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace update {
struct Context;
}  // namespace update

namespace report {

enum class LogKind {
    RunStarted,             // "início"; a dry run's "simulação: início (nada será gravado)"
    RunEnded,               // "concluída", "falhou na linha 3 (…): …", "interrompida …"
    FailedBeforeWalk,       // "falhou antes da leitura da lista: …"
    Refused,                // "recusada: …"
    DownloadRecorded,       // "download registrado no servidor de preços"
    DownloadNotRecorded,    // "download não registrado: …"
    ReportWrittenLater,     // "relatório completado depois: atualização iniciada em …"
    ReportNotWrittenLater,  // "relatório não completado: …"
    UndoStarted,            // "desfazer: início": an undo without its end was killed
    Undo,                   // "desfazer: concluído", "desfazer: interrompido depois do produto 12", …
    Disconnected,           // "sem conexão: …"
    Reconnected,            // "conexão com o banco de dados da farmácia refeita"
    Unknown,                // a line this version does not know, kept as its text
};

struct LogLine {
    QDateTime at;
    QString when;  // the time as the line has it: "2024-01-15 10:32:15"
    LogKind kind = LogKind::Unknown;
    bool dryRun = false;  // a dry run's start, end or failure before its walk

    // What follows the kind's own words: how a run ended ("concluída",
    // "falhou na linha 3 (…): …"), why it was refused or failed, how an undo
    // ended ("concluído"), a lost link's message; an unknown line's whole
    // second field.
    QString outcome;
    // The update an undo or a late report is about: "15/01/2024 10:32:15".
    QString runStartedAt;
    int edition = 0;   // 0: the line names none
    QString branch;    // "filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17"
    QString link;      // whether the link to the price server is encrypted
    QString gate;      // a dry run's start: whether an update now would be refused
    QString summary;   // the counts in words: "16.000 produtos atualizados: …."
    QString report;    // "Relatório: <path>", or why there is none
    QStringList other; // any other field, in its order ("download registrado: edição 42, …")

    // The counts, as fields. Products: written by a run (each once) or
    // restored by an undo; the undo's products found restored already and
    // those changed after the update and kept.
    std::optional<int> products;
    int alreadyRestored = 0;
    int keptChanged = 0;

    // The line's text, without its line break.
    QString text() const;
    // Its second field: what happened ("desfazer: concluído").
    QString what() const;
    // One line of the log; a line that is not one of ours reads as Unknown
    // with no time.
    static LogLine read(const QString& text);

    // A line about the run of `context`: its edition and branch filled in.
    static LogLine about(LogKind kind, const update::Context& context, const QDateTime& at);

    // The summary of an undo: "5 produtos restaurados, 1 já restaurados; 2
    // alterados depois da atualização: mantidos." The counts are set too.
    void setUndoCounts(int restored, int already, int kept);

    // "filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17", or that
    // there is no active branch.
    static QString branchText(const update::Context& context);
    // "ligação ao servidor de preços criptografada", "… sem criptografia",
    // or that the server did not say.
    static QString linkText(const update::Context& context);
    // "edição 42"
    static QString editionText(int edition);
    // The time as the log writes it.
    static QString timeText(const QDateTime& at);
};

}  // namespace report
