// A Firebird server of a test's own, for what the shared private server must
// not be changed for (its firebird.conf, say): scripts/firebird-server makes
// it in a temporary folder, with the lines given added to its firebird.conf,
// and starts it on a port of its own; the object stops it (by the pid it
// started) and removes the folder. Slower to make than a database: a few
// seconds.
#pragma once

#include <string>

#include "firebird/Connection.h"
#include "support/PrivateServer.h"
#include "support/TestServer.h"

namespace testsupport {

class OwnServer {
public:
    // Throws std::runtime_error when the server does not start.
    explicit OwnServer(const std::string& extraConf);
    ~OwnServer();
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    const std::string& host() const { return server_.host; }
    int port() const { return server_.port; }
    const std::string& password() const { return server_.password; }   // SYSDBA's

    // A new database at `path` (character set WIN1252, forced writes off)
    // with the given schema files of the repository applied.
    void createDatabase(const std::string& path, const std::vector<std::string>& schemaFiles) const;
    std::string location(const std::string& path) const;

private:
    void script(const std::string& command) const;

    TempDir dir_;
    PrivateServer server_;
};

}  // namespace testsupport
