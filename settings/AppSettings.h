// AppSettings: the tool's own settings file, precos.ini, with the price
// server's address, the users and passwords of the three connections and the
// pharmacy-side values. The tool reads it and never writes it.
//
// Where it lies: the environment variable PRECOS_CONFIG, when set and not
// empty, holds the full path of the file (the demo and the tests use it);
// otherwise it is precos/precos.ini in the user's configuration folder as Qt
// places it (Linux: $XDG_CONFIG_HOME/precos/precos.ini, by default
// ~/.config/precos/precos.ini; Windows: %LOCALAPPDATA%\precos\precos.ini).
//
//   [PriceServer]
//   Host=                  (required, no built-in value)
//   Port=3050
//   PriceListDatabase=d:\precos\palvor.fdb
//   PriceListUser=sysdba
//   PriceListPassword=
//   DownloadLogDatabase=d:\precos\precos.fdb
//   DownloadLogUser=sysdba
//   DownloadLogPassword=
//   WireCrypt=             (Enabled, Required or Disabled, in any case;
//                           missing: the client's default, Enabled)
//   [Pharmacy]
//   SettingsFile=          (C:\CORVENTA\database.ini on Windows,
//                           /etc/corventa/database.ini elsewhere)
//   Port=3050              (of the pharmacy database's server, whose host and
//                           file the SettingsFile names; see PharmacyLocation.h)
//   User=sysdba
//   Password=
//   Charset=WIN1252        (or UTF8, in any case: the sets whose texts are converted)
//   Digest=                (32 upper-case hexadecimal digits)
//
// A key that is missing or empty takes its default. A missing password is an
// empty one: the server refuses the attach with its own message.
//
// Passwords: on POSIX systems a precos.ini that holds a password must not be
// open to the group or to other users (mode & 077 == 0, e.g. chmod 600), the
// way ssh treats private keys; otherwise loading fails and says how to fix it.
// A file without passwords may be readable by anyone. No password ever goes
// into a message.
#pragma once

#include <set>
#include <stdexcept>
#include <string>

#include "settings/PharmacyLocation.h"

namespace settings {

// A settings file that is missing or wrong. The text names the file and the
// key and is meant for the user as it is.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AppSettings {
    std::string file; // where the settings were read from, for messages

    std::string host;
    int port = 3050;
    std::string priceListDatabase = "d:\\precos\\palvor.fdb";
    std::string priceListUser = "sysdba";
    std::string priceListPassword;
    std::string downloadLogDatabase = "d:\\precos\\precos.fdb";
    std::string downloadLogUser = "sysdba";
    std::string downloadLogPassword;
    // Wire encryption of both price-server connections, as the Firebird
    // client names it: "Enabled", "Required" or "Disabled"; empty when the
    // file leaves it to the client.
    std::string wireCrypt;

    std::string pharmacySettingsFile = defaultPharmacySettingsFile();
    int pharmacyPort = PharmacyLocation::kDefaultPort;
    std::string pharmacyUser = "sysdba";
    std::string pharmacyPassword;
    std::string charset = "WIN1252";
    std::string digest;

    // [Reports] Folder: where the runs' reports, log and undo journals go (a
    // folder shared by the back office and the workstations); empty: the
    // user's data folder.
    std::string reportsFolder;

    // The keys the file leaves out or empty, which hold their defaults:
    // "[PriceServer] Port", "[Pharmacy] SettingsFile", …
    std::set<std::string> defaulted;
    bool isDefault(const std::string& key) const { return defaulted.count(key) > 0; }
    // "padrão; chave [PriceServer] Port ausente" for a key left to its
    // default, else "chave [PriceServer] Port"; keyNote() puts it in
    // parentheses after a blank.
    std::string keyText(const std::string& key) const;
    std::string keyNote(const std::string& key) const { return " (" + keyText(key) + ")"; }

    // PRECOS_CONFIG, or precos/precos.ini in the user's configuration folder.
    static std::string defaultPath();
    static std::string defaultPharmacySettingsFile();

    // Reads and checks the settings; throws SettingsError.
    static AppSettings load();
    static AppSettings load(const std::string& path);

    // Firebird locations "host/port:path" of the two price-server databases.
    std::string priceListLocation() const;
    std::string downloadLogLocation() const;

    // The digest is checked apart: the program starts without one, only the
    // update run needs it. digestProblem() is empty when the digest is good.
    std::string digestProblem() const;
    void requireValidDigest() const; // throws SettingsError with digestProblem()
};

// Exactly 32 characters, each 0-9 or A-F.
bool isValidDigest(const std::string& digest);

} // namespace settings
