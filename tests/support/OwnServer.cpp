// A test's own server, made and ended by scripts/firebird-server.
#include "support/OwnServer.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

// The temporary stream closes at the end of its statement, so extra.conf is complete on disk
// before the start command runs. The address and password are read only after that. A throwing
// constructor gets no destructor call, so a server that started without naming its address is
// stopped here first.
OwnServer::OwnServer(const std::string& extraConf)
{
    std::ofstream(dir_.file("extra.conf")) << extraConf << "\n";
    script("start");
    server_ = readPrivateServer(dir_.path());
    if (!server_.complete()) {
        script("stop");
        throw std::runtime_error("the test's own server in " + dir_.path() + " did not say where it listens");
    }
}

OwnServer::~OwnServer()
{
    // script() throws on a failed command, and an exception leaving a destructor would end the
    // whole test program. dir_ is destroyed after this body, so the stop command still finds its
    // folder.
    try {
        script("stop");
    } catch (...) {
        // Stopped already, or never started.
    }
}

void OwnServer::script(const std::string& command) const
{
    // PRECOS_FIREBIRD points the script at this object's folder. Both output streams go to a file
    // named after the command, which the exception below quotes.
    const std::string line = "PRECOS_FIREBIRD='" + dir_.path() + "' '" + sourcePath("scripts/firebird-server") +
                             "' " + command + " > '" + dir_.file(command + ".out") + "' 2>&1";
    if (std::system(line.c_str()) != 0) {
        std::ifstream in(dir_.file(command + ".out"));
        const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw std::runtime_error("scripts/firebird-server " + command + " failed for " + dir_.path() + ":\n" + output);
    }
}

std::string OwnServer::location(const std::string& path) const
{
    return server_.address() + ":" + path;
}

void OwnServer::createDatabase(const std::string& path, const std::vector<std::string>& schemaFiles) const
{
    firebird::ConnectionSettings s;
    s.location = location(path);
    s.user = "SYSDBA";
    s.password = server_.password;
    s.charset = "UTF8";
    firebird::NewDatabase options;
    options.forcedWrites = false;
    firebird::createDatabase(s, options);
    std::string sql;
    for (const auto& file : schemaFiles)
        sql += "INPUT '" + sourcePath(file) + "';\n";
    if (!sql.empty())
        runIsql(location(path), sql, server_.password);
}

}  // namespace testsupport
