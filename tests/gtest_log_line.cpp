// The log of the runs is written and read by one type: each kind of line
// reads back as what was written, the lines older versions wrote read as
// they always did, and --status tells an update from what came after it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <ostream>

#include "report/LogLine.h"
#include "report/RunStatus.h"
#include "update/Context.h"

using report::LogKind;
using report::LogLine;

namespace {

// Whole seconds, because the log's text carries no fraction and the time read back is compared for
// equality.
const QDateTime kAt(QDate(2024, 1, 15), QTime(10, 32, 15));
// The branch as LogLine::about is expected to word it from context(). Branch number, CNPJ, state
// and price type are repeated there, so a change to one has to be made in both.
const QString kBranch = QStringLiteral("filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17");

update::Context context()
{
    update::Context c;
    c.edition = 42;
    c.branchCode = 1;
    c.branchCnpj = "12.345.678/0001-95";
    c.branchState = "RJ";
    c.priceType = 17;
    return c;
}

// about() supplies the time, edition and branch; the outcome is left empty for kinds whose text
// stands without one, such as a recorded download.
LogLine line(LogKind kind, const QString& outcome = QString())
{
    LogLine l = LogLine::about(kind, context(), kAt);
    l.outcome = outcome;
    return l;
}

}  // namespace

// Every kind the program writes: its text (as the log has always had it) and
// what reading that text gives back.
TEST(LogLine, EachKindReadsBackAsWritten)
{
    // Rows that need more than line() can set are built by lambdas called on the spot, so that
    // each LogLine is complete before it enters the const table.
    const struct {
        const char* name;
        LogLine written;
        QString text;
    } cases[] = {
        {"update started",
         [] {
             // The link's wording goes into a field of its own after the branch, and reading must
             // return it as link rather than as summary or other.
             LogLine l = line(LogKind::RunStarted);
             l.link = QStringLiteral("ligação ao servidor de preços criptografada");
             return l;
         }(),
         "2024-01-15 10:32:15 | início | edição 42 | " + kBranch + " | ligação ao servidor de preços criptografada"},
        {"dry run started",
         [] {
             LogLine l = line(LogKind::RunStarted);
             // The flag changes the opening words to "simulação: início (nada será gravado)" while
             // the kind stays RunStarted. The gate's sentence comes last, after the link.
             l.dryRun = true;
             l.link = QStringLiteral("ligação ao servidor de preços sem criptografia");
             l.gate = QStringLiteral("Uma atualização agora seria feita: nenhum download desta filial está registrado.");
             return l;
         }(),
         "2024-01-15 10:32:15 | simulação: início (nada será gravado) | edição 42 | " + kBranch +
             " | ligação ao servidor de preços sem criptografia | Uma atualização agora seria feita: nenhum "
             "download desta filial está registrado."},
        {"update ended",
         [] {
             // For an ended run the outcome itself opens the line, with no fixed word before it,
             // so the reader has to recognise the kind from the outcome's wording.
             LogLine l = line(LogKind::RunEnded, QStringLiteral("concluída"));
             l.summary = QStringLiteral("16.000 produtos atualizados: 9.512 aumentaram; 3.900 códigos de barras "
                                        "não encontrados.");
             l.report = QStringLiteral("Relatório: /r/atualizacao-2024-01-15-103215.csv");
             return l;
         }(),
         "2024-01-15 10:32:15 | concluída | edição 42 | " + kBranch +
             " | 16.000 produtos atualizados: 9.512 aumentaram; 3.900 códigos de barras não encontrados. | "
             "Relatório: /r/atualizacao-2024-01-15-103215.csv"},
        {"update failed, the message on one line",
         [] {
             // One record is one line, so the line break in the message becomes " / ": "a\nb" is
             // written as "a / b". The break cannot be recovered on reading.
             LogLine l = line(LogKind::RunEnded, QStringLiteral("falhou na linha 3 (código de barras 789): a\nb"));
             l.summary = QStringLiteral("1 produto atualizado.");
             l.report = QStringLiteral("O relatório não pôde ser gravado: disco cheio.");
             return l;
         }(),
         "2024-01-15 10:32:15 | falhou na linha 3 (código de barras 789): a / b | edição 42 | " + kBranch +
             " | 1 produto atualizado. | O relatório não pôde ser gravado: disco cheio."},
        {"dry run ended",
         [] {
             LogLine l = line(LogKind::RunEnded, QStringLiteral("interrompida depois da linha 7"));
             // "simulação " is put before the outcome in the text. Reading must take it off again,
             // giving back "interrompida depois da linha 7" with dryRun set.
             l.dryRun = true;
             l.summary = QStringLiteral("7 produtos seriam atualizados.");
             return l;
         }(),
         "2024-01-15 10:32:15 | simulação interrompida depois da linha 7 | edição 42 | " + kBranch +
             " | 7 produtos seriam atualizados."},
        {"failed before the walk, nothing loaded",
         [] {
             // Built without about(), as no context was loaded. Edition and branch are then left
             // out of the text altogether, instead of appearing as "edição 0" and an empty field.
             LogLine l;
             l.at = kAt;
             l.kind = LogKind::FailedBeforeWalk;
             l.outcome = QStringLiteral("Não foi possível conectar ao banco da farmácia");
             return l;
         }(),
         QStringLiteral("2024-01-15 10:32:15 | falhou antes da leitura da lista: Não foi possível conectar ao "
                        "banco da farmácia")},
        {"refused, the recorded download after the branch",
         [] {
             LogLine l = line(LogKind::Refused, QStringLiteral("A atualização ja foi efetuada no dia 14/01/2024"));
             // Fields without a member of their own go into this list and are written after the
             // branch.
             l.other << QStringLiteral("download registrado: edição 42, no dia 14/01/2024");
             return l;
         }(),
         "2024-01-15 10:32:15 | recusada: A atualização ja foi efetuada no dia 14/01/2024 | edição 42 | " + kBranch +
             " | download registrado: edição 42, no dia 14/01/2024"},
        {"download recorded", line(LogKind::DownloadRecorded),
         "2024-01-15 10:32:15 | download registrado no servidor de preços | edição 42 | " + kBranch},
        {"download not recorded", line(LogKind::DownloadNotRecorded, QStringLiteral("sem resposta")),
         "2024-01-15 10:32:15 | download não registrado: sem resposta | edição 42 | " + kBranch},
        {"report written later",
         [] {
             // Also built without about(): the line concerns an earlier run, whose edition 41 and
             // shorter branch text differ from those of context(). That run's start is written
             // inside the opening field, after "atualização iniciada em".
             LogLine l;
             l.at = kAt;
             l.kind = LogKind::ReportWrittenLater;
             l.runStartedAt = QStringLiteral("14/01/2024 02:00:00");
             l.edition = 41;
             l.branch = QStringLiteral("filial 1, CNPJ 12.345.678/0001-95");
             l.summary = QStringLiteral("3 produtos atualizados.");
             l.report = QStringLiteral("Relatório: /r/atualizacao-2024-01-14-020000.csv");
             return l;
         }(),
         QStringLiteral("2024-01-15 10:32:15 | relatório completado depois: atualização iniciada em 14/01/2024 "
                        "02:00:00 | edição 41 | filial 1, CNPJ 12.345.678/0001-95 | 3 produtos atualizados. | "
                        "Relatório: /r/atualizacao-2024-01-14-020000.csv")},
        {"report not written later",
         [] {
             LogLine l;
             l.at = kAt;
             l.kind = LogKind::ReportNotWrittenLater;
             l.outcome = QStringLiteral("pasta somente leitura");
             return l;
         }(),
         QStringLiteral("2024-01-15 10:32:15 | relatório não completado: pasta somente leitura")},
        {"undo with its counts",
         [] {
             LogLine l = line(LogKind::Undo, QStringLiteral("concluído"));
             l.runStartedAt = QStringLiteral("14/01/2024 02:00:00");
             // Arguments are restored, already restored, and kept because changed later. They are
             // composed into the summary, "16.000 produtos restaurados, 2 já restaurados; 1
             // alterados depois da atualização: mantidos.", with a dot between thousands.
             l.setUndoCounts(16000, 2, 1);
             l.report = QStringLiteral("Relatório: /r/desfazer-2024-01-15-103215.csv");
             return l;
         }(),
         "2024-01-15 10:32:15 | desfazer: concluído | atualização de 14/01/2024 02:00:00 | edição 42 | " + kBranch +
             " | 16.000 produtos restaurados, 2 já restaurados; 1 alterados depois da atualização: mantidos. | "
             "Relatório: /r/desfazer-2024-01-15-103215.csv"},
        {"undo interrupted",
         [] {
             LogLine l = line(LogKind::Undo, QStringLiteral("interrompido depois do produto 12"));
             l.runStartedAt = QStringLiteral("14/01/2024 02:00:00");
             // Counts of zero leave their parts out and one product takes the singular, so the
             // whole summary is "1 produto restaurado."
             l.setUndoCounts(1, 0, 0);
             return l;
         }(),
         "2024-01-15 10:32:15 | desfazer: interrompido depois do produto 12 | atualização de 14/01/2024 02:00:00 | "
         "edição 42 | " +
             kBranch + " | 1 produto restaurado."},
        {"connection lost", line(LogKind::Disconnected, QStringLiteral("connection lost")),
         "2024-01-15 10:32:15 | sem conexão: connection lost | edição 42 | " + kBranch},
        {"reconnected", line(LogKind::Reconnected),
         "2024-01-15 10:32:15 | conexão com o banco de dados da farmácia refeita | edição 42 | " + kBranch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.written.text(), c.text);
        // Read from the expected text and not from what written.text() returned, so the reader is
        // checked on its own even when the writer is wrong.
        const LogLine read = LogLine::read(c.text);
        EXPECT_EQ(read.kind, c.written.kind);
        EXPECT_EQ(read.at, kAt);
        EXPECT_EQ(read.dryRun, c.written.dryRun);
        // Compared with the line breaks already replaced, since that is the form the log keeps.
        // The copy is needed because replace() changes the string it is called on, and the case is
        // const.
        EXPECT_EQ(read.outcome, QString(c.written.outcome).replace('\n', QStringLiteral(" / ")));
        EXPECT_EQ(read.runStartedAt, c.written.runStartedAt);
        EXPECT_EQ(read.edition, c.written.edition);
        EXPECT_EQ(read.branch, c.written.branch);
        EXPECT_EQ(read.link, c.written.link);
        EXPECT_EQ(read.gate, c.written.gate);
        EXPECT_EQ(read.summary, c.written.summary);
        EXPECT_EQ(read.other, c.written.other);
        EXPECT_EQ(read.report, c.written.report);
        // Writing the line that was read must give the same text again, which also catches a field
        // that was dropped or put in the wrong member.
        EXPECT_EQ(read.text(), c.text);
    }
}

