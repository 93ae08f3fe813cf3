// The restoring statements.
#include "data/ProductRestore.h"

#include "data/JournalSql.h"

namespace data {

ProductRestore::ProductRestore(firebird::Transaction& tr)
    : restoreRow_(tr, "restorePriceRow", sql::restorePriceRowText()),
      deleteRow_(tr, sql::deletePriceRow.name, sql::deletePriceRow.text),
      restoreMark_(tr, sql::restoreSupplierMark.name, sql::restoreSupplierMark.text)
{
}

void ProductRestore::restorePriceRow(std::int32_t branchCode, std::int32_t productCode,
                                     const std::optional<StoredPriceRow>& row)
{
    if (!row) {
        deleteRow_.setInt("FIL_CODIGO", branchCode);
        deleteRow_.setInt("PRO_CODIGO", productCode);
        deleteRow_.execute();
        return;
    }
    restoreRow_.setInt("FIL_CODIGO", branchCode);
    restoreRow_.setInt("PRO_CODIGO", productCode);
    for (std::size_t c = 0; c < sql::priceRowMoneyColumns.size(); ++c) {
        const std::string name(sql::priceRowMoneyColumns[c]);
        if (row->money[c])
            restoreRow_.setDecimal(name, firebird::Decimal{*row->money[c], -2});
        else
            restoreRow_.setNull(name);
    }
    if (row->fraction)
        restoreRow_.setInt("PRO_FRACAO", *row->fraction);
    else
        restoreRow_.setNull("PRO_FRACAO");
    if (row->changedAt)
        restoreRow_.setTimestamp("ULTIMA_ALTERACAO", *row->changedAt);
    else
        restoreRow_.setNull("ULTIMA_ALTERACAO");
    if (row->digest)
        restoreRow_.setText("MD5", *row->digest);
    else
        restoreRow_.setNull("MD5");
    restoreRow_.execute();
}

void ProductRestore::restoreMark(std::int32_t productCode, const SupplierMark& mark)
{
    restoreMark_.setInt("PRO_CODIGO", productCode);
    if (mark.source)
        restoreMark_.setText("PRO_ABASTECIDOPOR", *mark.source);
    else
        restoreMark_.setNull("PRO_ABASTECIDOPOR");
    if (mark.validFrom)
        restoreMark_.setDate("PRO_VIGENCIA", *mark.validFrom);
    else
        restoreMark_.setNull("PRO_VIGENCIA");
    restoreMark_.execute();
}

}  // namespace data
