// Starting the real program, with its window or without.
#include "support/ProgramUnderTest.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace testsupport {
namespace {

using namespace std::chrono_literals;

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The tests' environment without what would steer the program (no switch of
// the hooks, no display, no platform, no data folder but the installation's),
// then the installation's settings and data folder; with the window, Qt's
// offscreen platform and the file of its boxes.
std::vector<std::string> environmentFor(const TestInstallation& installation, Display display,
                                        const std::string& boxes)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Dropping every PRECOS_ entry also drops any PRECOS_CONFIG or PRECOS_TEST_BOXES the tests
        // inherited, so the values added below are the only ones of those names.
        if (!startsWith(entry, "PRECOS_") && !startsWith(entry, "QT_QPA_PLATFORM=") && !startsWith(entry, "DISPLAY=") &&
            !startsWith(entry, "WAYLAND_DISPLAY=") && !startsWith(entry, "XDG_DATA_HOME="))
            env.push_back(entry);
    }
    env.push_back("PRECOS_CONFIG=" + installation.configPath());
    env.push_back("XDG_DATA_HOME=" + installation.dataHome());
    if (display == Display::Offscreen) {
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("PRECOS_TEST_BOXES=" + boxes);
    }
    return env;
}

}  // namespace

ProgramUnderTest::ProgramUnderTest(const TestInstallation& installation, const std::vector<std::string>& arguments,
                                   Display display, const std::vector<std::string>& environment,
                                   const std::string& standardOutput)
{
    std::vector<std::string> env = environmentFor(installation, display, dir_.file("boxes"));
    env.insert(env.end(), environment.begin(), environment.end());
    // The pointers lead into the strings of `env`, which must be complete by now: another
    // push_back could move the strings and leave the pointers dangling. The null pointer marks the
    // end of the array, and `args` and `argv` below follow the same rule.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string binary = PRECOS_PROGRAM_UNDER_TEST;
    std::vector<std::string> args{binary};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // With a file given by the caller nothing creates "out" in dir_, and out() returns an empty
    // string.
    const std::string out = standardOutput.empty() ? dir_.file("out") : standardOutput;
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, dir_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // posix_spawn returns an error number instead of setting errno. On failure pid_ goes back to
    // -1, which started() reports as false.
    if (posix_spawn(&pid_, binary.c_str(), &files, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
}

ProgramUnderTest::~ProgramUnderTest()
{
    // Once status_ is set the process has been reaped and its number may belong to another one, so
    // it is not signalled again. SIGKILL cannot be caught, so the wait after it ends, and it
    // leaves no zombie behind.
    if (pid_ > 0 && !status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProgramUnderTest::send(int signalNumber) const { kill(pid_, signalNumber); }

bool ProgramUnderTest::ended()
{
    if (status_)
        return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the program runs. An ended child can be reaped just
    // once, so its status is kept and later calls answer from it.
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_)
        status_ = status;
    return status_.has_value();
}

bool ProgramUnderTest::waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // The condition is tested before the end of the program, so one that already holds counts
        // even when the program is gone.
        if (condition())
            return true;
        if (ended())
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string ProgramUnderTest::waitForEnd(std::chrono::seconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // ended() is asked first, so even a patience of zero notices a program that has finished.
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (!status_)
        return "still running";
    // A program that returns 3 from main gives "exit code 3"; one ended by a signal gives that
    // signal's description instead.
    if (WIFEXITED(*status_))
        return "exit code " + std::to_string(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
        return std::string("killed by ") + strsignal(WTERMSIG(*status_));
    return "wait status " + std::to_string(*status_);
}

std::optional<int> ProgramUnderTest::exitCode() const
{
    // This does not look at the process itself: status_ is filled by ended(), so waitFor() or
    // waitForEnd() must have seen the end first. A program killed by a signal has no exit code and
    // gives nullopt.
    if (!status_ || !WIFEXITED(*status_))
        return std::nullopt;
    return WEXITSTATUS(*status_);
}

std::string ProgramUnderTest::out() const { return fileBytes(dir_.file("out")); }
std::string ProgramUnderTest::err() const { return fileBytes(dir_.file("err")); }
std::string ProgramUnderTest::boxes() const { return fileBytes(dir_.file("boxes")); }

std::string fileBytes(const std::string& path)
{
    // A file that does not exist yields an empty string, so boxes() is empty until a first box is
    // written. Reading while the program runs gives what has reached the file so far.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> reportFiles(const TestInstallation& installation, const std::string& prefix)
{
    const std::string folder = installation.dataHome() + "/precos/relatorios";
    std::vector<std::string> found;
    // A folder that cannot be opened, such as one not yet created, counts as holding no reports.
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (startsWith(entry->d_name, prefix.c_str()) && std::string_view(entry->d_name).ends_with(".csv"))
                found.push_back(folder + "/" + entry->d_name);
        closedir(dir);
    }
    // readdir promises no order. The paths share one folder, so sorting them sorts by file name.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace testsupport
