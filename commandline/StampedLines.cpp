// What --update and --undo print, line by line.
#include "commandline/StampedLines.h"

#include <QStringList>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

StampedLines::StampedLines(std::FILE* stream, std::function<QDateTime()> clock)
    : stamped_(!isTerminal(stream)), clock_(std::move(clock))
{
}

bool StampedLines::isTerminal(std::FILE* stream)
{
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) == 1;
#endif
}

QByteArray StampedLines::operator()(const QString& text) const
{
    if (!stamped_)
        return text.toUtf8();
    const QString stamp = clock_().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A text that ends its last line keeps that break, unstamped.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            lines[i].prepend(stamp);
    return lines.join(QLatin1Char('\n')).toUtf8();
}
