// The program's commands without a window: --update, --dry-run and --undo
// under a QCoreApplication (no window-system plugin, no display needed),
// --check and --status. Each returns the program's exit code.
#pragma once

#include "update/UpdateRun.h"

namespace commands {

// The update or its dry run, stopped by SIGTERM, SIGINT or SIGHUP as a close
// of the window stops it.
int runWithoutWindow(int argc, char** argv, update::RunMode mode);
// precos --undo: the last update of the branch taken back.
int undoWithoutWindow(int argc, char** argv);
// precos --check: what was found to standard output, each problem to
// standard error.
int check(int argc, char** argv);
// precos --status: the last update of this user's data folder, from its log.
int status(int argc, char** argv);

}  // namespace commands