// The counts are fields: read from the summary the writer composed.
TEST(LogLine, CountsAreFields)
{
    // The dot is a thousands separator here, not a decimal point: "16.000" reads as 16000 and
    // "1.234" as 1234. In an undo, products holds the number restored.
    LogLine undo = LogLine::read(QStringLiteral("2024-01-15 10:32:15 | desfazer: concluído | atualização de "
                                                "14/01/2024 02:00:00 | edição 42 | filial 1 | 16.000 produtos "
                                                "restaurados, 2 já restaurados; 1.234 alterados depois da "
                                                "atualização: mantidos."));
    EXPECT_EQ(undo.products, 16000);
    EXPECT_EQ(undo.alreadyRestored, 2);
    EXPECT_EQ(undo.keptChanged, 1234);

    // Three numbers stand in this summary, and the first is the product count; the 2 list lines
    // and the 3 barcodes not found must not be taken for it.
    const LogLine run = LogLine::read(
        QStringLiteral("2024-01-15 10:32:15 | concluída | edição 42 | filial 1 | 1 produto atualizado (em 2 linhas "
                       "da lista); 3 códigos de barras não encontrados."));
    EXPECT_EQ(run.products, 1);
    // Without a summary the count is absent rather than zero, so an unknown number is not shown as
    // "no products".
    EXPECT_EQ(LogLine::read(QStringLiteral("2024-01-15 10:32:15 | concluída | edição 42")).products, std::nullopt);
}

