// A private Firebird server made by scripts/firebird-server: its address and
// SYSDBA password, read from the files in its folder. The tests and the
// benchmark reach the one of the build tree, whose folder is
// $PRECOS_FIREBIRD, else the one CMake compiled in (PRECOS_FIREBIRD_FOLDER,
// <build>/firebird); a test's own server (OwnServer) is read alike.
#pragma once

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>

namespace testsupport {

struct PrivateServer {
    std::string folder;
    std::string host;
    int port = 0;
    std::string password;   // SYSDBA's

    // "127.0.0.1/3060": a database's location is address() + ":" + its path.
    std::string address() const { return host + "/" + std::to_string(port); }

    // Without [Pharmacy] Port the pharmacy connection names port 3050 (host +
    // "/3050:" + path). With this host the client reaches this server instead,
    // which receives the name "3050:" + path: `scripts/firebird-server alias
    // add` maps that name to the file. (With the Port set to this server's,
    // host and path are the plain ones.)
    std::string pharmacyHost() const { return "inet://" + host + ":" + std::to_string(port); }

    // Whether the folder said where the server listens and its password.
    bool complete() const { return !host.empty() && port > 0 && !password.empty(); }
};

// The server of `folder`: the address and port its firebird.conf binds
// (RemoteBindAddress, RemoteServicePort) and the password in SYSDBA.password.
// What a file does not say stays empty (see complete()).
inline PrivateServer readPrivateServer(const std::string& folder)
{
    PrivateServer s;
    s.folder = folder;
    std::ifstream conf(folder + "/firebird.conf");
    const std::regex setting(R"(^\s*(\w+)\s*=\s*(\S*))");
    std::smatch m;
    for (std::string line; std::getline(conf, line);) {
        if (!std::regex_search(line, m, setting))
            continue;
        if (m[1] == "RemoteBindAddress")
            s.host = m[2];
        else if (m[1] == "RemoteServicePort")
            s.port = std::atoi(m[2].str().c_str());
    }
    std::ifstream secret(folder + "/SYSDBA.password");
    std::getline(secret, s.password);
    return s;
}

// The build tree's, read once; throws when the server was never made.
inline const PrivateServer& privateServer()
{
    static const PrivateServer server = [] {
        const char* env = std::getenv("PRECOS_FIREBIRD");
        PrivateServer s = readPrivateServer(env && *env ? env : PRECOS_FIREBIRD_FOLDER);
        if (!s.complete())
            throw std::runtime_error("no private Firebird server in " + s.folder +
                                     ": start it with scripts/firebird-server start (scripts/test does)");
        return s;
    }();
    return server;
}

}  // namespace testsupport
