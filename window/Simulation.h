// Simulation: the dry run that the window's "Simular" button starts. A
// session of its own on the window's settings, whose pharmacy transaction is
// read-only: it connects, loads what the window loads when shown, and walks
// the newest edition as the update run would, writing nothing anywhere; its
// report ("simulacao-…") and log lines go where the window's runs' go. Made
// for one dry run and dropped after it, so that no read-only transaction
// stays open on the pharmacy's server while the window waits.
#pragma once

#include <memory>

#include <QString>

#include "settings/AppSettings.h"
#include "update/ShowTimeLoader.h"

class Session;
namespace report {
class RunReporter;
}
namespace update {
class UpdateRun;
}

class Simulation : private update::ShowTimeListener {
public:
    Simulation(settings::AppSettings settings, const QString& reportFolder);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // Opens the three connections and loads as the window does when shown;
    // what fails here reaches the caller, before anything was started.
    void prepare();

    update::UpdateRun& run() const;
    report::RunReporter& reporter() const;

private:
    // update::ShowTimeListener: the window already shows the edition and the rate.
    void openClassList() override;
    void editionLoaded(const std::string&, const QDate&) override {}
    void rateLoaded(std::string_view) override {}

    std::unique_ptr<Session> session_;
};
