// Throw-away databases on the private Firebird server of the build tree
// (tests/support/PrivateServer.h), which runs as the user who runs the tests:
// databases live in a temporary folder of that user and are removed with it.
#pragma once

#include <string>
#include <vector>

#include "settings/AppSettings.h"
#include "settings/PharmacyLocation.h"
#include "firebird/Connection.h"

namespace testsupport {

// The private server's SYSDBA password.
std::string sysdbaPassword();

std::string sourcePath(const std::string& relative);   // a file of the repository

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A new, empty database (character set WIN1252, forced writes off) with the
// given schema files applied, in its own temporary folder.
class TestDatabase {
public:
    // `databaseCharset` is the database's default character set (WIN1252, as
    // the pharmacy system's; UTF8 for a price list published in it).
    explicit TestDatabase(const std::vector<std::string>& schemaFiles = {}, const std::string& fileName = "test.fdb",
                          const std::string& databaseCharset = "WIN1252");
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& path() const { return path_; }
    std::string location() const;
    // The database as a pharmacy location: the private server's address and
    // port and the file's own path, as with [Pharmacy] Port set to that port.
    settings::PharmacyLocation pharmacyLocation() const;
    firebird::ConnectionSettings settings(const std::string& charset = "WIN1252") const;

    // Runs a script through isql-fb (for DDL with SET TERM, triggers and the like).
    void runScript(const std::string& sql) const;

    // The host to write in the pharmacy system's settings file so that the
    // pharmacy connection on the default port, with [Pharmacy] Port absent
    // (host + "/3050:" + path), reaches this database on the private server;
    // the server knows the name while the database lives.
    std::string pharmacyHost() const;

private:
    TempDir dir_;
    std::string path_;
    mutable bool pharmacyAlias_ = false;
};

// The tool's settings for price-server databases on the local server, every
// connection logging in as SYSDBA; the rest keeps its defaults.
settings::AppSettings localSettings(const std::string& priceListPath, const std::string& downloadLogPath);

// Runs isql-fb on a database with a script, as SYSDBA with `password` (the
// private server's when empty); throws with isql's output when it fails.
void runIsql(const std::string& location, const std::string& sql, const std::string& password = {});

}  // namespace testsupport
