// Simulation: a dry-run session for the window.
#include "window/Simulation.h"

#include "session/Session.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"
#include "update/UpdateRun.h"

Simulation::Simulation(settings::AppSettings settings, const QString& reportFolder)
    : session_(std::make_unique<Session>(std::move(settings), update::RunMode::DryRun))
{
    session_->reporter().setFolder(reportFolder);
}

Simulation::~Simulation() = default;

void Simulation::prepare()
{
    session_->openPriceServer();
    session_->loadAtShow(*this);
}

update::UpdateRun& Simulation::run() const { return session_->run(); }

report::RunReporter& Simulation::reporter() const { return session_->reporter(); }

void Simulation::openClassList()
{
    // The run reopens the list to read the flags as the window's grid saved them.
    session_->classList().open();
}
