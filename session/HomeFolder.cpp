// HomeFolder: HOME from the password database.
#include "session/HomeFolder.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace HomeFolder {

void ensureHomeIsSet()
{
#ifndef _WIN32
    if (const char* home = std::getenv("HOME"); home && *home)
        return;
    // getpwuid gives null for a user without an entry; HOME then stays as it was. setenv copies
    // the string out of getpwuid's static storage.
    if (const passwd* account = getpwuid(getuid()); account && account->pw_dir && *account->pw_dir)
        setenv("HOME", account->pw_dir, 1);
#endif
}

}  // namespace HomeFolder
