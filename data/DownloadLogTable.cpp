// Reading and writing DOWNLOADS.
#include "data/DownloadLogTable.h"

#include "data/Sql.h"

namespace data {

DownloadLogTable::DownloadLogTable(firebird::Transaction& tr)
    : downloadsOfClient_(tr, sql::downloadsOfClient.name, sql::downloadsOfClient.text),
      recordDownload_(tr, sql::recordDownload.name, sql::recordDownload.text)
{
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
