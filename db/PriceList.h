// The reads of the price list on the price server: the walk over every row,
// the latest edition with its validity date, and the highest edition number.
#pragma once

#include <optional>
#include <string>

#include "db/PriceListRow.h"
#include "db/Statement.h"

namespace db {

class Transaction;

struct EditionInfo {
    std::string edicaoText;   // EDICAO as text: decimal digits, empty when null
    int edicao = 0;
    Date dataVig;             // the zero date when null
    bool dataVigNull = true;
};

class PriceList {
public:
    explicit PriceList(Transaction& priceListTransaction);

    // The walk. Every row of every edition is applied; editions are walked
    // from the oldest to the newest so that a barcode listed in two editions
    // ends with the newest prices, and rows of one edition keep the order in
    // which the server stores them.
    void openWalk();
    bool walkEof() const { return Qry_palvor.eof(); }
    void nextRow();
    const PriceListRow& row() const { return row_; }
    void closeWalk() { Qry_palvor.close(); }

    // The edition of a row with the latest validity date; nullopt for an empty list.
    std::optional<EditionInfo> latestEdition();
    // The highest edition number; 0 for an empty list.
    int highestEdition();

    Statement Qry_palvor;
    Statement Qry_Edicao_Vigencia;
    Statement qrymaxpalvort;

private:
    PriceListBinding binding_;
    PriceListRow row_;
};

}  // namespace db
