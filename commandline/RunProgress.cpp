// RunProgress: the lines and the bar.
#include "commandline/RunProgress.h"

#include "report/RunSummary.h"

#include <algorithm>
#include <chrono>

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

RunProgress::RunProgress(std::function<void(const std::string&)> write, bool terminal, std::string label, Clock clock,
                         Columns columns)
    : write_(std::move(write)), terminal_(terminal), label_(std::move(label)), clock_(std::move(clock)),
      columns_(std::move(columns))
{
}

RunProgress::Columns RunProgress::standardErrorColumns()
{
    return [] {
#ifndef _WIN32
        winsize size{};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            return static_cast<int>(size.ws_col);
#endif
        return 0;
    };
}

namespace {

// Characters, not bytes: the figures hold "ç".
std::size_t characters(const std::string& utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

std::string firstCharacters(const std::string& utf8, std::size_t wanted)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && count++ == wanted)
            return utf8.substr(0, i);
    }
    return utf8;
}

}  // namespace

std::string RunProgress::terminalLine(const std::string& text, std::optional<int> totalRows, int rowsDone,
                                      int columns, int widest)
{
    constexpr int kWidestBar = 30;
    constexpr int kNarrowestBar = 5;
    const int room = (columns > 0 ? columns : 80) - 1;
    const int textWidth = static_cast<int>(characters(text));
    // "[" bar "] " before the figures.
    const int barWidth = std::min(kWidestBar, room - std::max(textWidth, widest) - 3);
    if (totalRows && barWidth >= kNarrowestBar)
        return bar(rowsDone, *totalRows, barWidth) + " " + text;
    return textWidth <= room ? text : firstCharacters(text, static_cast<std::size_t>(std::max(room, 1)));
}

RunProgress::Clock RunProgress::steadyClock()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

void RunProgress::started(std::optional<int> totalRows)
{
    walking_ = true;
    total_ = totalRows;
    startedAt_ = clock_();
    shownAt_ = startedAt_;
    rows_ = 0;
    productsWritten_ = 0;
    shownRows_ = -1;
    if (terminal_)
        show(false);
}

void RunProgress::row(int rowsDone, int productsWritten)
{
    rows_ = rowsDone;
    productsWritten_ = productsWritten;
    if (clock_() - shownAt_ >= (terminal_ ? kTerminalEveryMs : kLineEveryMs))
        show(false);
}

void RunProgress::ended()
{
    if (!walking_)
        return;
    walking_ = false;
    // A log already holds the line of these figures when no row came since.
    if (!terminal_ && shownRows_ == rows_ && rows_ > 0)
        return;
    show(true);
}

std::string RunProgress::figures(int rowsDone, std::optional<int> totalRows, long long rowsPerSecond, int productsWritten)
{
    std::string text = report::brazilianInteger(rowsDone).toStdString();
    if (totalRows) {
        const int percent = *totalRows > 0 ? static_cast<int>(std::min<long long>(100, rowsDone * 100LL / *totalRows))
                                           : 100;
        text += " de " + report::brazilianInteger(*totalRows).toStdString() + " linhas (" +
                std::to_string(percent) + " %)";
    } else {
        text += rowsDone == 1 ? " linha" : " linhas";
    }
    text += ", " + report::brazilianInteger(rowsPerSecond).toStdString() + " linhas/s, " +
            report::brazilianInteger(productsWritten).toStdString() + " com preço";
    return text;
}

std::string RunProgress::bar(int rowsDone, int totalRows, int width)
{
    const int filled =
        totalRows > 0 ? static_cast<int>(std::min<long long>(width, rowsDone * static_cast<long long>(width) / totalRows))
                      : width;
    std::string text = "[";
    for (int i = 0; i < width; ++i)
        text += i < filled ? "#" : "-";
    return text + "]";
}

void RunProgress::show(bool last)
{
    const std::int64_t now = clock_();
    shownAt_ = now;
    shownRows_ = rows_;
    const std::int64_t elapsed = now - startedAt_;
    const long long perSecond = elapsed > 0 ? rows_ * 1000LL / elapsed : 0;
    const std::string text = figures(rows_, total_, perSecond, productsWritten_);
    if (terminal_) {
        // Back to the start of the line, the line anew, the rest of the old one erased.
        // The figures at the end of the walk, at a rate of thousands a second.
        const int widest = total_ ? static_cast<int>(characters(figures(*total_, total_, 9999, *total_))) : 0;
        std::string line =
            "\r" + terminalLine(text, total_, rows_, columns_ ? columns_() : 0, widest) + "\x1b[K";
        if (last)
            line += "\n";
        write_(line);
        return;
    }
    write_("precos: " + label_ + ": " + text + "\n");
}
