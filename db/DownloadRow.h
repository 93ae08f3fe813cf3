// One row of the download log DOWNLOADS: a client, named by its branch's
// CNPJ, downloaded an edition of the price list on a day.
#pragma once

#include <string>

#include "db/Types.h"

namespace db {

struct DownloadRow {
    std::string CLI_CNPJ;          // VARCHAR(18)
    Timestamp DOW_DATA;            // the day, at midnight when the tool writes it
    std::string DOW_HORA_INICIAL;  // VARCHAR(8): the run's start time as shown
    std::string DOW_HORA_FINAL;    // VARCHAR(8): the run's end time as shown
    int PRE_NUMERO = 0;            // the edition downloaded
    std::string REVISTA;           // VARCHAR(10): always "PALVOR"
};

}  // namespace db
