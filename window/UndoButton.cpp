// UndoButton: asking, taking back, saying how it ended.
#include "window/UndoButton.h"

#include <QCoreApplication>

#include "window/Application.h"
#include "session/LateReports.h"
#include "window/MessageBoxes.h"
#include "session/Session.h"
#include "data/Connections.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
#include "report/RunSummary.h"
#include "undo/UndoRun.h"
#include "update/OneRunAtATime.h"

const QString UndoButton::kText = QStringLiteral("Desfazer última atualização");

UndoButton::UndoButton(Session* session, QWidget* parent) : QPushButton(parent), session_(session)
{
    setObjectName(QStringLiteral("undoButton"));
    // Two lines on the button; its name is the text in one.
    setText(QStringLiteral("Desfazer última\natualização"));
    setAccessibleName(kText);
    setAutoDefault(false);
    setEnabled(false);
    connect(this, &QPushButton::clicked, this, [this] { Application::guarded([this] { takeBack(); }); });
}

void UndoButton::refresh()
{
    bool can = false;
    if (session_ && !running_ && session_->connections().pharmacy.connected() && !session_->run().active() &&
        session_->run().state() != update::UpdateRun::State::Running) {
        undo::UndoRun run(session_->connections().pharmacyTransaction, session_->context(),
                          session_->reporter().folder());
        can = run.candidate().has_value();
    }
    setEnabled(can);
}

void UndoButton::takeBack()
{
    if (!session_)
        return;
    undo::UndoRun run(session_->connections().pharmacyTransaction, session_->context(), session_->reporter().folder());
    const auto target = run.candidate();
    if (!target) {
        refresh();
        return;
    }
    if (!target->problem.isEmpty()) {
        MessageBoxes::showWarning(QStringLiteral("A atualização não foi desfeita."), target->problem);
        return;
    }
    const auto products = undo::UndoRun::productCount(target->path);
    const QString question =
        QStringLiteral("Desfazer a atualização de ") +
        target->header.startedAt.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm:ss")) + QStringLiteral(", edição ") +
        QString::number(target->header.edition) + QStringLiteral(", ") +
        (products ? report::brazilianInteger(*products) : QStringLiteral("?")) +
        QStringLiteral(" produtos?\n\nOs produtos voltam aos preços de antes dela; os que foram alterados depois "
                       "dela ficam como estão.");
    if (!MessageBoxes::ask(question))
        return;
    // One run at a time per pharmacy database and branch, an undo too: held
    // until the undo ends.
    QString warning;
    const std::unique_ptr<data::RunLock> lock =
        update::takeRunLock(session_->connections().pharmacy, session_->context().branchCode, warning);
    if (!lock) {
        MessageBoxes::showWarning(warning);
        return;
    }
    // A run that ended without its report gets it before it is taken back.
    if (const auto late = LateReports::complete(session_->connections(), session_->context(),
                                                session_->reporter().folder(), true);
        !late.empty())
        MessageBoxes::showWarning(LateReports::text(late));

    running_ = true;
    std::vector<std::pair<QWidget*, bool>> was;
    for (QWidget* w : held_) {
        was.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    setEnabled(false);
    connect(&run, &undo::UndoRun::progress, this, [] { QCoreApplication::processEvents(); });
    run.start();
    // The undo ends the pharmacy transaction the class list reads in: the
    // list is read again, as a run reads it again before its walk.
    session_->classList().close();
    session_->classList().open();
    for (const auto& [w, enabled] : was)
        w->setEnabled(enabled);
    running_ = false;
    refresh();
    if (run.state() == undo::UndoRun::State::Finished)
        MessageBoxes::showWarning(QStringLiteral("Atualização desfeita."), run.details());
    else if (run.state() == undo::UndoRun::State::Refused)
        MessageBoxes::showWarning(QStringLiteral("A atualização não foi desfeita."), run.details());
    else
        MessageBoxes::showWarning(QStringLiteral("A atualização não foi desfeita por inteiro; o próximo "
                                                 "\"Desfazer\" completa o restante."),
                                  run.details());
}
