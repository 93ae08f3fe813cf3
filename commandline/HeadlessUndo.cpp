// HeadlessUndo, step by step.
#include "commandline/HeadlessUndo.h"

#include <functional>

#include <QCoreApplication>

#include "session/ErrorText.h"
#include "session/LateReports.h"
#include "commandline/RunProgress.h"
#include "data/Connections.h"
#include "report/RunReporter.h"
#include "settings/AppSettings.h"
#include "undo/PharmacyContext.h"
#include "undo/UndoRun.h"
#include "update/OneRunAtATime.h"
#include "update/Context.h"

HeadlessUndo::HeadlessUndo(std::FILE* out, std::FILE* err, bool errIsTerminal, QObject* parent)
    : QObject(parent), out_(out), err_(err),
      progress_(std::make_unique<RunProgress>(
          [this](const std::string& line) {
              // The run's progress counts rows and products priced; the
              // undo's, products and products restored.
              const QByteArray text = errLines_(QString::fromStdString(line)
                                                    .replace(QStringLiteral(" linhas"), QStringLiteral(" produtos"))
                                                    .replace(QStringLiteral(" linha"), QStringLiteral(" produto"))
                                                    .replace(QStringLiteral(" com preço"), QStringLiteral(" restaurados")));
              std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), err_);
              std::fflush(err_);
          },
          errIsTerminal, std::string("desfazer")))
{
}

HeadlessUndo::~HeadlessUndo() = default;

void HeadlessUndo::stop(int signalNumber)
{
    if (signal_ == 0)
        signal_ = signalNumber;
    if (stopRun_)
        stopRun_();
}

void HeadlessUndo::print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes =
        (stream == out_ ? outLines_ : errLines_)(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void HeadlessUndo::processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int HeadlessUndo::exec()
{
    const int code = undo();
    connections_.reset();
    processEvents();
    return signal_ != 0 && code != Done && code != NothingToTakeBack ? kSignalBase + signal_ : code;
}

int HeadlessUndo::undo()
{
    update::Context context;
    QString folder;
    std::unique_ptr<data::RunLock> lock;
    try {
        const settings::AppSettings settings = settings::AppSettings::load();
        folder = report::RunReporter::folderFor(settings);
        connections_ = std::make_unique<data::Connections>(settings);
        undo::loadPharmacy(*connections_, context);
        // One run at a time per pharmacy database and branch, an undo too:
        // held until this function returns.
        QString warning;
        lock = update::takeRunLock(connections_->pharmacy, context.branchCode, warning);
        if (!lock) {
            print(err_, QStringLiteral("precos: ") + warning);
            return AnotherRunUnderWay;
        }
    } catch (...) {
        print(err_, QStringLiteral("precos: ") +
                        ErrorText::withClosingPeriod(ErrorText::innermostMessage(std::current_exception())));
        return ProblemBeforeStart;
    }
    processEvents();
    if (signal_ != 0)
        return ProblemBeforeStart;
    // A run that ended without its report gets it before it is taken back.
    for (const undo::LateReport& late : LateReports::complete(*connections_, context, folder, true))
        print(late.problem.isEmpty() ? out_ : err_,
              (late.problem.isEmpty() ? QString() : QStringLiteral("precos: ")) + late.text());

    undo::UndoRun run(connections_->pharmacyTransaction, context, folder);
    stopRun_ = [&run] { run.requestStop(); };
    QObject::connect(&run, &undo::UndoRun::started, this, [this](int products, const undo::JournalHeader& header) {
        print(err_, QStringLiteral("precos: desfazer a atualização de ") +
                        header.startedAt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(", edição ") +
                        QString::number(header.edition) + QStringLiteral(", ") + QString::number(products) +
                        QStringLiteral(" produtos"));
        progress_->started(products);
        processEvents();
    });
    QObject::connect(&run, &undo::UndoRun::progress, this, [this, &run](int done, int) {
        progress_->row(done, run.restored());
        processEvents();
    });
    run.start();
    stopRun_ = nullptr;
    progress_->ended();
    switch (run.state()) {
    case undo::UndoRun::State::NothingToTakeBack:
        print(err_, QStringLiteral("precos: ") + run.details());
        return NothingToTakeBack;
    case undo::UndoRun::State::Finished:
        print(out_, run.details());
        return Done;
    case undo::UndoRun::State::Refused:
        print(err_, QStringLiteral("precos: ") + run.details());
        return ProblemBeforeStart;
    case undo::UndoRun::State::Stopped:
        print(out_, run.details());
        return FailedDuring;
    default:
        print(err_, QStringLiteral("precos: ") + run.details());
        return FailedDuring;
    }
}
