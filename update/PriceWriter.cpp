// The statements of the price write-back. Every value from outside the
// program (codes, dates, the digest) travels as a parameter.
#include "update/PriceWriter.h"

#include "db/AppSettings.h"
#include "db/Transaction.h"

namespace update {
namespace {

db::Decimal money(const Money& m) { return db::Decimal{m.count, -4}; }

}  // namespace

PriceWriter::PriceWriter(db::Transaction& tr, std::string digest)
    : priceWrite(tr, "QRY_update"), supplierMark(tr, "QRY_update"), QRY_update(tr, "QRY_update"),
      transaction_(tr), digest_(std::move(digest))
{
    // No MATCHING clause: the row is matched on the table's primary key
    // (FIL_CODIGO, PRO_CODIGO), so a product priced only at other branches
    // gets a new row for this one. All nineteen columns are written, the
    // previous-price and delivery-app columns reset.
    priceWrite.setLines({
        " UPDATE OR INSERT INTO PRODUTOS_PRECOS (FIL_CODIGO, PRO_CODIGO, PRO_CUSTO, PRO_CUSTOFRACAO, PRO_VENDA, "
        "PRO_VENDAFRACAO, PRO_FRACAO, PRO_PORCALTERACAO, ",
        " PRO_IPI, PRO_MARGEM, ULTIMA_ALTERACAO, MD5, PRO_PRECO_FCIAPOP, PRO_CUSTO_ANTERIOR, PRO_VENDA_ANTERIOR, "
        "PRO_VALOR_OLD, PRO_VENDAATACADO, PRO_PRECOIFOOD,",
        "PRO_PRECOIFOODPROMOCAO ) VALUES (:FIL_CODIGO, :PRO_CODIGO, :PRO_CUSTO, :PRO_CUSTOFRACAO, :PRO_VENDA, "
        ":PRO_VENDAFRACAO, :PRO_FRACAO, 0, 0, :PRO_MARGEM, :ULTIMA_ALTERACAO, :MD5, 0, 0, 0, 100, 0, NULL, NULL)",
    });
    supplierMark.setLines({
        "update PRODUTOS set PRO_ABASTECIDOPOR = 'PALVOR', pro_vigencia = :PRO_VIGENCIA   where pro_codigo = "
        ":PRO_CODIGO",
    });
}

void PriceWriter::writeProduct(std::int32_t proCodigo, const PriceSet& prices, int qtdFrac, const db::Date& dataVig,
                               std::int32_t filialCodigo, const db::Timestamp& now)
{
    // The run refuses to start without a good digest; this keeps a wrong one
    // from reaching the table by any other path.
    if (!db::isValidDigest(digest_))
        throw db::SettingsError("O Digest configurado deve ter exatamente 32 dígitos hexadecimais maiúsculos "
                                "(0-9 e A-F); nenhum preço foi gravado.");

    priceWrite.setInt("FIL_CODIGO", filialCodigo);
    priceWrite.setInt("PRO_CODIGO", proCodigo);
    priceWrite.setTimestamp("ULTIMA_ALTERACAO", now);
    priceWrite.setDecimal("PRO_CUSTO", money(prices.packCost));
    priceWrite.setDecimal("PRO_VENDA", money(prices.packSale));
    priceWrite.setDecimal("PRO_CUSTOFRACAO", money(prices.fractionCost));
    priceWrite.setDecimal("PRO_VENDAFRACAO", money(prices.fractionSale));
    priceWrite.setInt("PRO_FRACAO", qtdFrac);
    priceWrite.setDouble("PRO_MARGEM", prices.margin);
    priceWrite.setText("MD5", digest_);
    priceWrite.execute();
    transaction_.commitRetaining();

    supplierMark.setDate("PRO_VIGENCIA", dataVig);
    supplierMark.setInt("PRO_CODIGO", proCodigo);
    supplierMark.execute();
    transaction_.commitRetaining();
}

void PriceWriter::runClosingStatements(std::int32_t filialCodigo)
{
    // Margins at every branch, in the server's decimal arithmetic; rows
    // without a positive cost and sale price keep the margin they have.
    runClosing({"update produtos_precos set pro_margem = (((pro_venda / pro_custo) -1)* 100) "
                "where pro_custo > 0 and pro_venda > 0"},
               filialCodigo);

    // A unit sale price of 0 at the branch would divide by zero and fail the
    // statement on every run; NULLIF gives such a promotion a NULL discount,
    // as a promotion of a product without a price row at the branch gets.
    runClosing({"update PROD_PROMOCOES PR set PRM_DESCONTOPROMO = 100 - (PRM_VALPROMOCAO * 100 / NULLIF((SELECT "
                "PRO_VENDAFRACAO from PRODUTOS_PRECOS PP where PP.PRO_CODIGO = PR.PRO_CODIGO and PP.FIL_CODIGO = "
                ":FIL_CODIGO ), 0))"},
               filialCodigo);

    // The same guard covers a quantity of 0. The unqualified FIL_CODIGO is
    // the price row's: the promotion table has none.
    runClosing({"update PRODUTOS_PROM_QTDE PM set PRO_DESCONTO_QTDE = 100 - ",
                "(PRO_VALOR_PROMOCAO * 100 / NULLIF((SELECT PRO_VENDAFRACAO       ",
                "from PRODUTOS_PRECOS PP where PP.PRO_CODIGO = PM.PRO_CODIGO and ",
                "FIL_CODIGO = :FIL_CODIGO)* PM.PRO_QTDE, 0))"},
               filialCodigo);
}

void PriceWriter::runClosing(const std::vector<std::string>& lines, std::int32_t filialCodigo)
{
    QRY_update.close();
    QRY_update.setLines(lines);
    if (QRY_update.hasParameter("FIL_CODIGO"))
        QRY_update.setInt("FIL_CODIGO", filialCodigo);
    QRY_update.execute();
    transaction_.commitRetaining();
}

}  // namespace update
