// CommandLine: the arguments that keep the program from opening its window:
// --version and --help, answered at once, and --update and --dry-run, the
// update and its dry run without a window (HeadlessRun). Every other
// argument is left to Qt (its own options such as -platform or -style) or
// ignored, and the window starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CommandLine {

enum class Request { OpenWindow, Version, Help, Update, DryRun, Check, Status, Undo };

// The first argument that is exactly --version, --help, --check or --status decides; else
// --dry-run anywhere makes a dry run, even beside --update (the form that
// writes nothing wins); else --undo takes the last run back; else --update
// the update. An argument that is the
// value of one of Qt's own options ("-qwindowtitle --help") belongs to that
// option and does not count.
Request request(int argc, const char* const* argv);

std::string versionText(std::string_view version);

// Where the settings live. settingsFile is the precos.ini the program would
// read, fromEnvironment tells whether PRECOS_CONFIG named it; exampleFile is
// the installed example, empty when it was not found.
// reportFolder is where the runs' reports and log go.
std::string helpText(std::string_view version, const std::string& settingsFile, bool fromEnvironment,
                     const std::string& exampleFile, const std::string& reportFolder);

// The folder of the runs' reports and log, as the program would use it.
std::string defaultReportFolder();

// The commented example precos.ini that the install rules put beside the
// program's documentation (<prefix>/share/doc/precos/precos.ini, found from
// the program file); empty when there is none.
std::string installedExampleSettings();

// Answers --version and --help on standard output and gives the exit code;
// nothing when the window or a run without it is to start. Called before the application object
// exists, so that both work without a display and Qt sees its options intact.
std::optional<int> answer(int argc, const char* const* argv, std::string_view version);

} // namespace CommandLine
