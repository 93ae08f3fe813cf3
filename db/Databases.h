// The three databases the window works on, each a connection with its one
// transaction, named as the rest of the program knows them:
//   IBDbCORVENTA / IBTransaction1        the pharmacy database
//   FD_Conexao_palvor / FDTransaction3   the price list on the price server
//   FDConnection2 / FDTransaction2       the download log on the price server
#pragma once

#include "db/AppSettings.h"
#include "db/Connection.h"
#include "db/Transaction.h"

namespace db {

class Databases {
public:
    explicit Databases(AppSettings settings);
    ~Databases();
    Databases(const Databases&) = delete;
    Databases& operator=(const Databases&) = delete;

    const AppSettings& settings() const { return settings_; }

    // Opens both price-server connections; the window cannot exist without them.
    void openPriceServer();

    // Closes the pharmacy connection if open, points it at `location` and opens it.
    void connectPharmacy(const std::string& location);

private:
    AppSettings settings_;

public:
    Connection IBDbCORVENTA;
    Transaction IBTransaction1;
    Connection FD_Conexao_palvor;
    Transaction FDTransaction3;
    Connection FDConnection2;
    Transaction FDTransaction2;
};

}  // namespace db
