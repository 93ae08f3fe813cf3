// The regional formats whose texts the window, the download gate and the
// download record show and store.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "support/BrazilianLocale.h"
#include "update/RegionalFormat.h"

using testsupport::BrazilianLocale;
using update::RegionalFormat;

TEST_F(BrazilianLocale, DatesAndTimesAsTheUserWritesThem)
{
    EXPECT_EQ(format.shortDate(QDate(2024, 1, 15)), "15/01/2024");
    EXPECT_EQ(format.longTime(QTime(10, 32, 15)), "10:32:15");
    EXPECT_EQ(format.longTime(QTime(7, 5, 9)), "07:05:09");
    EXPECT_EQ(format.dateTime(QDateTime(QDate(2024, 1, 15), QTime(0, 0))), "15/01/2024");
    EXPECT_EQ(format.dateTime(QDateTime(QDate(2024, 1, 15), QTime(0, 0, 1))), "15/01/2024 00:00:01");
    EXPECT_EQ(format.dateSeparator(), QChar('/'));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(format.dateSeparator(), QChar('.'));
}

// Under cron's environment (no LANG) the locale is C: its formats ("1 Mar
// 2025", "17 Dec 2026") have no place in a Portuguese sentence, so Brazil's
// stand in; any other locale keeps the user's own.
TEST(RegionalFormat, TheCLocaleGetsBrazilsFormats)
{
    const struct {
        QLocale locale;
        const char* date;
        const char* dateTime;
        QChar separator;
    } cases[] = {
        {QLocale::c(), "01/03/2025", "01/03/2025 07:05:09", QChar('/')},
        {QLocale(QLocale::Portuguese, QLocale::Brazil), "01/03/2025", "01/03/2025 07:05:09", QChar('/')},
        {QLocale(QLocale::German, QLocale::Germany), "01.03.25", "01.03.25 07:05:09", QChar('.')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        QLocale::setDefault(c.locale);
        const RegionalFormat format;
        EXPECT_EQ(format.shortDate(QDate(2025, 3, 1)), c.date);
        EXPECT_EQ(format.dateTime(QDateTime(QDate(2025, 3, 1), QTime(7, 5, 9))), c.dateTime);
        EXPECT_EQ(format.dateSeparator(), c.separator);
    }
    QLocale::setDefault(QLocale::c());
}

TEST(RegionalFormat, LongTimeFormatLosesOnlyItsTimeZone)
{
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"HH:mm:ss t", "HH:mm:ss"},
        {"t HH:mm:ss", "HH:mm:ss"},
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        {"HH'h'mm 'at' ss t", "HH'h'mm 'at' ss"},
        {"HH:mm:ss", "HH:mm:ss"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegionalFormat::withoutTimeZone(c.format), c.expected) << c.format;
}