// Lines as earlier versions wrote them, which the log of a pharmacy holds.
TEST(LogLine, OldLinesReadAsTheyAlwaysDid)
{
    // An edition that is missing reads as 0. A line whose opening words are not recognised becomes
    // Unknown with those words kept as its outcome, and its later fields are still read: "algo
    // novo" yields edition 7. Text without a time or separators is kept whole in the same way. The
    // empty last field of the first row must not replace the summary before it.
    const struct {
        const char* name;
        QString text;
        LogKind kind;
        QString outcome;
        int edition;
        QString summary;
    } cases[] = {
        {"an undo whose report was not asked for (an empty last field)",
         "2024-01-15 10:32:15 | desfazer: falhou: sem conexão | atualização de 14/01/2024 02:00:00 | edição 0 | " +
             kBranch + " | 0 produtos restaurados. | ",
         LogKind::Undo, QStringLiteral("falhou: sem conexão"), 0, QStringLiteral("0 produtos restaurados.")},
        {"a download record that said less", QStringLiteral("2023-06-01 02:00:01 | download registrado"),
         LogKind::DownloadRecorded, QString(), 0, QString()},
        {"a stop before the first row",
         "2023-06-01 02:00:01 | interrompida antes da primeira linha | edição 7 | " + kBranch,
         LogKind::RunEnded, QStringLiteral("interrompida antes da primeira linha"), 7, QString()},
        {"a report completed without its day",
         QStringLiteral("2023-06-01 02:00:01 | relatório completado depois | edição 7"), LogKind::ReportWrittenLater,
         QString(), 7, QString()},
        {"a line this version does not know", QStringLiteral("2023-06-01 02:00:01 | algo novo | edição 7"),
         LogKind::Unknown, QStringLiteral("algo novo"), 7, QString()},
        {"not a line of ours", QStringLiteral("texto solto"), LogKind::Unknown, QStringLiteral("texto solto"), 0,
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the reading is checked for these lines; nothing here expects text() to give the old
        // wording back.
        const LogLine read = LogLine::read(c.text);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.edition, c.edition);
        EXPECT_EQ(read.summary, c.summary);
        EXPECT_FALSE(read.dryRun);
    }
}

