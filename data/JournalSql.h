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

// What products hold now: for :CODE_0 … :CODE_<capacity-1> (null where
// unused) each product's supplier mark and its price row at :FIL_CODIGO
// (ROW_FIL_CODIGO null when it has none), one row per product found. With
// `names`, also its description, class and one of its barcodes, for a report.
inline std::string productStatesText(int capacity, bool names)
{
    std::string text = "select p.PRO_CODIGO, p.PRO_ABASTECIDOPOR, p.PRO_VIGENCIA, pp.FIL_CODIGO as ROW_FIL_CODIGO, "
                       "pp.PRO_FRACAO, pp.ULTIMA_ALTERACAO, pp.MD5";
    for (std::string_view column : priceRowMoneyColumns)
        text += ", pp." + std::string(column);
    if (names)
        text += ", p.PRO_DESCRICAO, p.CLA_CODIGO, (select first 1 b.BAR_CODIGO from CODBARRAS b where b.PRO_CODIGO = "
                "p.PRO_CODIGO) as BAR_CODIGO";
    text += "\r\nfrom PRODUTOS p left join PRODUTOS_PRECOS pp on pp.FIL_CODIGO = :FIL_CODIGO and pp.PRO_CODIGO = "
            "p.PRO_CODIGO\r\nwhere p.PRO_CODIGO in (";
    for (int k = 0; k < capacity; ++k)
        text += (k == 0 ? ":" : ", :") + batch::slot("CODE", k);
    return text + ")";
}
inline constexpr std::string_view productStatesName = "productStates";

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
