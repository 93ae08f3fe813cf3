// Session: the program put together. It owns the three connections, the
// values loaded at show time, the class list the grid edits, the update run
// and its reporter, for the life of the process. main() builds one and hands it to the
// window, or to HeadlessRun for a run without the window; a window built
// without one is the shell alone (the layout, key and focus tests use it so,
// without any server). A dry run's session reads the pharmacy database in a
// read-only transaction.
//
// The session is where the settings are read and checked: the digest once,
// when it is built (a bad one refuses every start of the run, with the
// message that names the key), the pharmacy system's settings file at show
// time. What lies below gets plain values.
#pragma once

#include <memory>

#include "settings/AppSettings.h"
#include "update/Context.h"
#include "update/UpdateRun.h"

namespace productclasses {
class ClassList;
}
namespace data {
class Connections;
}
namespace report {
class RunReporter;
}
namespace update {
class ShowTimeListener;
}  // namespace update
namespace undo {
class JournalWriter;
}

class Session {
public:
    explicit Session(settings::AppSettings settings, update::RunMode mode = update::RunMode::Update);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens both price-server connections: without them the program cannot
    // work, so a failure here ends start-up.
    void openPriceServer();

    // The show-time loading, once, before the window appears.
    void loadAtShow(update::ShowTimeListener& listener);

    // The three connections; a run without the window counts the list's rows on them.
    data::Connections& connections() const { return *connections_; }
    productclasses::ClassList& classList() const { return *classList_; }
    update::UpdateRun& run() const { return *run_; }
    // The values loaded at show time: the active branch among them.
    const update::Context& context() const { return context_; }
    // The run's report and log; it says when they are written.
    report::RunReporter& reporter() const { return *reporter_; }

private:
    std::unique_ptr<data::Connections> connections_;
    update::Context context_;
    std::unique_ptr<productclasses::ClassList> classList_;
    std::unique_ptr<update::UpdateRun> run_;
    std::unique_ptr<report::RunReporter> reporter_;
    // What a run keeps to be taken back; none for a dry run.
    std::unique_ptr<undo::JournalWriter> journal_;
};