// An undo and a reconnect after an update are not the last update: they
// are told after it, as what they are.
TEST(LogLine, StatusTellsTheUpdateFromWhatCameAfterIt)
{
    // Starts with its own separator, so it can be appended straight after a line's opening field.
    const QString b = " | edição 42 | " + kBranch;
    // In time order, as a log grows. The last real update is the one ended at 02:01:00; the dry
    // run at the end also reads "concluída" and must not be taken for it.
    const QString log = QStringList{
        "2024-01-15 02:00:00 | início" + b,
        "2024-01-15 02:01:00 | concluída" + b + " | 5 produtos atualizados. | Relatório: /r/a.csv",
        "2024-01-15 02:01:01 | download registrado no servidor de preços" + b,
        "2024-01-15 09:00:00 | sem conexão: connection lost" + b,
        "2024-01-15 09:00:05 | conexão com o banco de dados da farmácia refeita" + b,
        "2024-01-15 09:10:00 | desfazer: concluído | atualização de 15/01/2024 02:00:00" + b +
            " | 5 produtos restaurados. | Relatório: /r/desfazer.csv",
        "2024-01-15 09:20:00 | simulação concluída" + b + " | 5 produtos seriam atualizados.",
    }.join('\n') + '\n';
    const auto run = report::RunStatus::lastRun(log);
    ASSERT_TRUE(run.has_value());
    // The time is that of the line that ended the update, not of its start at 02:00:00, and it
    // stays text as the log has it.
    EXPECT_EQ(run->when, QStringLiteral("2024-01-15 02:01:00"));
    EXPECT_EQ(run->outcome, QStringLiteral("concluída"));
    EXPECT_TRUE(run->endedWell);
    EXPECT_EQ(run->products, 5);
    // Seven lines leave three entries: the lost connection, the reconnect and the undo. The
    // recorded download and the dry run are not counted. The assertion also guards the indexing
    // below.
    ASSERT_EQ(run->later.size(), 3u);
    EXPECT_EQ(run->later[0].kind, LogKind::Disconnected);
    EXPECT_EQ(run->later[1].kind, LogKind::Reconnected);
    // A null pointer would mean that no undo followed, so this is checked before it is followed.
    ASSERT_NE(run->lastUndo(), nullptr);
    EXPECT_EQ(run->lastUndo()->products, 5);
    // The undo names the update by its start, 02:00:00, whereas run->when holds its end, 02:01:00.
    EXPECT_EQ(run->lastUndo()->runStartedAt, QStringLiteral("15/01/2024 02:00:00"));

    const QStringList said = report::RunStatus::describe(run, QStringLiteral("/r/atualizacoes.log"));
    // value(0) gives an empty string for an empty list, so a missing description fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(said.value(0), QStringLiteral("Última atualização: 2024-01-15 02:01:00, edição 42"));
    // The later event is told by its opening words, summary and report; the update's start, the
    // edition and the branch are left out here.
    EXPECT_TRUE(said.contains(QStringLiteral("  Depois, 2024-01-15 09:10:00: desfazer: concluído | 5 produtos "
                                             "restaurados. | Relatório: /r/desfazer.csv")))
        << said.join('\n').toStdString();
    // The log's path as the system writes paths (backslashes on Windows).
    EXPECT_EQ(said.last(), QStringLiteral("Registro: ") + QDir::toNativeSeparators(QStringLiteral("/r/atualizacoes.log")));

    // Only an undo after it: still no last update to speak of.
    EXPECT_FALSE(report::RunStatus::lastRun("2024-01-15 09:10:00 | desfazer: concluído" + b + '\n').has_value());
}

