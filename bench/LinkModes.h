// The benchmark's two ways of reaching the price server, measured side by
// side in one process:
//   loopback   the program and the bare floor reach the server directly;
//   remote     both reach it through a DelayProxy that adds a round trip and
//              limits the bandwidth, as a pharmacy's internet link would.
// The pharmacy database is reached directly in both: it is local to the
// pharmacy.
//
// Runs and floors take turns (for every pass, in each mode: run, floor), so
// each run is compared with the floors of its mode just before and after it.
// The program under test comes in through ProgramHooks; the floor is the
// BareFloor of this folder.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BareFloor.h"
#include "DelayProxy.h"

namespace bench {

struct RunResult {
    int written = 0;             // products written
    int rows = 0;                // price-list rows done
    // From the first row to the last one done: the run without the steps
    // before the walk (reconnecting, the edition and the gate) and after it
    // (closing statements, the download record, the report), which the
    // floor has no counterpart of.
    double walkSeconds = 0;
};

// What the benchmark's main gives for the program under test.
struct ProgramHooks {
    // Readies a run against the price server at 127.0.0.1:`port`; neither
    // timed nor counted (for instance: emptying the download log).
    std::function<void(int port)> prepareRun;
    // One update run against it; throws when the run did not finish.
    std::function<RunResult(int port)> run;
    // The run's walk alone against the price server at 127.0.0.1:`port`:
    // every row fetched as the run fetches it, nothing looked up or written.
    // Gives the rows. Optional.
    std::function<int(int port)> walk;
    // Lets the server collect what the last pass left behind.
    std::function<void()> settle;
    // Closes whatever the program still has open through the link; called
    // once at the end, before the proxy goes away.
    std::function<void()> closeLinks;
};

struct ModeOptions {
    int passes = 3;
    LinkShape shape{20, 10};
    bool loopback = true;
    bool remote = true;
    std::string serverHost = "127.0.0.1";
    int serverPort = 3050;
    std::string priceListPath;  // the price-list database on that server
    // The run's walk, for the size of its row message.
    std::string runWalkSql = "select * from precos_palvor order by edicao, rdb$db_key";
};

struct ModeFigures {
    std::string name;
    bool throughProxy = false;
    std::vector<double> runs;
    std::vector<double> floors;
    std::vector<double> ratios;  // each run against the mean of its neighbouring floors
    std::vector<double> runWalkParts;  // RunResult::walkSeconds of each run
    std::vector<double> walkPartRatios;  // the same against the same floors
    std::vector<double> runCpu;    // the client's own processor time (the measuring thread)
    std::vector<double> floorCpu;
    std::vector<double> floorWalk;  // the floor's time in the walk's calls to the price server
    std::vector<double> runWalkAlone;    // the run's walk with nothing else
    std::vector<double> floorWalkAlone;  // the floor's walk with nothing else
    LinkCounts runWalkCounts;            // over all of the run's walks alone
    int rows = 0;
    int runWritten = 0;
    int floorWritten = 0;
    LinkCounts runCounts;    // over all runs
    LinkCounts floorCounts;  // over all floors
};

struct ModeReport {
    LinkShape shape;
    std::vector<ModeFigures> modes;
    WalkMessage runWalk;    // the message of the run's walk
    WalkMessage floorWalk;  // the message of the floor's walk
    std::string floorWalkSql;
};

// `floor` holds everything but the price list's location, which each mode sets.
ModeReport measureModes(const ModeOptions& options, const BareFloorSettings& floor, const ProgramHooks& program);

void printModes(const ModeReport& report, std::FILE* out);

// The rows the Firebird 3 client asks for in one fetch of a cursor whose
// row message is `messageLength` bytes long (remote protocol 13 and later).
unsigned fetchBatchRows(unsigned messageLength);

}  // namespace bench
