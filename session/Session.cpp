// Session: building the parts and joining them.
#include "session/Session.h"

#include "data/Connections.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
#include "settings/PharmacyLocation.h"
#include "undo/JournalIndex.h"
#include "undo/JournalWriter.h"
#include "update/ShowTimeLoader.h"

Session::Session(settings::AppSettings settings, update::RunMode mode)
    : connections_(std::make_unique<data::Connections>(
          std::move(settings),
          mode == update::RunMode::DryRun ? data::PharmacyAccess::ReadOnly : data::PharmacyAccess::ReadWrite)),
      classList_(std::make_unique<productclasses::ClassList>(connections_->pharmacyTransaction))
{
    // The digest is checked here, once; a bad one refuses every start with
    // this message. The run reads the flags as the grid shows them, so it
    // reopens the list first.
    const settings::AppSettings& read = connections_->settings();
    run_ = std::make_unique<update::UpdateRun>(
        *connections_, context_, update::RunDigest{read.digest, read.digestProblem()},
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
        // The journal also keeps what the report is made of, so that a
        // report the run could not write is written afterwards; the report
        // takes the journal's name, and the journal is closed once the
        // report holds everything it committed.
        QObject::connect(run_.get(), &update::UpdateRun::rowDone, run_.get(),
                         [this](int, update::RowOutcome outcome, const data::PriceListRow& row) {
                             if (outcome != update::RowOutcome::Written)
                                 journal_->rowNotWritten({row.barcode, row.description, outcome});
                         });
        reporter_->setReportName([this] {
            return journal_->path().isEmpty() ? QString() : undo::JournalIndex::reportPathFor(journal_->path());
        });
        QObject::connect(reporter_.get(), &report::RunReporter::reportWritten, reporter_.get(),
                         [this](const QString& path) { journal_->close(path); });
        reporter_->setLastCommitUnknown([this] { return journal_->inDoubt(); });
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
    // The pharmacy system's settings file. Without it, or without Host or
    // Database, the message names the file and the key (the attach would
    // only fail, on a location without its server or file). The update
    // button says the same later, when the pharmacy database it needs is not
    // connected.
    const settings::PharmacyLocation pharmacy = [&] {
        try {
            return settings::requirePharmacyLocation(connections_->settings());
        } catch (const settings::SettingsError& e) {
            connections_->pharmacy.setNotConnectedReason(e.what());
            throw;
        }
    }();
    update::loadAtShow(*connections_, context_, pharmacy, listener);
}
