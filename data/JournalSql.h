// The statements that let a run be taken back: reading, in one exchange,
// what a batch's products hold now at a branch (their price row and supplier
// mark), and putting back what they held before a run. Every value travels
// as a parameter.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "data/BatchBlock.h"
#include "data/Sql.h"

namespace data::sql {

// The seventeen columns of a branch's price row that the price write sets
// besides its key (FIL_CODIGO, PRO_CODIGO), in the order of the table. The
// money columns are NUMERIC(18,2); PRO_FRACAO a small integer,
// ULTIMA_ALTERACAO a timestamp, MD5 a text.
inline constexpr std::array<std::string_view, 14> priceRowMoneyColumns{
    "PRO_CUSTO",          "PRO_CUSTOFRACAO",    "PRO_VENDA",     "PRO_VENDAFRACAO",  "PRO_PORCALTERACAO",
    "PRO_IPI",            "PRO_MARGEM",         "PRO_PRECO_FCIAPOP", "PRO_CUSTO_ANTERIOR", "PRO_VENDA_ANTERIOR",
    "PRO_VALOR_OLD",      "PRO_VENDAATACADO",   "PRO_PRECOIFOOD",   "PRO_PRECOIFOODPROMOCAO"};

// A price row put back as it stood: all nineteen columns the price write sets.
inline std::string restorePriceRowText()
{
    std::string columns = "FIL_CODIGO, PRO_CODIGO, PRO_FRACAO, ULTIMA_ALTERACAO, MD5";
    std::string values = ":FIL_CODIGO, :PRO_CODIGO, :PRO_FRACAO, :ULTIMA_ALTERACAO, :MD5";
    for (std::string_view column : priceRowMoneyColumns) {
        columns += ", " + std::string(column);
        values += ", :" + std::string(column);
    }
    return "update or insert into PRODUTOS_PRECOS (" + columns + ")\r\nvalues (" + values + ")";
}
inline constexpr NamedSql deletePriceRow{
    "deletePriceRow", "delete from PRODUTOS_PRECOS where FIL_CODIGO = :FIL_CODIGO and PRO_CODIGO = :PRO_CODIGO"};
inline constexpr NamedSql restoreSupplierMark{
    "restoreSupplierMark",
    "update PRODUTOS set PRO_ABASTECIDOPOR = :PRO_ABASTECIDOPOR, PRO_VIGENCIA = :PRO_VIGENCIA where PRO_CODIGO = "
    ":PRO_CODIGO"};

}  // namespace data::sql
