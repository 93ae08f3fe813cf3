// The download gate and the download record.
#include "update/DownloadLog.h"

#include <QDateTime>

#include "db/Connection.h"
#include "db/Transaction.h"
#include "update/RegionalFormat.h"

namespace update {
namespace {

// Widths of the text columns of DOWNLOADS, in characters.
constexpr int kCnpjWidth = 18;
constexpr int kTimeWidth = 8;
constexpr int kRevistaWidth = 10;

std::string cut(const std::string& utf8, int characters)
{
    QString text = QString::fromStdString(utf8);
    if (text.size() <= characters)
        return utf8;
    text.truncate(characters);
    // Never leave half of a character outside the basic plane.
    if (!text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    return text.toStdString();
}

QDateTime toDateTime(const db::Timestamp& t)
{
    return QDateTime(QDate(t.date.year, t.date.month, t.date.day),
                     QTime(t.time.hour, t.time.minute, t.time.second, t.time.fraction / 10));
}

}  // namespace

DownloadLog::DownloadLog(db::Transaction& tr)
    : qry_select(tr, "qry_select"), tab_DOWNLOADS(tr, "tab_DOWNLOADS"), transaction_(tr)
{
    // The CNPJ is compared as it is, quotes and all. The cast lets a text
    // longer than the column be compared (and not match) instead of failing
    // as a parameter of the column's own width would.
    qry_select.setSql("select * from DOWNLOADS where CLI_CNPJ = cast(:CLI_CNPJ as varchar(8191))");
    tab_DOWNLOADS.setSql("insert into DOWNLOADS (CLI_CNPJ, DOW_DATA, DOW_HORA_INICIAL, DOW_HORA_FINAL, PRE_NUMERO, "
                         "REVISTA) values (:CLI_CNPJ, :DOW_DATA, :DOW_HORA_INICIAL, :DOW_HORA_FINAL, :PRE_NUMERO, "
                         ":REVISTA)");
}

std::optional<QString> DownloadLog::alreadyDownloaded(const std::string& cnpj, const RegionalFormat& format)
{
    qry_select.close();
    qry_select.setText("CLI_CNPJ", cnpj);
    qry_select.open();
    if (qry_select.eof()) {
        qry_select.close();
        return std::nullopt;
    }
    // The statement has no order: the first row the server returns speaks.
    const QString date = format.dateTime(toDateTime(qry_select.field("DOW_DATA").asTimestamp()));
    const QString endTime = QString::fromStdString(qry_select.field("DOW_HORA_FINAL").asText());
    qry_select.close();
    return QStringLiteral("A atualização ja foi efetuada no dia ") + date + QLatin1Char(' ') + endTime;
}

bool DownloadLog::AtualizadoDownloads(const db::DownloadRow& row) noexcept
{
    db::Connection& connection = transaction_.connection();
    try {
        connection.close();
        connection.open();
        transaction_.start();
        tab_DOWNLOADS.setText("CLI_CNPJ", cut(row.CLI_CNPJ, kCnpjWidth));
        tab_DOWNLOADS.setTimestamp("DOW_DATA", row.DOW_DATA);
        tab_DOWNLOADS.setText("DOW_HORA_INICIAL", cut(row.DOW_HORA_INICIAL, kTimeWidth));
        tab_DOWNLOADS.setText("DOW_HORA_FINAL", cut(row.DOW_HORA_FINAL, kTimeWidth));
        tab_DOWNLOADS.setInt("PRE_NUMERO", row.PRE_NUMERO);
        tab_DOWNLOADS.setText("REVISTA", cut(row.REVISTA, kRevistaWidth));
        tab_DOWNLOADS.execute();
        transaction_.commitRetaining();
        connection.close();
        return true;
    } catch (...) {
        // The log is a courtesy of the price server: a run that wrote every
        // price is not failed for it. The connection is left as it ended.
        return false;
    }
}

}  // namespace update
