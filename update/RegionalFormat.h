// The user's regional formats for what the window shows: short dates, long
// times and the date separator. They follow the application's default
// locale (QLocale()), which is the system's unless the program or a test
// sets another one; under the C or POSIX locale, which has no regional
// format of its own, Brazil's.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>

class QDate;
class QDateTime;
class QTime;

namespace update {

class RegionalFormat {
public:
    // "15/01/2024" under Brazilian settings.
    QString shortDate(const QDate& date) const;

    // "10:32:15" under Brazilian settings. The long format names a time
    // zone on most platforms; the times shown and stored in the download log
    // are local wall-clock texts of eight characters, so the zone is left out.
    QString longTime(const QTime& time) const;

    // A stored date and time as the user reads it: the short date, and the
    // long time after a blank only when the time of day is not exactly midnight.
    QString dateTime(const QDateTime& value) const;

    // The first separator of the short date format ('/' for "dd/MM/yyyy").
    QChar dateSeparator() const;

    // QLocale(), or Brazil's Portuguese in its stead when it is C or POSIX.
    static QLocale locale();

    // The locale's long time format without its time-zone fields.
    static QString withoutTimeZone(const QString& format);
};

}  // namespace update
