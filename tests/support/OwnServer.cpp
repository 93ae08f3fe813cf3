// A test's own server, made and ended by scripts/firebird-server.
#include "support/OwnServer.h"

#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace testsupport {

OwnServer::OwnServer(const std::string& extraConf)
{
    std::ofstream(dir_.file("extra.conf")) << extraConf << "\n";
    script("start");
    std::ifstream conf(dir_.file("firebird.conf"));
    const std::regex setting(R"(^\s*(\w+)\s*=\s*(\S*))");
    std::smatch m;
    for (std::string line; std::getline(conf, line);) {
        if (!std::regex_search(line, m, setting))
            continue;
        if (m[1] == "RemoteBindAddress")
            host_ = m[2];
        else if (m[1] == "RemoteServicePort")
            port_ = std::atoi(m[2].str().c_str());
    }
    std::ifstream secret(dir_.file("SYSDBA.password"));
    std::getline(secret, password_);
    if (host_.empty() || port_ <= 0 || password_.empty()) {
        script("stop");
        throw std::runtime_error("the test's own server in " + dir_.path() + " did not say where it listens");
    }
}

OwnServer::~OwnServer()
{
    try {
        script("stop");
    } catch (...) {
        // Stopped already, or never started.
    }
}

void OwnServer::script(const std::string& command) const
{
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
    return host_ + "/" + std::to_string(port_) + ":" + path;
}

void OwnServer::createDatabase(const std::string& path, const std::vector<std::string>& schemaFiles) const
{
    firebird::ConnectionSettings s;
    s.location = location(path);
    s.user = "SYSDBA";
    s.password = password_;
    s.charset = "UTF8";
    firebird::NewDatabase options;
    options.forcedWrites = false;
    firebird::createDatabase(s, options);
    std::string sql;
    for (const auto& file : schemaFiles)
        sql += "INPUT '" + sourcePath(file) + "';\n";
    if (!sql.empty())
        runIsql(location(path), sql, password_);
}

}  // namespace testsupport
