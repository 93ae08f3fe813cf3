// The pharmacy side, link by link, the ways side by side.
#include "PharmacyLinks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Timing.h"

namespace bench {
namespace {

// A socket closed with its owner.
class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

bool sendAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        n -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got <= 0)
            return false;
        data += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

void setNoDelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

settings::PharmacyLocation pharmacyLocationFor(const PharmacyLink& link, const PharmacyOptions& options)
{
    // Through a relay on the default port, as an installation without
    // [Pharmacy] Port has it.
    if (!link.relayHost.empty())
        return {link.relayHost, settings::PharmacyLocation::kDefaultPort, options.pharmacyPath};
    return {options.serverHost, options.serverPort, options.pharmacyPath};
}

}  // namespace

std::vector<PharmacyLink> pharmacyLinks(const std::string& names)
{
    std::vector<PharmacyLink> links;
    std::stringstream list(names);
    for (std::string name; std::getline(list, name, ',');) {
        if (name == "loopback")
            links.push_back({"loopback", "loopback", "", LinkShape{0, 0}});
        else if (name == "lan")
            links.push_back({"lan", "LAN 1 ms, 100 Mbit/s", "127.0.0.2", LinkShape{1, 100}});
        else if (name == "wifi")
            links.push_back({"wifi", "Wi-Fi 5 ms, 20 Mbit/s", "127.0.0.3", LinkShape{5, 20}});
        else if (!name.empty())
            throw std::runtime_error("unknown pharmacy link: " + name + " (loopback, lan, wifi)");
    }
    return links;
}

double echoRoundTripMs(LinkShape shape, int trips)
{
    Socket listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener.fd() < 0 || ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener.fd(), 1) != 0 || ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("echo: cannot listen");
    const int echoPort = ntohs(addr.sin_port);
    std::thread echo([&] {
        Socket peer(::accept(listener.fd(), nullptr, nullptr));
        if (peer.fd() < 0)
            return;
        setNoDelay(peer.fd());
        char buffer[64];
        while (receiveAll(peer.fd(), buffer, sizeof buffer) && sendAll(peer.fd(), buffer, sizeof buffer)) {
        }
    });
    std::vector<double> times;
    {
        DelayProxy relay("127.0.0.1", echoPort, shape);
        Socket client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(relay.port()));
        if (client.fd() >= 0 && ::connect(client.fd(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            setNoDelay(client.fd());
            char message[64] = {};
            for (int i = 0; i < trips; ++i) {
                const auto start = Clock::now();
                if (!sendAll(client.fd(), message, sizeof message) || !receiveAll(client.fd(), message, sizeof message))
                    break;
                times.push_back(secondsSince(start) * 1000);
            }
        }
    }
    echo.join();
    return times.empty() ? 0 : median(times);
}

PharmacyReport measurePharmacyLinks(const PharmacyOptions& options, const BareFloorSettings& floorBase,
                                    const PharmacyProgram& program)
{
    struct Link {
        LinkFigures figures;
        settings::PharmacyLocation location;
        std::unique_ptr<DelayProxy> relay;
        std::unique_ptr<BareFloor> floor;
        bool rowByRow = true;
        LinkCounts counts() const { return relay ? relay->counts() : LinkCounts{}; }
    };
    std::vector<Link> links;
    for (const PharmacyLink& l : options.links) {
        Link link;
        link.figures.link = l;
        link.location = pharmacyLocationFor(l, options);
        if (!l.relayHost.empty()) {
            link.figures.echoRoundTripMs = echoRoundTripMs(l.shape);
            link.relay = std::make_unique<DelayProxy>(options.serverHost, options.serverPort, l.shape, l.relayHost,
                                                       settings::PharmacyLocation::kDefaultPort);
        }
        link.rowByRow = options.rowLinks.empty() ||
                        std::find(options.rowLinks.begin(), options.rowLinks.end(), l.key) != options.rowLinks.end();
        if ((options.floor && link.rowByRow) || (options.server && l.relayHost.empty())) {
            BareFloorSettings s = floorBase;
            s.pharmacyLocation = link.location.connectionString();
            link.floor = std::make_unique<BareFloor>(s);
        }
        links.push_back(std::move(link));
    }

    PharmacyReport report;
    const auto runPass = [&](Link& link, WayFigures& way, int batchRows) {
        program.settle();
        program.prepareRun(link.location);
        const LinkCounts before = link.counts();
        const auto start = Clock::now();
        const RunResult result = program.run(link.location, batchRows);
        way.seconds.push_back(secondsSince(start));
        way.walkSeconds.push_back(result.walkSeconds);
        way.counts = way.counts + (link.counts() - before);
        way.written = result.written;
        way.rows = result.rows;
        report.rows = result.rows;
    };
    const auto floorPass = [&](Link& link) {
        program.settle();
        const LinkCounts before = link.counts();
        const FloorPass f = link.floor->pass();
        link.figures.floor.seconds.push_back(f.seconds);
        link.figures.floor.walkSeconds.push_back(f.seconds);
        link.figures.floor.counts = link.figures.floor.counts + (link.counts() - before);
        link.figures.floor.written = f.written;
        link.figures.floor.rows = f.rows;
        report.rows = f.rows;
    };
    const auto serverPass = [&](Link& link) {
        program.settle();
        const FloorPass f = link.floor->serverLoop();
        link.figures.server.seconds.push_back(f.seconds);
        link.figures.server.walkSeconds.push_back(f.seconds);
        link.figures.server.written = f.written;
        link.figures.server.rows = f.rows;
    };
    for (int pass = 0; pass < options.passes; ++pass) {
        for (Link& link : links) {
            // The server's floor just before the run, each pass: the ratio is
            // of two figures taken side by side.
            if (options.server && link.floor && link.figures.link.relayHost.empty())
                serverPass(link);
            if (options.batched)
                runPass(link, link.figures.batched, program.batchRows);
            const bool rowWays = link.rowByRow && pass < options.rowPasses;
            if (options.rows && rowWays)
                runPass(link, link.figures.rows, 1);
            if (options.floor && rowWays)
                floorPass(link);
        }
    }
    if (program.closeLinks)
        program.closeLinks();
    for (Link& link : links) {
        link.floor.reset();
        report.links.push_back(link.figures);
    }
    return report;
}

