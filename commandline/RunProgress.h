// RunProgress: what a run without the window shows of its walk on standard
// error. On a terminal, one line drawn again in place a few times a second:
// a bar, the rows done of the list's rows, rows per second and the run's
// productsWritten ("com preço": the rows that got a price, or would in a dry
// run). Elsewhere (a log file, the system journal, a mail from cron) a
// plain line every few seconds, so that a long run neither floods the log
// nor leaves it silent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class RunProgress {
public:
    // Milliseconds from any fixed point; tests put a clock of their own here.
    using Clock = std::function<std::int64_t()>;
    // The terminal's width in characters, asked at every drawing (a window
    // may be resized); 0 when unknown, taken as 80.
    using Columns = std::function<int()>;

    static constexpr std::int64_t kTerminalEveryMs = 200;
    static constexpr std::int64_t kLineEveryMs = 5000;

    // `write` takes UTF-8 text as it is to go out. `label` names the run in
    // the plain lines ("atualização", "simulação").
    RunProgress(std::function<void(const std::string&)> write, bool terminal, std::string label,
                Clock clock = steadyClock(), Columns columns = standardErrorColumns());

    // The walk starts; `totalRows` is the list's length when it is known.
    void started(std::optional<int> totalRows);
    // After every row; `productsWritten` so far.
    void row(int rowsDone, int productsWritten);
    // The walk is over (whatever its end): the last figures, unless a log
    // has them already, and on a terminal the line is closed. Nothing when
    // the walk never started.
    void ended();

    // The figures as a line says them: "8.000 de 20.000 linhas (40 %),
    // 1.234 linhas/s, 6.400 com preço"; without a total "8.000 linhas, …".
    static std::string figures(int rowsDone, std::optional<int> totalRows, long long rowsPerSecond,
                               int productsWritten);
    // The bar of a terminal line, `width` characters between brackets.
    static std::string bar(int rowsDone, int totalRows, int width);

    static Clock steadyClock();
    static Columns standardErrorColumns();

    // A terminal's line that fits `columns` (the last column left free, so
    // the terminal never wraps it): the bar as wide as 30 characters, or
    // narrower, down to 5, or left out; then the figures, cut short if even
    // they do not fit. The bar's width leaves room for figures `widest`
    // characters wide, so that it keeps its width while the figures grow.
    static std::string terminalLine(const std::string& text, std::optional<int> totalRows, int rowsDone,
                                    int columns, int widest = 0);

private:
    void show(bool last);

    std::function<void(const std::string&)> write_;
    bool terminal_;
    std::string label_;
    Clock clock_;
    Columns columns_;
    bool walking_ = false;
    std::optional<int> total_;
    std::int64_t startedAt_ = 0;
    std::int64_t shownAt_ = 0;
    int rows_ = 0;
    int shownRows_ = -1;  // the rows of the last line written
    int productsWritten_ = 0;
};
