// Throw-away databases for the tests.
#include "support/TestServer.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/PrivateServer.h"

namespace testsupport {

// Creates temporary databases on the private server and fills them through isql-fb. A TestDatabase
// owns a TempDir, creates its file there and then runs the schema files over it; runScript sends
// later scripts the same way. The pharmacy alias is registered only when pharmacyHost() is first
// called, and is removed before the folder goes. Every login uses SYSDBA, by default with the
// private server's password.
std::string sysdbaPassword() { return privateServer().password; }

std::string sourcePath(const std::string& relative) { return std::string(PRECOS_SOURCE_DIR) + "/" + relative; }

TempDir::TempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, taken only if the folder did not exist.
    std::random_device random;
    // create_directory returns false for a folder that already exists, so path_ is only set to one
    // made here, which also ends the loop. An error costs one attempt instead of throwing.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::filesystem::path candidate =
            std::filesystem::temp_directory_path() / ("precos-test-" + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            path_ = candidate.generic_string();
    }
    if (path_.empty())
        throw std::runtime_error("cannot create a temporary folder");
#else
    // mkdtemp writes the chosen name over the X's in place, so it needs a string it can modify.
    std::string pattern = (std::filesystem::temp_directory_path() / "precos-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
#endif
}

TempDir::~TempDir()
{
    // With an error code, a folder that cannot be removed is left behind instead of throwing out
    // of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void runIsql(const std::string& location, const std::string& sql, const std::string& password)
{
    TempDir dir;
    const std::string script = dir.file("script.sql");
    const std::string output = dir.file("output.txt");
    {
        // The block closes the script, and so flushes it, before isql-fb opens it. SET BAIL ON
        // stops at the first failing statement, and the final COMMIT keeps changes the script did
        // not commit itself.
        std::ofstream out(script);
        out << "SET BAIL ON;\n" << sql << "\nCOMMIT;\n";
    }
    // isql-fb takes its login from these variables, so the password is not on the command line.
    // They stay set in this process afterwards.
    qputenv("ISC_USER", "SYSDBA");
    qputenv("ISC_PASSWORD", QByteArray::fromStdString(password.empty() ? sysdbaPassword() : password));
    // isql-fb drops the bytes it cannot read in the caller's locale (all of
    // them outside ASCII in the C locale): the script is read as UTF-8.
    const std::string command =
        "LC_ALL=C.UTF-8 isql-fb -q -ch UTF8 -i '" + script + "' '" + location + "' > '" + output + "' 2>&1";
    const int rc = std::system(command.c_str());
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    // Either sign counts as failure: the exit code or the message in the output, which includes
    // standard error.
    if (rc != 0 || text.str().find("Statement failed") != std::string::npos)
        throw std::runtime_error("isql-fb failed on " + location + ":\n" + text.str());
}

namespace {

// `scripts/firebird-server alias add|remove PATH` on the private server.
void pharmacyAlias(const std::string& op, const std::string& path)
{
    const std::string command = "PRECOS_FIREBIRD='" + privateServer().folder + "' '" +
                                sourcePath("scripts/firebird-server") + "' alias " + op + " '" + path + "'";
    // A failed removal is passed over because it is called from a destructor, where a throw would
    // end the program.
    if (std::system(command.c_str()) != 0 && op == "add")
        throw std::runtime_error("could not make " + path + " reachable as a pharmacy database");
}

}  // namespace

TestDatabase::TestDatabase(const std::vector<std::string>& schemaFiles, const std::string& fileName,
                           const std::string& databaseCharset)
    : path_(dir_.file(fileName))
{
    firebird::NewDatabase options;
    options.charset = databaseCharset;
    options.pageSize = 8192;
    options.forcedWrites = false;
    firebird::createDatabase(settings("UTF8"), options);
    // One script takes in the schema files in the order given, so a later file can build on an
    // earlier one.
    std::string script;
    for (const auto& file : schemaFiles)
        script += "INPUT '" + sourcePath(file) + "';\n";
    if (!script.empty())
        runIsql(location(), script);
}

TestDatabase::~TestDatabase()
{
    // Members are destroyed after this body, so the database file still exists while its alias is
    // removed.
    if (pharmacyAlias_)
        pharmacyAlias("remove", path_);
}

std::string TestDatabase::location() const { return privateServer().address() + ":" + path_; }

settings::PharmacyLocation TestDatabase::pharmacyLocation() const
{
    return {privateServer().host, privateServer().port, path_};
}

std::string TestDatabase::pharmacyHost() const
{
    if (!pharmacyAlias_) {
        pharmacyAlias("add", path_);
        // Set only once the alias is in place: a failed add is tried again on the next call, and
        // the destructor does not remove what was never added.
        pharmacyAlias_ = true;
    }
    return privateServer().pharmacyHost();
}

firebird::ConnectionSettings TestDatabase::settings(const std::string& charset) const
{
    firebird::ConnectionSettings s;
    s.location = location();
    s.user = "SYSDBA";
    s.password = sysdbaPassword();
    s.charset = charset;
    return s;
}

settings::AppSettings localSettings(const std::string& priceListPath, const std::string& downloadLogPath)
{
    settings::AppSettings s;
    s.host = privateServer().host;
    s.port = privateServer().port;
    s.priceListDatabase = priceListPath;
    s.downloadLogDatabase = downloadLogPath;
    s.priceListUser = s.downloadLogUser = s.pharmacyUser = "SYSDBA";
    s.priceListPassword = s.downloadLogPassword = s.pharmacyPassword = sysdbaPassword();
    return s;
}

void TestDatabase::runScript(const std::string& sql) const { runIsql(location(), sql); }

}  // namespace testsupport
