// The program with its window: the application object and its style, the
// session with its price-server connections, the main window, the event
// loop. SIGTERM, SIGINT and SIGHUP end it as a close of its window does.
#pragma once

// Returns the program's exit code.
int runWindowProgram(int argc, char** argv);
