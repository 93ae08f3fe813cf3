// Reading the pharmacy database's identity.
#include "data/DatabaseIdentity.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "data/Sql.h"
#include "firebird/Statement.h"
#include "firebird/Transaction.h"

namespace data {
namespace {

// Seconds since an arbitrary origin and the ten-thousandths; false when the
// text is not a moment.
bool moment(const std::string& text, long long& seconds, int& fraction)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    fraction = 0;
    char rest[8] = {};
    const int got = std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%4s", &y, &mo, &d, &h, &mi, &s, rest);
    if (got < 6)
        return false;
    fraction = std::atoi(rest);
    // Days from civil (proleptic Gregorian).
    y -= mo <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    seconds = ((era * 146097 + doe) * 24 + h) * 3600LL + mi * 60LL + s;
    return true;
}

}  // namespace

bool DatabaseIdentity::sameAs(const DatabaseIdentity& other) const
{
    if (empty() || file != other.file)
        return false;
    if (created == other.created)
        return true;
    long long a = 0, b = 0;
    int fa = 0, fb = 0;
    if (!moment(created, a, fa) || !moment(other.created, b, fb) || fa != fb)
        return false;
    const long long apart = std::llabs(a - b);
    return apart <= 24 * 3600 && apart % 900 == 0;
}

DatabaseIdentity readDatabaseIdentity(firebird::Transaction& transaction)
{
    transaction.ensureStarted();
    firebird::Statement statement(transaction, sql::databaseIdentity.name, sql::databaseIdentity.text);
    statement.open();
    DatabaseIdentity identity;
    if (!statement.eof()) {
        identity.file = statement.field(0).asText();
        identity.created = statement.field(1).asText();
    }
    statement.close();
    return identity;
}

}  // namespace data
