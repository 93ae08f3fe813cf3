// Tests of the command line: which arguments the program answers itself
// (--version, --help), which start a run without the window (--update,
// --dry-run), which it leaves to Qt and the window, and which it refuses
// before anything of the window starts.
#include "commandline/CommandLine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestServer.h"

extern char** environ;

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
    case Request::Unknown:
        return "Unknown";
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
        {{"qualquer", "--version"}, Request::Unknown},
        // Qt's options and their values stay Qt's.
        {{"-platform", "offscreen", "--version"}, Request::Version},
        {{"--platform", "offscreen", "--help"}, Request::Help},
        {{"-qwindowtitle", "--help"}, Request::OpenWindow},
        {{"--style", "--version"}, Request::OpenWindow},
        {{"-stylesheet", "--help", "--version"}, Request::Version},
        {{"-style=fusion", "--version"}, Request::Version}, // the value is inside the argument
        {{"-reverse", "--help"}, Request::Help},            // takes no value
        {{"--style=fusion", "-nograb"}, Request::OpenWindow},
        {{"-platform"}, Request::OpenWindow},               // value missing at the end: Qt's to mind
        // Anything else is refused: neither the window nor a run starts.
        {{"-version"}, Request::Unknown},
        {{"-v"}, Request::Unknown},
        {{"-h"}, Request::Unknown},
        {{"--Help"}, Request::Unknown},
        {{"--version=2"}, Request::Unknown},
        {{"--help "}, Request::Unknown},
        {{"precos.ini"}, Request::Unknown},
        {{""}, Request::Unknown},
        {{"-reverse=1"}, Request::Unknown},
        {{"-platform=offscreen", "-reverse"}, Request::OpenWindow},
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
        // Typos in a crontab line, and extra arguments.
        {{"--Update"}, Request::Unknown},
        {{"--updat"}, Request::Unknown},
        {{"--dryrun"}, Request::Unknown},
        {{"-update"}, Request::Unknown},
        {{"--dry-run=yes"}, Request::Unknown},
        {{"--update", "x"}, Request::Unknown},
        {{"x", "--update"}, Request::Unknown},
        {{"--update", "--version", "x"}, Request::Unknown},
        // --undo takes the last run back; beside --dry-run nothing is written,
        // beside --update the undo wins.
        {{"--undo"}, Request::Undo},
        {{"--undo", "--help"}, Request::Help},
        {{"--undo", "--dry-run"}, Request::DryRun},
        {{"--update", "--undo"}, Request::Undo},
        {{"--Undo"}, Request::Unknown},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* argument : c.arguments)
            shown += std::string(" ") + argument;
        EXPECT_STREQ(nameOf(requestFor(c.arguments)), nameOf(c.expected)) << "precos" << shown;
    }
}

TEST(CommandLine, TheRefusalNamesTheFirstArgumentNotUnderstood)
{
    std::vector<const char*> arguments{"precos", "-platform", "offscreen", "--update", "--updat", "y"};
    const CommandLine::Parsed parsed = CommandLine::parse(static_cast<int>(arguments.size()), arguments.data());
    EXPECT_EQ(parsed.request, Request::Unknown);
    EXPECT_EQ(parsed.unknown, "--updat");
}

// The program itself, as cron starts it: no display, no platform named.
struct Ended {
    int status = -1;
    std::string out, err;
};

// `unset` names more variables to leave out of its environment.
Ended runProgram(const std::vector<std::string>& arguments, std::vector<std::string> unset = {})
{
    testsupport::TempDir dir;
    unset.insert(unset.end(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const std::string& name : unset)
            keep = keep && entry.rfind(name + "=", 0) != 0;
        if (keep)
            env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{PRECOS_PROGRAM_UNDER_TEST};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    Ended ended;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0)
        waitpid(pid, &ended.status, 0);
    posix_spawn_file_actions_destroy(&files);
    const auto read = [&](const char* name) {
        std::ifstream in(dir.file(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    ended.out = read("out");
    ended.err = read("err");
    return ended;
}

TEST(CommandLine, AnArgumentNotUnderstoodEndsTheProgramWithTheUsageWithoutADisplay)
{
    const std::vector<std::vector<std::string>> cases = {
        {"--updat"}, {"-update"}, {"--Update"}, {"--dry-run=yes"}, {"--update", "x"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.front() + (arguments.size() > 1 ? " " + arguments.back() : std::string()));
        const Ended ended = runProgram(arguments);
        ASSERT_TRUE(WIFEXITED(ended.status)) << "status " << ended.status << "\n" << ended.err;
        EXPECT_EQ(WEXITSTATUS(ended.status), CommandLine::kUsageExitCode);
        const std::string unknown = arguments.size() > 1 ? arguments.back() : arguments.front();
        EXPECT_EQ(ended.err.rfind("precos: opção desconhecida: " + unknown + "\nUso: precos ", 0), 0u) << ended.err;
        EXPECT_NE(ended.err.find("precos --dry-run"), std::string::npos) << ended.err;
        EXPECT_EQ(ended.out, "");
    }
}

} // namespace

TEST(CommandLine, WithoutHomeTheHomeComesFromThePasswordDatabase)
{
    const passwd* account = getpwuid(getuid());
    ASSERT_NE(account, nullptr);
    const std::string home = account->pw_dir;
    const Ended ended = runProgram({"--help"}, {"HOME", "PRECOS_CONFIG", "XDG_CONFIG_HOME", "XDG_DATA_HOME"});
    ASSERT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.err;
    EXPECT_NE(ended.out.find("  precos.ini: " + home + "/.config/precos/precos.ini\n"), std::string::npos)
        << ended.out;
    EXPECT_NE(ended.out.find("\n  " + home + "/.local/share/precos/relatorios\n"), std::string::npos) << ended.out;
}
