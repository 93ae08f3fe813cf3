// The real program started without its window (precos --update, precos
// --dry-run) on a test installation, the way a timer or cron starts it: no
// display, no window-system platform named for Qt, standard output and
// standard error into files of its own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/TestInstallation.h"

namespace testsupport {

class HeadlessProgram {
public:
    // `standardOutput`, when given, is the file its standard output goes to
    // (/dev/full, say) instead of one of its own.
    HeadlessProgram(const TestInstallation& installation, const std::vector<std::string>& arguments,
                    const std::string& standardOutput = {});
    ~HeadlessProgram();  // a program still running is killed
    HeadlessProgram(const HeadlessProgram&) = delete;
    HeadlessProgram& operator=(const HeadlessProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    void send(int signalNumber) const;

    // True once `condition` holds; false when the program ended first or
    // kept it waiting beyond all patience.
    bool waitFor(const std::function<bool()>& condition);
    // Waits for the end: "exit code 0", "killed by …" or "still running".
    std::string waitForEnd();
    // The exit code once ended normally.
    std::optional<int> exitCode() const;

    std::string out() const;
    std::string err() const;

private:
    bool ended();

    TempDir dir_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The files in the installation's folder of reports whose names start with
// `prefix` ("simulacao-", "atualizacao-"), sorted.
std::vector<std::string> reportFiles(const TestInstallation& installation, const std::string& prefix);

std::string fileBytes(const std::string& path);

}  // namespace testsupport
