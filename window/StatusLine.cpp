// The line at the window's foot.
#include "window/StatusLine.h"

// Builds the status text from two independent parts: the active branch, then the last update with
// any undo that followed it. It only reads its arguments.
QString statusLineText(const update::Context& context, const std::optional<report::LastRun>& last)
{
    // Either value is enough to count as loaded: code 0 with a CNPJ still prints "Filial 0".
    QString text = context.branchCode != 0 || !context.branchCnpj.empty()
                       ? QStringLiteral("Filial ") + QString::number(context.branchCode) + QStringLiteral(", CNPJ ") +
                             QString::fromStdString(context.branchCnpj) + QStringLiteral(". ")
                       : QStringLiteral("Filial ativa não carregada. ");
    if (!last)
        return text + QStringLiteral("Nenhuma atualização registrada.");
    // An empty edition drops its brackets too.
    text += QStringLiteral("Última atualização: ") + last->when + QStringLiteral(", ") + last->shortOutcome() +
            (last->edition.isEmpty() ? QString() : QStringLiteral(" (") + last->edition + QLatin1Char(')')) +
            QLatin1Char('.');
    // An undo after it is said after it, as what it is.
    if (const report::LogLine* undo = last->lastUndo())
        text += QStringLiteral(" Desfazer em ") + undo->when + QStringLiteral(": ") +
                (undo->kind == report::LogKind::UndoStarted ? QStringLiteral("sem registro do fim") : undo->outcome) +
                QLatin1Char('.');
    // An undo still at UndoStarted has no outcome to quote, hence the fixed wording above.
    return text;
}
