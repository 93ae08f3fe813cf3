// Regional formats through QLocale().
#include "update/RegionalFormat.h"

#include <QDateTime>
#include <QLocale>

namespace update {

QLocale RegionalFormat::locale()
{
    // The C or POSIX locale (cron, a bare service) has no regional format
    // of its own: its "1 Mar 2025" inside a Portuguese sentence is nobody's.
    const QLocale user;
    return user.language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil) : user;
}

QString RegionalFormat::shortDate(const QDate& date) const
{
    return locale().toString(date, QLocale::ShortFormat);
}

QString RegionalFormat::longTime(const QTime& time) const
{
    const QLocale locale = RegionalFormat::locale();
    return locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString RegionalFormat::dateTime(const QDateTime& value) const
{
    QString text = shortDate(value.date());
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + longTime(value.time());
    return text;
}

QChar RegionalFormat::dateSeparator() const
{
    const QString format = locale().dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && !c.isLetter())
            return c;
    }
    return QLatin1Char('/');
}

QString RegionalFormat::withoutTimeZone(const QString& format)
{
    // Drops every unquoted run of 't' together with the blanks that joined
    // it to the rest: "HH:mm:ss t" and "t HH:mm:ss" both give "HH:mm:ss".
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char('t'))
            ++i;
        while (!out.isEmpty() && out.back() == QLatin1Char(' '))
            out.chop(1);
        while (i + 1 < format.size() && format.at(i + 1) == QLatin1Char(' ') && out.isEmpty())
            ++i;
    }
    return out.trimmed();
}

}  // namespace update
