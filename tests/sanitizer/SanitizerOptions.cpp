// Built into the test programs, and into the program itself in a sanitised
// build: the allocations that the Firebird client (and the libtommath it
// uses for its login protocol), fontconfig and Qt's platform code keep for
// the life of the process are not leaks of ours. Compiled into each binary
// so that no environment variable has to reach it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfbclient.so\n"
           "leak:libtommath.so\n"
           "leak:libfontconfig.so\n"
           "leak:libQt6Gui.so\n"
           "leak:libQt6Core.so\n"
           "leak:libdbus-1.so\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
