// Reading and writing DOWNLOADS.
#include "data/DownloadLogTable.h"

#include "data/Sql.h"

#include <algorithm>

namespace data {

DownloadLogTable::DownloadLogTable(firebird::Transaction& tr)
    : downloadsOfClient_(tr, sql::downloadsOfClient.name, sql::downloadsOfClient.text),
      recordDownload_(tr, sql::recordDownload.name, sql::recordDownload.text)
{
}

std::vector<std::string> missingDownloadLogColumns(firebird::Transaction& downloadLogTransaction)
{
    firebird::Statement columns(downloadLogTransaction, sql::downloadLogColumns.name, sql::downloadLogColumns.text);
    columns.open();
    std::vector<std::string> found;
    for (; !columns.eof(); columns.next())
        found.push_back(columns.field("NAME").asText());
    columns.close();
    std::vector<std::string> missing;
    for (const std::string_view column : kDownloadLogColumns)
        if (std::find(found.begin(), found.end(), column) == found.end())
            missing.emplace_back(column);
    return missing;
}

std::optional<EarlierDownload> DownloadLogTable::firstOfClient(const std::string& cnpj)
{
    downloadsOfClient_.close();
    downloadsOfClient_.setText("CLI_CNPJ", cnpj);
    downloadsOfClient_.open();
    std::optional<EarlierDownload> found;
    if (!downloadsOfClient_.eof())
        found = EarlierDownload{downloadsOfClient_.field("DOW_DATA").asTimestamp(),
                                downloadsOfClient_.field("DOW_HORA_FINAL").asText(),
                                downloadsOfClient_.field("PRE_NUMERO").asInt()};
    downloadsOfClient_.close();
    return found;
}

void DownloadLogTable::insert(const DownloadRow& row)
{
    recordDownload_.setText("CLI_CNPJ", row.cnpj);
    recordDownload_.setTimestamp("DOW_DATA", row.day);
    recordDownload_.setText("DOW_HORA_INICIAL", row.startTime);
    recordDownload_.setText("DOW_HORA_FINAL", row.endTime);
    recordDownload_.setInt("PRE_NUMERO", row.edition);
    recordDownload_.setText("REVISTA", row.publication);
    recordDownload_.execute();
}

}  // namespace data
