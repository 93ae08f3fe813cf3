// A line of the log of the runs: written and read back by the same words.
#include "report/LogLine.h"

#include <QRegularExpression>

#include <algorithm>

#include "report/RunSummary.h"
#include "update/Context.h"

namespace report {
namespace {

// text() joins the fields with this and read() splits on it, so a change here makes lines already
// written unreadable.
const QString kSeparator = QStringLiteral(" | ");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A dry run's lines start so; they say what it found, nothing was written.
const QString kDryRun = QStringLiteral("simulação ");
// A colon follows the first word here, not a space, so kDryRun does not match this line and
// readLead() compares it whole.
const QString kDryRunStarted = QStringLiteral("simulação: início (nada será gravado)");
const QString kStarted = QStringLiteral("início");
const QString kBeforeWalk = QStringLiteral("falhou antes da leitura da lista: ");
const QString kRefused = QStringLiteral("recusada: ");
const QString kRecorded = QStringLiteral("download registrado no servidor de preços");
// Older lines may say less after these words.
const QString kRecordedLead = QStringLiteral("download registrado");
const QString kNotRecorded = QStringLiteral("download não registrado: ");
const QString kLater = QStringLiteral("relatório completado depois: atualização iniciada em ");
const QString kLaterLead = QStringLiteral("relatório completado depois");
const QString kNotLater = QStringLiteral("relatório não completado: ");
const QString kUndo = QStringLiteral("desfazer: ");
// It begins with kUndo, so readLead() must test for it before the undo's outcome.
const QString kUndoStarted = QStringLiteral("desfazer: início");
const QString kUndoneRun = QStringLiteral("atualização de ");
const QString kDisconnected = QStringLiteral("sem conexão: ");
const QString kReconnected = QStringLiteral("conexão com o banco de dados da farmácia refeita");

// How a run's walk can end, as the reporter words it.
const QString kRunEnds[] = {QStringLiteral("concluída"), QStringLiteral("falhou"), QStringLiteral("interrompida")};

// The fields after the second, told apart by their first words.
const QString kEdition = QStringLiteral("edição ");
const QString kBranch = QStringLiteral("filial ");
const QString kNoBranch = QStringLiteral("nenhuma filial ativa");
const QString kReport = QStringLiteral("Relatório: ");
const QString kNoReport = QStringLiteral("O relatório ");
const QString kLink = QStringLiteral("ligação ao servidor de preços");
const QString kGate = QStringLiteral("Uma atualização agora seria");

// The undo's counts in words, and read back.
const QString kRestoredOne = QStringLiteral(" produto restaurado");
const QString kRestoredMany = QStringLiteral(" produtos restaurados");
const QString kAlready = QStringLiteral(" já restaurados");
const QString kKept = QStringLiteral(" alterados depois da atualização: mantidos");

// "16.000" -> 16000; nothing when the text is not such a number.
std::optional<int> integerOf(QString text)
{
    // The dots are dropped wherever they stand. Empty text and a number too large for an int give
    // nothing.
    text.remove(QLatin1Char('.'));
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString oneLine(QString field)
{
    // The pair goes first: replaced one by one, a "\r\n" would leave two slashes instead of one. A
    // field must stay on one line because a record of the log is one line.
    field.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
    field.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    field.replace(QLatin1Char('\r'), QStringLiteral(" / "));
    return field.trimmed();
}

void readCounts(LogLine& line)
{
    // "16.000 produtos restaurados, 2 já restaurados; 1 alterados depois da atualização:
    // mantidos." gives 16000, 2 and 1. The last two parts may be absent, and each then counts as
    // 0. Text that departs from the pattern leaves the counts untouched.
    static const QRegularExpression undo(QStringLiteral("^([0-9.]+)(?:%1|%2)(?:, ([0-9.]+)%3)?(?:; ([0-9.]+)%4)?\\.$")
                                             .arg(QRegularExpression::escape(kRestoredOne),
                                                  QRegularExpression::escape(kRestoredMany),
                                                  QRegularExpression::escape(kAlready),
                                                  QRegularExpression::escape(kKept)));
    static const QRegularExpression leading(QStringLiteral("^([0-9.]+) produtos? "));
    if (line.kind == LogKind::Undo) {
        const QRegularExpressionMatch m = undo.match(line.summary);
        if (!m.hasMatch())
            return;
        line.products = integerOf(m.captured(1));
        line.alreadyRestored = integerOf(m.captured(2)).value_or(0);
        line.keptChanged = integerOf(m.captured(3)).value_or(0);
        return;
    }
    // Outside an undo only the leading number is taken, whatever the rest of the summary says.
    if (const QRegularExpressionMatch m = leading.match(line.summary); m.hasMatch())
        line.products = integerOf(m.captured(1));
}

// The kind and outcome from the second field.
void readLead(LogLine& line, QString lead)
{
    if (lead == kDryRunStarted) {
        line.kind = LogKind::RunStarted;
        line.dryRun = true;
        return;
    }
    // The prefix is taken off so that the tests below serve real and dry runs alike: "simulação
    // concluída" becomes a dry run with the outcome "concluída".
    if (lead.startsWith(kDryRun)) {
        line.dryRun = true;
        lead = lead.mid(kDryRun.size());
    }
    // On a match this sets the kind and keeps the rest as the outcome. The chain below calls it
    // inside its condition, so the matching branch has an empty body.
    const auto after = [&](const QString& words, LogKind kind) {
        if (!lead.startsWith(words))
            return false;
        line.kind = kind;
        line.outcome = lead.mid(words.size());
        return true;
    };
    // The order of the tests matters where one wording begins another. "falhou antes da leitura da
    // lista: " must be tried before the run end "falhou", and kLater before the shorter
    // kLaterLead, or the time of the run would be lost.
    if (lead == kStarted) {
        line.kind = LogKind::RunStarted;
    } else if (lead == kUndoStarted) {
        line.kind = LogKind::UndoStarted;
    } else if (after(kBeforeWalk, LogKind::FailedBeforeWalk) || after(kRefused, LogKind::Refused) ||
               after(kNotRecorded, LogKind::DownloadNotRecorded) || after(kNotLater, LogKind::ReportNotWrittenLater) ||
               after(kUndo, LogKind::Undo) || after(kDisconnected, LogKind::Disconnected)) {
    } else if (lead.startsWith(kRecordedLead)) {
        line.kind = LogKind::DownloadRecorded;
    } else if (lead.startsWith(kLater)) {
        line.kind = LogKind::ReportWrittenLater;
        line.runStartedAt = lead.mid(kLater.size());
    } else if (lead.startsWith(kLaterLead)) {
        line.kind = LogKind::ReportWrittenLater;
    } else if (lead == kReconnected) {
        line.kind = LogKind::Reconnected;
    } else if (std::any_of(std::begin(kRunEnds), std::end(kRunEnds),
                           [&](const QString& end) { return lead.startsWith(end); })) {
        // The whole lead is the outcome, since the word that tells how the run ended is part of
        // it.
        line.kind = LogKind::RunEnded;
        line.outcome = lead;
    } else {
        line.kind = LogKind::Unknown;
        // The prefix removed above is put back, so what() gives an unknown lead in its own words.
        line.outcome = line.dryRun ? kDryRun + lead : lead;
    }
    // These are the three kinds for which what() writes the dry-run words; the mark is cleared for
    // the others.
    if (line.kind != LogKind::RunStarted && line.kind != LogKind::RunEnded && line.kind != LogKind::FailedBeforeWalk)
        line.dryRun = false;
}

}  // namespace

QString LogLine::what() const
{
    // The counterpart of readLead(): both use the same constants, so a new kind needs a case here
    // and a test there, placed with regard to the wordings that share its beginning.
    QString lead;
    switch (kind) {
    case LogKind::RunStarted:
        lead = dryRun ? kDryRunStarted : kStarted;
        break;
    case LogKind::RunEnded:
        lead = (dryRun ? kDryRun : QString()) + outcome;
        break;
    case LogKind::FailedBeforeWalk:
        lead = (dryRun ? kDryRun : QString()) + kBeforeWalk + outcome;
        break;
    case LogKind::Refused:
        lead = kRefused + outcome;
        break;
    case LogKind::DownloadRecorded:
        lead = kRecorded;
        break;
    case LogKind::DownloadNotRecorded:
        lead = kNotRecorded + outcome;
        break;
    case LogKind::ReportWrittenLater:
        lead = kLater + runStartedAt;
        break;
    case LogKind::ReportNotWrittenLater:
        lead = kNotLater + outcome;
        break;
    case LogKind::UndoStarted:
        lead = kUndoStarted;
        break;
    case LogKind::Undo:
        lead = kUndo + outcome;
        break;
    case LogKind::Disconnected:
        lead = kDisconnected + outcome;
        break;
    case LogKind::Reconnected:
        lead = kReconnected;
        break;
    case LogKind::Unknown:
        lead = outcome;
        break;
    }
    return lead;
}

QString LogLine::text() const
{
    // The time and the lead must stay first and second, because read() takes them by position. The
    // later fields are known by their first words.
    QStringList fields{timeText(at), oneLine(what())};
    const auto add = [&](const QString& field) {
        if (!field.isEmpty())
            fields << oneLine(field);
    };
    // Only the undo's lines need this field; a report completed later already names its run in the
    // lead.
    if ((kind == LogKind::Undo || kind == LogKind::UndoStarted) && !runStartedAt.isEmpty())
        add(kUndoneRun + runStartedAt);
    // An edition of 0 stands for none, here and in read().
    if (edition > 0)
        add(editionText(edition));
    add(branch);
    add(link);
    add(gate);
    // The counts reach the line only through the summary; products, alreadyRestored and
    // keptChanged are not written by themselves.
    add(summary);
    for (const QString& field : other)
        add(field);
    add(report);
    return fields.join(kSeparator);
}

LogLine LogLine::read(const QString& text)
{
    LogLine line;
    QString whole = text;
    while (whole.endsWith(QLatin1Char('\n')) || whole.endsWith(QLatin1Char('\r')))
        whole.chop(1);
    // An empty last field (an undo without its report) ends an older line in " | ".
    QStringList fields;
    for (const QString& field : whole.split(kSeparator))
        if (!field.trimmed().isEmpty())
            fields << field.trimmed();
    line.when = fields.value(0);
    line.at = QDateTime::fromString(line.when, kTimeFormat);
    // Without a valid time and a lead, the line is kept whole as the outcome, with when empty and
    // the kind at its default.
    if (fields.size() < 2 || !line.at.isValid()) {
        line.when.clear();
        line.outcome = text.trimmed();
        return line;
    }
    // Must run before the loop, which accepts the time of an undone run only once the kind is
    // known to be an undo.
    readLead(line, fields[1]);
    for (qsizetype i = 2; i < fields.size(); ++i) {
        const QString& field = fields[i];
        // The first edition wins. A second one, or one without a readable number, matches no later
        // test and goes to other, so its text is not lost.
        const std::optional<int> edition =
            field.startsWith(kEdition) && line.edition == 0 ? integerOf(field.mid(kEdition.size())) : std::nullopt;
        if (edition)
            line.edition = *edition;
        else if ((field.startsWith(kBranch) || field == kNoBranch) && line.branch.isEmpty())
            line.branch = field;
        else if (field.startsWith(kReport) || field.startsWith(kNoReport))
            line.report = field;
        else if (field.startsWith(kLink))
            line.link = field;
        else if (field.startsWith(kGate))
            line.gate = field;
        else if ((line.kind == LogKind::Undo || line.kind == LogKind::UndoStarted) && field.startsWith(kUndoneRun) &&
                 line.runStartedAt.isEmpty())
            line.runStartedAt = field.mid(kUndoneRun.size());
        else if (!field.isEmpty() && field[0].isDigit() && line.summary.isEmpty())
            line.summary = field;
        else
            line.other << field;
    }
    // Needs both the kind and the summary, so it can only follow the loop.
    readCounts(line);
    return line;
}

LogLine LogLine::about(LogKind kind, const update::Context& context, const QDateTime& at)
{
    LogLine line;
    line.at = at;
    // Filled as read() would fill it, so a new line and one read back show the same time, to the
    // second.
    line.when = timeText(at);
    line.kind = kind;
    line.edition = context.edition;
    line.branch = branchText(context);
    return line;
}

void LogLine::setUndoCounts(int restored, int already, int kept)
{
    products = restored;
    alreadyRestored = already;
    keptChanged = kept;
    // The wording must keep to the pattern in readCounts(), down to the comma, the semicolon and
    // the closing full stop. With 1, 0 and 0 it is "1 produto restaurado."; a count of 0 takes the
    // plural.
    summary = brazilianInteger(restored) + (restored == 1 ? kRestoredOne : kRestoredMany);
    if (already > 0)
        summary += QStringLiteral(", ") + brazilianInteger(already) + kAlready;
    if (kept > 0)
        summary += QStringLiteral("; ") + brazilianInteger(kept) + kKept;
    summary += QLatin1Char('.');
}

QString LogLine::branchText(const update::Context& context)
{
    // Both results begin with words that read() looks for, kNoBranch or kBranch.
    if (!context.branchFound)
        return kNoBranch;
    // Joined, not substituted: the texts come from the database.
    return kBranch + QString::number(context.branchCode) + QStringLiteral(", CNPJ ") +
           QString::fromStdString(context.branchCnpj) + QStringLiteral(", UF ") +
           QString::fromStdString(context.branchState) + QStringLiteral(", tipo de preço ") +
           QString::number(context.priceType);
}

QString LogLine::linkText(const update::Context& context)
{
    // There are three answers, not two: a server that did not say is kept apart from one without
    // encryption. Each begins with kLink, by which read() finds the field.
    if (!context.priceServerLinkEncrypted)
        return kLink + QStringLiteral(": criptografia não informada pelo servidor");
    return *context.priceServerLinkEncrypted ? kLink + QStringLiteral(" criptografada")
                                             : kLink + QStringLiteral(" sem criptografia");
}

QString LogLine::editionText(int edition) { return kEdition + QString::number(edition); }

// The format holds no time zone and no fraction of a second, so neither survives the way through
// the log.
QString LogLine::timeText(const QDateTime& at) { return at.toString(kTimeFormat); }

}  // namespace report
