// Program entry: --version and --help answered; the commands without a
// window (--update, --dry-run, --undo, --check, --status) handed to the
// command line's module; otherwise the program with its window.
#include "commandline/CommandLine.h"
#include "commandline/Commands.h"
#include "commandline/ParentConsole.h"
#include "session/HomeFolder.h"
#include "session/SignalWatcher.h"
#include "window/WindowProgram.h"

#include <QLocale>

#include <optional>

int main(int argc, char** argv)
{
    // On Windows, before anything is written: see ParentConsole.
    ParentConsole::attach();
    // --help already names the folders found under the home.
    HomeFolder::ensureHomeIsSet();
    if (const std::optional<int> answered = CommandLine::answer(argc, argv, PRECOS_VERSION))
        return *answered;
    // Before the application object starts any thread: see SignalWatcher.
    SignalWatcher::blockEndingSignals();
    // Without regional settings (no LANG: the C locale) dates and times are
    // shown as in Brazil, like every other text of the program, and not as
    // "1 Jun 2025".
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    switch (CommandLine::request(argc, argv)) {
    case CommandLine::Request::Update:
        return commands::runWithoutWindow(argc, argv, update::RunMode::Update);
    case CommandLine::Request::DryRun:
        return commands::runWithoutWindow(argc, argv, update::RunMode::DryRun);
    case CommandLine::Request::Check:
        return commands::check(argc, argv);
    case CommandLine::Request::Status:
        return commands::status(argc, argv);
    case CommandLine::Request::Undo:
        return commands::undoWithoutWindow(argc, argv);
    default:
        break;
    }
    return runWindowProgram(argc, argv);
}
