// The benchmark's pharmacy side: the update run with the pharmacy's server
// on loopback, across a shop's LAN and across its Wi-Fi, the two ways side
// by side in one process:
//   batched   the program's run, in batches of rows;
//   rows      the same run one row at a time (batches of one row);
//   floor     the bare floor (BareFloor.h), row by row;
//   server    the server's own floor (BareFloor::serverLoop): the lookups,
//             writes and closing statements in one execute block, one
//             commit, on loopback only (no exchange per row to delay).
// The price server is reached directly throughout: only the pharmacy's link
// changes.
//
// The pharmacy connection is made as for an installation without [Pharmacy]
// Port, on port 3050 (host + "/3050:" + path), so each link is a DelayProxy
// listening at port 3050 of a loopback address of its own (127.0.0.2,
// 127.0.0.3, ...: the whole of 127/8 is loopback) that forwards to the
// private server. A port already taken there (by a Firebird server or
// anything else) fails the bench before anything runs; a server on it is
// never touched.
//
// It counts the exchanges with the pharmacy's server at the relay (a client
// send that follows an answer) and measures the relay's own round trip with
// an echo, since a relay's timers add to what it is asked for.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BareFloor.h"
#include "DelayProxy.h"
#include "LinkModes.h"
#include "settings/PharmacyLocation.h"

namespace bench {

struct PharmacyLink {
    std::string key;        // "loopback", "lan", "wifi"
    std::string name;       // "loopback", "LAN 1 ms, 100 Mbit/s", ...
    std::string relayHost;  // empty: the pharmacy's server reached directly
    LinkShape shape;
};

// The links of the issue: loopback, a LAN of 1 ms and 100 Mbit/s at
// 127.0.0.2, a Wi-Fi of 5 ms and 20 Mbit/s at 127.0.0.3. `names` is a
// comma-separated choice of "loopback", "lan", "wifi".
std::vector<PharmacyLink> pharmacyLinks(const std::string& names);

struct PharmacyOptions {
    int passes = 1;
    // The row-by-row ways (the run in batches of one row and the floor) take
    // minutes across a link: they run in the first rowPasses passes only,
    // and only on the links named in rowLinks (empty: all).
    int rowPasses = 1;
    std::vector<std::string> rowLinks;
    std::vector<PharmacyLink> links;
    bool batched = true;
    bool rows = true;
    bool floor = true;
    bool server = false;
    std::string serverHost = "127.0.0.1";
    int serverPort = 3050;
    std::string pharmacyPath;  // the pharmacy database on that server
};

// The program under test on the pharmacy side.
struct PharmacyProgram {
    // Readies a run (neither timed nor counted): the connections to
    // `pharmacy` opened, the download log emptied.
    std::function<void(const settings::PharmacyLocation& pharmacy)> prepareRun;
    // One update run against the pharmacy at `pharmacy`, in batches of at
    // most `batchRows` rows (1: row by row); throws when it did not finish.
    std::function<RunResult(const settings::PharmacyLocation& pharmacy, int batchRows)> run;
    std::function<void()> settle;
    // Closes whatever the program still has open through the relays.
    std::function<void()> closeLinks;
    int batchRows = 512;
};

struct WayFigures {
    std::vector<double> seconds;
    std::vector<double> walkSeconds;  // RunResult::walkSeconds, or the floor's whole pass
    LinkCounts counts;                // over all passes, at the relay
    int written = 0;
    int rows = 0;
};

struct LinkFigures {
    PharmacyLink link;
    double echoRoundTripMs = 0;  // measured through a relay of the same shape
    WayFigures batched;
    WayFigures rows;
    WayFigures floor;
    WayFigures server;
};

struct PharmacyReport {
    int rows = 0;  // price-list rows
    std::vector<LinkFigures> links;
};

// `floor` holds everything but the pharmacy's location, which each link sets.
PharmacyReport measurePharmacyLinks(const PharmacyOptions& options, const BareFloorSettings& floor,
                                    const PharmacyProgram& program);

void printPharmacyLinks(const PharmacyReport& report, std::FILE* out);

// The median round trip of a small message through a relay of `shape`, in ms.
double echoRoundTripMs(LinkShape shape, int trips = 200);

}  // namespace bench