void printPharmacyLinks(const PharmacyReport& report, std::FILE* out)
{
    const auto perThousand = [&](std::uint64_t total, std::size_t passes) {
        return passes && report.rows ? 1000.0 * static_cast<double>(total) / static_cast<double>(passes) / report.rows
                                     : 0.0;
    };
    const auto perRow = [&](std::uint64_t total, std::size_t passes) {
        return passes && report.rows ? static_cast<double>(total) / static_cast<double>(passes) / report.rows : 0.0;
    };
    const auto list = [](const std::vector<double>& values) {
        std::string text;
        char one[32];
        for (double v : values) {
            std::snprintf(one, sizeof one, "%.2f", v);
            text += (text.empty() ? "" : " ") + std::string(one);
        }
        return text;
    };
    const LinkFigures* loopback = nullptr;
    for (const LinkFigures& l : report.links)
        if (l.link.relayHost.empty())
            loopback = &l;
    std::fprintf(out, "pharmacy side: %d price rows\n", report.rows);
    for (const LinkFigures& l : report.links) {
        std::fprintf(out, "\n[pharmacy %s]\n", l.link.name.c_str());
        if (!l.link.relayHost.empty())
            std::fprintf(out, "relay               %s:%d, asked %.1f ms and %.0f Mbit/s; an echo's round trip %.2f ms\n",
                         l.link.relayHost.c_str(), settings::PharmacyLocation::kDefaultPort, l.link.shape.roundTripMs,
                         l.link.shape.megabitsPerSecond, l.echoRoundTripMs);
        const struct {
            const char* name;
            const WayFigures& way;
        } ways[] = {{"batched run", l.batched},
                    {"row-by-row run", l.rows},
                    {"bare floor", l.floor},
                    {"server floor", l.server}};
        for (const auto& w : ways) {
            if (w.way.seconds.empty())
                continue;
            const std::size_t passes = w.way.seconds.size();
            std::fprintf(out, "%-19s median %.2f s (passes: %s), walk %s s; %d written", w.name, median(w.way.seconds),
                         list(w.way.seconds).c_str(), list(w.way.walkSeconds).c_str(), w.way.written);
            if (!l.link.relayHost.empty())
                std::fprintf(out, "; %.1f exchanges per 1,000 rows, %.0f bytes a row to the server, %.0f from it",
                             perThousand(w.way.counts.requests, passes), perRow(w.way.counts.toServer, passes),
                             perRow(w.way.counts.fromServer, passes));
            std::fprintf(out, "\n");
        }
        if (!l.batched.seconds.empty() && !l.rows.seconds.empty())
            std::fprintf(out, "row by row / batched %.2f\n", median(l.rows.seconds) / median(l.batched.seconds));
        if (!l.batched.seconds.empty() && !l.server.seconds.empty()) {
            std::fprintf(out, "batched / server floor %.2f (pass by pass:", median(l.batched.seconds) / median(l.server.seconds));
            for (std::size_t i = 0; i < l.batched.seconds.size() && i < l.server.seconds.size(); ++i)
                std::fprintf(out, " %.2f", l.batched.seconds[i] / l.server.seconds[i]);
            std::fprintf(out, ")\n");
        }
        if (loopback && loopback != &l && !l.batched.seconds.empty() && !loopback->batched.seconds.empty())
            std::fprintf(out, "batched / batched on loopback %.2f\n",
                         median(l.batched.seconds) / median(loopback->batched.seconds));
    }
}

}  // namespace bench
