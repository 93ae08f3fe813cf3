// Session: building the parts and joining them.
#include "app/Session.h"

#include "productclasses/ClassList.h"
#include "data/Connections.h"
#include "report/RunReporter.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "update/ShowTimeLoader.h"

Session::Session(settings::AppSettings settings, update::RunMode mode)
    : connections_(std::make_unique<data::Connections>(
          std::move(settings),
          mode == update::RunMode::DryRun ? data::PharmacyAccess::ReadOnly : data::PharmacyAccess::ReadWrite)),
      classList_(std::make_unique<productclasses::ClassList>(connections_->pharmacyTransaction))
{
    // The run reads the flags as the grid shows them, so it reopens the list first.
    run_ = std::make_unique<update::UpdateRun>(
        *connections_, context_,
        [this] {
            classList_->close();
            classList_->open();
        },
        mode);
    // A few exchanges with the pharmacy's server per batch of rows instead
    // of four per row: the pharmacy database is usually across a LAN.
    run_->setBatchRows(update::UpdateRun::kBatchRows);
    reporter_ = std::make_unique<report::RunReporter>(*run_, context_,
                                                      report::RunReporter::folderFor(connections_->settings()));
    if (mode == update::RunMode::Update) {
        // The journal lies beside the run's report and is named as it is.
        journal_ = std::make_unique<undo::JournalWriter>(
            connections_->pharmacyTransaction, context_,
            [this] { return undo::JournalIndex::pathFor(reporter_->folder(), reporter_->startedAt()); },
            [this] { return reporter_->startedAt(); });
        QObject::connect(run_.get(), &update::UpdateRun::started, run_.get(), [this] { journal_->newRun(); });
        run_->setJournal(journal_.get());
    }
}

Session::~Session()
{
    // The reporter follows the run; the run and the class list hold
    // statements on the connections.
    reporter_.reset();
    run_.reset();
    journal_.reset();
    classList_.reset();
    connections_.reset();
}

void Session::openPriceServer()
{
    connections_->openPriceServer();
}

void Session::loadAtShow(update::ShowTimeListener& listener)
{
    update::loadAtShow(*connections_, context_, listener);
}
