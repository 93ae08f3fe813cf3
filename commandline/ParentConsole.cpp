// ParentConsole: AttachConsole for a window program started from a console.
#include "commandline/ParentConsole.h"

#ifdef _WIN32
#include <cstdio>

#include <windows.h>
#endif

namespace ParentConsole {

void attach()
{
#ifdef _WIN32
    const auto leadsNowhere = [](DWORD which) {
        const HANDLE handle = GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    const bool output = leadsNowhere(STD_OUTPUT_HANDLE);
    const bool error = leadsNowhere(STD_ERROR_HANDLE);
    if (!output && !error)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;  // started from the Explorer or the Start menu: no console
    if (output)
        std::freopen("CONOUT$", "w", stdout);
    if (error)
        std::freopen("CONOUT$", "w", stderr);
    SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace ParentConsole