// What came after the update decides --status's exit code with it: 0 only
// when the update ended well and nothing after it went wrong.
TEST(LogLine, StatusExitCodeWeighsWhatCameAfterTheUpdate)
{
    const QString b = " | edição 42 | " + kBranch;
    const QString good = "2024-01-15 02:01:00 | concluída" + b + " | 5 produtos atualizados.";
    // An undo logs a line when it starts and another when it ends. Keeping the two apart lets a
    // row leave out the second, as a killed process would.
    const QString undoStart = "2024-01-15 09:10:00 | desfazer: início | atualização de 15/01/2024 02:00:00" + b;
    const QString undoEnd =
        "2024-01-15 09:11:00 | desfazer: concluído | atualização de 15/01/2024 02:00:00" + b + " | 5 produtos restaurados.";
    // Start and end of an undo merge into one later entry: "taken back whole" has three lines but
    // later is 1, with code 0. Without the end line the entry remains and the code is 1. A refusal
    // because the update was already made does no harm, while one for incomplete settings gives 1,
    // as does a lost connection with no reconnect after it.
    const struct {
        const char* name;
        QStringList lines;
        QString when;     // the update's
        QString outcome;  // the update's
        std::size_t later;
        int code;
    } cases[] = {
        {"a good update", {good}, "2024-01-15 02:01:00", "concluída", 0, 0},
        {"taken back whole", {good, undoStart, undoEnd}, "2024-01-15 02:01:00", "concluída", 1, 0},
        {"an undo killed half way", {good, undoStart}, "2024-01-15 02:01:00", "concluída", 1, 1},
        {"the next night: done already",
         {good, "2024-01-16 02:00:00 | recusada: A atualização ja foi efetuada no dia 15/01/2024" + b},
         "2024-01-15 02:01:00", "concluída", 1, 0},
        {"the next night: the settings refused",
         {good, QStringLiteral("2024-01-16 02:00:00 | recusada: Configuração incompleta")}, "2024-01-15 02:01:00",
         "concluída", 1, 1},
        {"the grid's link lost and not made again",
         {good, "2024-01-15 09:00:00 | sem conexão: connection lost" + b}, "2024-01-15 02:01:00", "concluída", 1, 1},
        {"started, the list could not be opened",
         {"2024-01-15 02:00:00 | início" + b,
          "2024-01-15 02:00:01 | falhou antes da leitura da lista: Não foi possível abrir a lista" + b},
         "2024-01-15 02:00:01", "falhou antes da leitura da lista: Não foi possível abrir a lista", 0, 1},
        {"never walked: refused", {"2024-01-16 02:00:00 | recusada: Configuração incompleta"}, "2024-01-16 02:00:00",
         "recusada: Configuração incompleta", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A run is found even when no list was walked: in the last two rows the early failure or
        // the refusal stands in as the run itself, with nothing counted after it.
        const auto run = report::RunStatus::lastRun(c.lines.join('\n') + '\n');
        ASSERT_TRUE(run.has_value());
        EXPECT_EQ(run->when, c.when);
        // For those two kinds the outcome is the whole opening field, "recusada: " or "falhou
        // antes da leitura da lista: " included, whereas LogLine::outcome holds just what follows
        // the colon.
        EXPECT_EQ(run->outcome, c.outcome);
        EXPECT_EQ(run->later.size(), c.later);
        EXPECT_EQ(report::RunStatus::exitCode(run), c.code);
    }
    // A log with no run in it counts as a failure, so a caller watching the exit code does not
    // take silence for success.
    EXPECT_EQ(report::RunStatus::exitCode(std::nullopt), 1);
}
