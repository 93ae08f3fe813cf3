// Tests of the command line: which arguments the program answers itself
// (--version, --help), which start a run without the window (--update,
// --dry-run) and which it leaves to Qt and the window.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using CommandLine::Request;

Request requestFor(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "precos");
    return CommandLine::request(static_cast<int>(arguments.size()), arguments.data());
}

const char* nameOf(Request request)
{
    switch (request) {
    case Request::OpenWindow:
        return "OpenWindow";
    case Request::Version:
        return "Version";
    case Request::Help:
        return "Help";
    case Request::Update:
        return "Update";
    case Request::DryRun:
        return "DryRun";
    case Request::Undo:
        return "Undo";
    }
    return "?";
}

TEST(CommandLine, OnlyExactRequestsOutsideQtOptionValuesCount)
{
    struct Case {
        std::vector<const char*> arguments;
        Request expected;
    };
    const Case cases[] = {
        {{}, Request::OpenWindow},
        {{"--version"}, Request::Version},
        {{"--help"}, Request::Help},
        {{"--help", "--version"}, Request::Help}, // the first one decides
        {{"--version", "--help"}, Request::Version},
        {{"qualquer", "--version"}, Request::Version},
        // Qt's options and their values stay Qt's.
        {{"-platform", "offscreen", "--version"}, Request::Version},
        {{"--platform", "offscreen", "--help"}, Request::Help},
        {{"-qwindowtitle", "--help"}, Request::OpenWindow},
        {{"--style", "--version"}, Request::OpenWindow},
        {{"-stylesheet", "--help", "--version"}, Request::Version},
        {{"-style=fusion", "--version"}, Request::Version}, // the value is inside the argument
        {{"-reverse", "--help"}, Request::Help},            // takes no value
        {{"-platform"}, Request::OpenWindow},               // value missing at the end
        // Anything else is no request: the window starts as it always did.
        {{"-version"}, Request::OpenWindow},
        {{"-v"}, Request::OpenWindow},
        {{"-h"}, Request::OpenWindow},
        {{"--Help"}, Request::OpenWindow},
        {{"--version=2"}, Request::OpenWindow},
        {{"--help "}, Request::OpenWindow},
        {{"precos.ini"}, Request::OpenWindow},
        // Runs without the window; --version and --help still answer first.
        {{"--update"}, Request::Update},
        {{"--dry-run"}, Request::DryRun},
        {{"--update", "--help"}, Request::Help},
        {{"--dry-run", "--version"}, Request::Version},
        // Beside --update, --dry-run wins wherever it stands: nothing is written.
        {{"--update", "--dry-run"}, Request::DryRun},
        {{"--dry-run", "--update"}, Request::DryRun},
        {{"-platform", "offscreen", "--update"}, Request::Update},
        {{"-qwindowtitle", "--update"}, Request::OpenWindow},
        {{"--Update"}, Request::OpenWindow},
        {{"--dryrun"}, Request::OpenWindow},
        {{"-update"}, Request::OpenWindow},
        // --undo takes the last run back; beside --dry-run nothing is written,
        // beside --update the undo wins.
        {{"--undo"}, Request::Undo},
        {{"--undo", "--help"}, Request::Help},
        {{"--undo", "--dry-run"}, Request::DryRun},
        {{"--update", "--undo"}, Request::Undo},
        {{"--Undo"}, Request::OpenWindow},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments)
            shown += std::string(" ") + argument;
        EXPECT_STREQ(nameOf(requestFor(c.arguments)), nameOf(c.expected)) << "precos" << shown;
    }
}

} // namespace
