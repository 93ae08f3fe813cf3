// The real program started on a test installation: precos_under_test, which
// is main() with the tests' hooks (program/TestHooks.cpp). Without a display
// it runs as a timer or cron starts it (precos --update, precos --dry-run):
// no display and no window-system platform named for Qt. With its window it
// runs on Qt's offscreen platform, and the hooks write every message box to
// a file (boxes()) and answer it with its default button. Either way its
// standard output and standard error go into files of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/TestInstallation.h"

namespace testsupport {

enum class Display { None, Offscreen };

class ProgramUnderTest {
public:
    // Only against a program that hangs: no assertion depends on speed.
    static constexpr std::chrono::seconds kPatience{180};

    // `standardOutput`, when given, is the file its standard output goes to
    // (/dev/full, say) instead of one of its own.
    // `environment` adds switches of the hooks ("PRECOS_TEST_UPDATE=1").
    ProgramUnderTest(const TestInstallation& installation, const std::vector<std::string>& arguments,
                     Display display = Display::None, const std::vector<std::string>& environment = {},
                     const std::string& standardOutput = {});
    ~ProgramUnderTest();  // a program still running is killed
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void send(int signalNumber) const;

    // True once `condition` holds; false when the program ended first or
    // kept it waiting beyond all patience.
    bool waitFor(const std::function<bool()>& condition);
    // Waits for the end: "exit code 0", "killed by …" or "still running".
    std::string waitForEnd(std::chrono::seconds patience = kPatience);
    // The exit code once ended normally.
    std::optional<int> exitCode() const;

    std::string out() const;
    std::string err() const;
    // The message boxes shown so far with the window, a line each (title,
    // tab, text).
    std::string boxes() const;

private:
    bool ended();

    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The reports (.csv) in the installation's folder of reports whose names
// start with `prefix` ("simulacao-", "atualizacao-"), sorted: not the undo
// journals beside them.
std::vector<std::string> reportFiles(const TestInstallation& installation, const std::string& prefix);

std::string fileBytes(const std::string& path);

}  // namespace testsupport
