// CommandLine: the program's options, read before anything of the window
// starts: --version and --help, answered at once, and --update and
// --dry-run, the update and its dry run without a window (HeadlessRun).
// Qt's own window options (-platform, -style, …, with their values) are left
// to Qt. Any other argument is refused (Request::Unknown): a typo in a
// crontab line must not start the window, which needs a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CommandLine {

enum class Request { OpenWindow, Version, Help, Update, DryRun, Check, Status, Undo, Unknown };

// Exit code of a command line the program does not understand (sysexits' EX_USAGE).
constexpr int kUsageExitCode = 64;

struct Parsed {
    Request request = Request::OpenWindow;
    std::string unknown;  // with Request::Unknown: the first argument not understood
};

// Every argument must be one of the program's options (the table in
// CommandLine.cpp, one line each) or one of Qt's own with its value. When
// several options are given, the one of highest rank decides, the first of
// equal rank: --version, --help, --check and --status before anything, --dry-run
// beside --update or --undo (the form that writes nothing wins), --undo
// beside --update. An argument that is the
// value of one of Qt's own options ("-qwindowtitle --help") belongs to that
// option and does not count.
Parsed parse(int argc, const char* const* argv);
Request request(int argc, const char* const* argv);

// "Uso: …": each option and what it does, as --help and a refusal print it.
std::string usageText();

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

// Answers --version and --help on standard output, and an argument not
// understood on standard error ("opção desconhecida: …" and the usage, exit
// kUsageExitCode), and gives the exit code; nothing when the window or a run
// without it is to start. Called before the application object
// exists, so that both work without a display and Qt sees its options intact.
std::optional<int> answer(int argc, const char* const* argv, std::string_view version);

} // namespace CommandLine
