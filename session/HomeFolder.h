// HomeFolder: the user's home, which the settings and the reports' folders
// are found under. A program started without HOME (some cron set-ups, a
// service with a bare environment) would read "//.config/precos/precos.ini"
// and fail to create "//.local/share/…"; the home is then taken from the
// password database, as the login would have set it.
#pragma once

namespace HomeFolder {

// Sets HOME from the password database entry of the user the program runs
// as, when HOME is unset or empty and the entry names a home. Call before Qt
// reads any path (main() does it first). Nothing on Windows.
void ensureHomeIsSet();

}  // namespace HomeFolder
