// The progress of a run without the window: how often it speaks on a
// terminal and in a log, and what a line says.
#include "commandline/RunProgress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Recorder {
    std::int64_t now = 0;
    std::vector<std::string> written;
    RunProgress progress(bool terminal)
    {
        // A terminal wide enough for the widest bar.
        return RunProgress([this](const std::string& text) { written.push_back(text); }, terminal, "atualização",
                           [this] { return now; }, [] { return 120; });
    }
};

TEST(RunProgress, ALogGetsALineEveryFewSecondsAndTheLastOne)
{
    Recorder r;
    RunProgress progress = r.progress(false);
    progress.ended();  // a walk that never started says nothing
    progress.started(20000);
    for (int row = 1; row <= 12000; ++row) {
        r.now = row;  // a row a millisecond
        progress.row(row, row / 2);
    }
    progress.ended();
    EXPECT_EQ(r.written, (std::vector<std::string>{
                             "precos: atualização: 5.000 de 20.000 linhas (25 %), 1.000 linhas/s, 2.500 com preço\n",
                             "precos: atualização: 10.000 de 20.000 linhas (50 %), 1.000 linhas/s, 5.000 com preço\n",
                             "precos: atualização: 12.000 de 20.000 linhas (60 %), 1.000 linhas/s, 6.000 com preço\n",
                         }));
    // A walk that stalls after a line: its end adds no copy of that line.
    r.written.clear();
    progress.started(10);
    r.now += RunProgress::kLineEveryMs;
    progress.row(3, 1);
    progress.ended();
    EXPECT_EQ(r.written.size(), 1u);
}

TEST(RunProgress, ATerminalGetsOneLineDrawnAgainInPlace)
{
    Recorder r;
    RunProgress progress = r.progress(true);
    progress.started(10);
    r.now = 100;
    progress.row(1, 1);  // too soon to draw again
    r.now = 250;
    progress.row(5, 2);
    r.now = 1000;
    progress.row(10, 3);
    progress.ended();
    EXPECT_EQ(r.written, (std::vector<std::string>{
                             "\r[------------------------------] 0 de 10 linhas (0 %), 0 linhas/s, 0 com preço\x1b[K",
                             "\r[###############---------------] 5 de 10 linhas (50 %), 20 linhas/s, 2 com preço\x1b[K",
                             "\r[##############################] 10 de 10 linhas (100 %), 10 linhas/s, 3 com preço\x1b[K",
                             "\r[##############################] 10 de 10 linhas (100 %), 10 linhas/s, 3 com preço\x1b[K\n",
                         }));
}

TEST(RunProgress, FiguresWithAndWithoutTheListsLength)
{
    struct Case {
        int rows;
        std::optional<int> total;
        long long perSecond;
        int priced;
        const char* text;
    } cases[] = {
        {1, std::nullopt, 0, 1, "1 linha, 0 linhas/s, 1 com preço"},
        {12345, std::nullopt, 1234, 10000, "12.345 linhas, 1.234 linhas/s, 10.000 com preço"},
        {0, 0, 0, 0, "0 de 0 linhas (100 %), 0 linhas/s, 0 com preço"},
        // The list grew after it was counted.
        {25, 20, 5, 25, "25 de 20 linhas (100 %), 5 linhas/s, 25 com preço"},
        {2000000000, 2100000000, 50000, 0, "2.000.000.000 de 2.100.000.000 linhas (95 %), 50.000 linhas/s, 0 com preço"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunProgress::figures(c.rows, c.total, c.perSecond, c.priced), c.text);
    EXPECT_EQ(RunProgress::bar(30, 20, 4), "[####]");
    EXPECT_EQ(RunProgress::bar(0, 0, 4), "[####]");
}

TEST(RunProgress, ATerminalLineFitsTheTerminalsWidth)
{
    const std::string text = "18.000 de 18.000 linhas (100 %), 4.376 linhas/s, 5.980 com preço";  // 64 characters
    struct Case {
        int columns;
        std::optional<int> total;
        std::string line;
    } cases[] = {
        {120, 18000, "[##############################] " + text},
        {0, 18000, "[############] " + text},  // unknown: 80
        {80, 18000, "[############] " + text},   // 79 used, the last column free
        {78, 18000, "[##########] " + text},
        {73, 18000, "[#####] " + text},          // the narrowest bar
        {72, 18000, text},                       // no room for it
        {66, 18000, text},
        {40, 18000, "18.000 de 18.000 linhas (100 %), 4.376 "},
        {120, std::nullopt, text},  // no total: no bar
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string line = RunProgress::terminalLine(text, c.total, 18000, c.columns);
        EXPECT_EQ(line, c.line);
    }
    // Room kept for wider figures to come: the bar keeps its width.
    EXPECT_EQ(RunProgress::terminalLine("1 de 18.000", 18000, 0, 80, 66), "[----------] 1 de 18.000");

    // Drawn in place at the width the terminal has when drawing.
    int columns = 60;
    std::vector<std::string> written;
    RunProgress progress([&](const std::string& t) { written.push_back(t); }, true, "atualização",
                         [] { return std::int64_t(0); }, [&] { return columns; });
    progress.started(2000000000);
    progress.ended();
    ASSERT_EQ(written.size(), 2u);
    for (const std::string& line : written) {
        std::size_t shown = 0;
        for (const char c : line)
            shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80 && c != '\r' && c != '\n' ? 1 : 0;
        EXPECT_LE(shown - 3, 59u) << line;  // "\x1b[K" takes no column: 3 of its characters counted
        EXPECT_EQ(line.front(), '\r');
    }
}

}  // namespace
