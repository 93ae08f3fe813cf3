// The batched blocks' texts.
#include "data/BatchBlock.h"

#include "data/JournalSql.h"
#include "data/PackedFields.h"
#include "data/Sql.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace data::batch {
namespace {

// `text` with a blank after every colon that starts a name: its parameters
// read as the variables of a block. Only for the texts of data/Sql.h, which
// hold no colon in a literal.
std::string asBlockVariables(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ':' && i + 1 < text.size() &&
            ((text[i + 1] >= 'A' && text[i + 1] <= 'Z') || (text[i + 1] >= 'a' && text[i + 1] <= 'z') ||
             text[i + 1] == '_'))
            out += ' ';
    }
    return out;
}

// ",\r\n  PACKED varchar(...) character set octets = :PACKED": a packed
// parameter of fixed-width fields, `width` characters for each of
// `capacity` rows. Plain bytes: a field is at the same place in characters
// and bytes.
std::string packedFieldsParameter(std::string_view packed, int width, int capacity)
{
    const std::string p(packed);
    return ",\r\n  " + p + " varchar(" + std::to_string(width * capacity) + ") character set octets = :" + p;
}

// Row I's field of `packed` (fields of `width` characters), or `length`
// characters of it from `offset` on.
std::string packedField(std::string_view packed, int width, int offset = 0, int length = -1)
{
    return "substring(" + std::string(packed) + " from I * " + std::to_string(width) + " + " +
           std::to_string(offset + 1) + " for " + std::to_string(length < 0 ? width : length) + ")";
}

// ",\r\n  PACKED varchar(...) character set octets = :PACKED": a packed
// text parameter of the block.
std::string packedTextParameter(std::string_view packed)
{
    const std::string p(packed);
    return ",\r\n  " + p + " varchar(" + std::to_string(kPackedTextBytes) + ") character set octets = :" + p;
}

// The variables the reads of `packed` use: where its next text starts.
std::string packedTextVariables(std::string_view packed)
{
    return "declare " + std::string(packed) + "_AT integer = 1;\r\n"
           "declare " + std::string(packed) + "_BYTES integer;\r\n";
}

// The next text of the packed text parameter `packed` into the variable
// `into`: null for "****", else its bytes, taken as text of the link's
// character set (`charsetName`), as a text parameter's are.
std::string packedTextRead(std::string_view packed, std::string_view into, std::string_view charsetName)
{
    const std::string p(packed), at = p + "_AT", bytes = p + "_BYTES", x(into);
    const std::string width = std::to_string(kPackedTextLengthWidth);
    return "    if (substring(" + p + " from " + at + " for 1) = '*') then\r\n"
           "      " + x + " = null;\r\n"
           "    else\r\n"
           "    begin\r\n"
           "      " + bytes + " = cast(substring(" + p + " from " + at + " for " + width + ") as integer);\r\n"
           "      " + x + " = cast(substring(" + p + " from " + at + " + " + width + " for " + bytes + ") as varchar(" +
           std::to_string(kPackedTextMostBytes) + ") character set " + std::string(charsetName) + ");\r\n"
           "      " + at + " = " + at + " + " + bytes + ";\r\n"
           "    end\r\n"
           "    " + at + " = " + at + " + " + width + ";\r\n";
}

}  // namespace

namespace {

// The active branch's price row as the lookup reads it: its key, then every
// column the price write sets, each returned as BRANCH_<column>.
std::vector<std::string> branchRowColumns()
{
    std::vector<std::string> columns{"FIL_CODIGO", "PRO_FRACAO", "ULTIMA_ALTERACAO", "MD5"};
    for (std::string_view money : sql::priceRowMoneyColumns)
        columns.emplace_back(money);
    return columns;
}

}  // namespace

const std::vector<LookupOutput>& productLookupOutputs()
{
    static const std::vector<LookupOutput> outputs = [] {
        std::vector<LookupOutput> o;
        for (const sql::LookupColumn& column : sql::productByBarcodeColumns)
            o.push_back({std::string(column.name), std::string(column.typeOf)});
        for (const std::string& column : branchRowColumns())
            if (std::none_of(o.begin(), o.end(), [&](const LookupOutput& x) { return x.name == "BRANCH_" + column; }))
                o.push_back({"BRANCH_" + column, "PRODUTOS_PRECOS." + column});
        o.push_back({"HELD_PRO_ABASTECIDOPOR", "PRODUTOS.PRO_ABASTECIDOPOR"});
        o.push_back({"HELD_PRO_VIGENCIA", "PRODUTOS.PRO_VIGENCIA"});
        return o;
    }();
    return outputs;
}

std::string productLookupSteps(std::string_view onFound)
{
    std::string branchReads;
    std::string branchInto;
    std::string branchCleared;
    for (const std::string& column : branchRowColumns()) {
        const char* comma = branchReads.empty() ? "" : ", ";
        branchReads += comma + ("br." + column);
        branchInto += comma + (": BRANCH_" + column);
        branchCleared += "BRANCH_" + column + " = null; ";
    }
    return "for select cb.PRO_CODIGO from CODBARRAS cb where cb.BAR_CODIGO = : BAR_CODIGO\r\n"
           "    order by cb.PRO_CODIGO + 0 into : CANDIDATE do\r\n"
           "begin\r\n"
           "  CLA_CODIGO = null; HELD_PRO_ABASTECIDOPOR = null; HELD_PRO_VIGENCIA = null;\r\n"
           "  select first 1 p.CLA_CODIGO, p.PRO_ABASTECIDOPOR, p.PRO_VIGENCIA from PRODUTOS p\r\n"
           "    where p.PRO_CODIGO = : CANDIDATE into : CLA_CODIGO, : HELD_PRO_ABASTECIDOPOR, : HELD_PRO_VIGENCIA;\r\n"
           "  if (exists(select 1 from CLASSES c where c.CLA_CODIGO = : CLA_CODIGO and c.CLA_ABASTECERPRECO = 1)) "
           "then\r\n"
           "  begin\r\n"
           "    " + branchCleared + "\r\n"
           "    select first 1 " + branchReads + "\r\n"
           "      from PRODUTOS_PRECOS br where br.FIL_CODIGO = : FIL_CODIGO and br.PRO_CODIGO = : CANDIDATE\r\n"
           "      into " + branchInto + ";\r\n"
           "    PRICE_FIL_CODIGO = BRANCH_FIL_CODIGO;\r\n"
           "    PRO_FRACAO = BRANCH_PRO_FRACAO;\r\n"
           "    if (PRICE_FIL_CODIGO is null) then\r\n"
           "      select first 1 pr.FIL_CODIGO, pr.PRO_FRACAO from PRODUTOS_PRECOS pr where pr.PRO_CODIGO = : "
           "CANDIDATE\r\n"
           "        order by pr.FIL_CODIGO + 0 into : PRICE_FIL_CODIGO, : PRO_FRACAO;\r\n"
           "    if (PRICE_FIL_CODIGO is not null) then\r\n"
           "    begin\r\n"
           "      PRO_CODIGO = CANDIDATE;\r\n"
           "      " + std::string(onFound) + "\r\n"
           "      leave;\r\n"
           "    end\r\n"
           "  end\r\n"
           "end\r\n";
}

namespace {

// Why no product was found for BAR_CODIGO, into `reason`: 1 when a product
// with a price row at some branch has it (its class is not flagged), 2 when
// only products without one have it, 0 when no product has it.
std::string unfoundReasonSteps(const std::string& reason)
{
    return reason + " = 0;\r\n"
           "    for select cb.PRO_CODIGO from CODBARRAS cb where cb.BAR_CODIGO = : BAR_CODIGO into : CANDIDATE do\r\n"
           "      if (exists(select 1 from PRODUTOS p where p.PRO_CODIGO = : CANDIDATE)) then\r\n"
           "      begin\r\n"
           "        " + reason + " = 2;\r\n"
           "        if (exists(select 1 from PRODUTOS_PRECOS pr where pr.PRO_CODIGO = : CANDIDATE)) then\r\n"
           "        begin\r\n"
           "          " + reason + " = 1;\r\n"
           "          leave;\r\n"
           "        end\r\n"
           "      end\r\n";
}

}  // namespace

std::string productsByBarcodesText(std::string_view charsetName)
{
    std::string text = "execute block (FIL_CODIGO type of column PRODUTOS_PRECOS.FIL_CODIGO = :FIL_CODIGO,\r\n"
                       "  N integer = :N";
    text += packedTextParameter("BARCODES");
    text += ")\r\nreturns (ROW_INDEX integer, UNFOUND_REASON integer";
    std::string cleared;
    for (const LookupOutput& column : productLookupOutputs()) {
        text += ",\r\n  " + column.name + " type of column " + column.typeOf;
        cleared += column.name + " = null; ";
    }
    text += ")\r\nas\r\n"
            "declare BAR_CODIGO type of column CODBARRAS.BAR_CODIGO;\r\n"
            "declare FOUND smallint;\r\n"
            "declare REASON integer;\r\n" +
            packedTextVariables("BARCODES") + std::string(productLookupVariables) +
            "begin\r\n"
            "  ROW_INDEX = 0;\r\n"
            "  UNFOUND_REASON = null;\r\n"
            "  while (ROW_INDEX < : N) do\r\n"
            "  begin\r\n" +
            packedTextRead("BARCODES", "BAR_CODIGO", charsetName) +
            "    FOUND = 0;\r\n" +
            productLookupSteps("FOUND = 1; suspend;") +
            "    if (FOUND = 0) then\r\n"
            "    begin\r\n"
            "    " + unfoundReasonSteps("REASON") +
            "      if (REASON > 0) then\r\n"
            "      begin\r\n"
            "        " + cleared + "\r\n"
            "        UNFOUND_REASON = REASON;\r\n"
            "        suspend;\r\n"
            "        UNFOUND_REASON = null;\r\n"
            "      end\r\n"
            "    end\r\n"
            "    ROW_INDEX = ROW_INDEX + 1;\r\n"
            "  end\r\n"
            "end\r\n";
    return text;
}

std::string unfoundBarcodesText(std::string_view charsetName)
{
    std::string text = "execute block (N integer = :N";
    text += packedTextParameter("BARCODES");
    text += ")\r\nreturns (ROW_INDEX integer, REASON integer)\r\nas\r\n"
            "declare BAR_CODIGO type of column CODBARRAS.BAR_CODIGO;\r\n" +
            packedTextVariables("BARCODES") + std::string(productLookupVariables) +
            "begin\r\n"
            "  ROW_INDEX = 0;\r\n"
            "  while (ROW_INDEX < : N) do\r\n"
            "  begin\r\n" +
            packedTextRead("BARCODES", "BAR_CODIGO", charsetName) +
            "    " + unfoundReasonSteps("REASON") +
            "    if (REASON > 0) then\r\n"
            "      suspend;\r\n"
            "    ROW_INDEX = ROW_INDEX + 1;\r\n"
            "  end\r\n"
            "end\r\n";
    return text;
}

namespace {

// A value of what a product holds, named as its column in `table`.
struct StateColumn {
    std::string name;
    std::string table;
    std::string typeOf() const { return "type of column " + table + "." + name; }
};

// What a product's state is made of, as the state read returns it and the
// restore puts it back: its price row's units, time of change and digest,
// its supplier mark, then the price row's money columns.
const std::vector<StateColumn>& stateColumns()
{
    static const std::vector<StateColumn> columns = [] {
        std::vector<StateColumn> c{{"PRO_FRACAO", "PRODUTOS_PRECOS"},
                                   {"ULTIMA_ALTERACAO", "PRODUTOS_PRECOS"},
                                   {"MD5", "PRODUTOS_PRECOS"},
                                   {"PRO_ABASTECIDOPOR", "PRODUTOS"},
                                   {"PRO_VIGENCIA", "PRODUTOS"}};
        for (std::string_view money : sql::priceRowMoneyColumns)
            c.push_back({std::string(money), "PRODUTOS_PRECOS"});
        return c;
    }();
    return columns;
}

}  // namespace

std::string productStatesText(int capacity, StateNames names)
{
    // Each value returned, as the column it is read from: of PRODUTOS, then
    // of PRODUTOS_PRECOS, each read on its own by its key.
    struct Out {
        std::string name;
        std::string type;
    };
    const auto typeOf = [](std::string_view table, std::string_view column) {
        return "type of column " + std::string(table) + "." + std::string(column);
    };
    std::vector<Out> product{{"PRO_CODIGO", typeOf("PRODUTOS", "PRO_CODIGO")}};
    std::vector<Out> row{{"ROW_FIL_CODIGO", typeOf("PRODUTOS_PRECOS", "FIL_CODIGO")}};
    for (const StateColumn& column : stateColumns())
        (column.table == "PRODUTOS" ? product : row).push_back({column.name, column.typeOf()});
    if (names != StateNames::None) {
        product.push_back({"PRO_DESCRICAO", typeOf("PRODUTOS", "PRO_DESCRICAO")});
        product.push_back({"CLA_CODIGO", typeOf("PRODUTOS", "CLA_CODIGO")});
    }
    const auto columnOf = [](const Out& out) {
        return out.name == "ROW_FIL_CODIGO" ? std::string("FIL_CODIGO") : out.name;
    };
    std::string text = "execute block (FIL_CODIGO type of column PRODUTOS_PRECOS.FIL_CODIGO = :FIL_CODIGO,\r\n"
                       "  N integer = :N";
    text += packedFieldsParameter("CODES", kStateCodeWidth, capacity);
    text += ")\r\nreturns (";
    std::string productReads, productInto, rowReads, rowInto, rowNulls;
    bool first = true;
    for (const std::vector<Out>* outs : {&product, &row}) {
        for (const Out& out : *outs) {
            text += (first ? "" : ", ") + out.name + " " + out.type;
            first = false;
            std::string& reads = outs == &product ? productReads : rowReads;
            std::string& into = outs == &product ? productInto : rowInto;
            reads += (reads.empty() ? "" : ", ") + columnOf(out);
            into += (into.empty() ? ": " : ", : ") + out.name;
            if (outs == &row)
                rowNulls += "      " + out.name + " = null;\r\n";
        }
    }
    if (names == StateNames::Barcode)
        text += ", BAR_CODIGO type of column CODBARRAS.BAR_CODIGO";
    text += ")\r\nas\r\n"
            "declare I integer = 0;\r\n"
            "declare CODE type of column PRODUTOS.PRO_CODIGO;\r\n"
            "begin\r\n"
            "  while (I < : N) do\r\n"
            "  begin\r\n"
            "    CODE = cast(" + packedField("CODES", kStateCodeWidth) + " as integer);\r\n"
            "    for select " + productReads + "\r\n"
            "        from PRODUTOS where PRO_CODIGO = : CODE\r\n"
            "        into " + productInto + " do\r\n"
            "    begin\r\n" + rowNulls +
            "      select " + rowReads + "\r\n"
            "        from PRODUTOS_PRECOS where FIL_CODIGO = : FIL_CODIGO and PRO_CODIGO = : CODE\r\n"
            "        into " + rowInto + ";\r\n";
    if (names == StateNames::Barcode)
        text += "      BAR_CODIGO = (select first 1 BAR_CODIGO from CODBARRAS where PRO_CODIGO = : CODE);\r\n";
    text += "      suspend;\r\n"
            "    end\r\n"
            "    I = I + 1;\r\n"
            "  end\r\n"
            "end\r\n";
    return text;
}

const std::vector<RestoreField>& restoreProductsFields()
{
    static const std::vector<RestoreField> fields = [] {
        std::vector<RestoreField> f{{"PRO_CODIGO", "CODES", Restored::Integer, 11},
                                    {"ROW_ACTION", "ROW_ACTIONS", Restored::Integer, 1},
                                    {"MARK_ACTION", "MARK_ACTIONS", Restored::Integer, 1},
                                    {"PRO_FRACAO", "UNITS", Restored::Integer, 11},
                                    {"ULTIMA_ALTERACAO", "CHANGES", Restored::Timestamp, 24},
                                    {"PRO_VIGENCIA", "VALIDS", Restored::Date, 10}};
        for (std::string_view money : sql::priceRowMoneyColumns)
            f.push_back({std::string(money), "PACKED_" + std::string(money), Restored::Money, 21});
        return f;
    }();
    return fields;
}

std::string restoreProductsText(int capacity, std::string_view charsetName)
{
    std::string text = "execute block (FIL_CODIGO type of column PRODUTOS_PRECOS.FIL_CODIGO = :FIL_CODIGO,\r\n"
                       "  N integer = :N";
    for (const RestoreField& f : restoreProductsFields())
        text += packedFieldsParameter(f.packed, f.width, capacity);
    for (const RestoreText& t : restoreProductsTexts)
        text += packedTextParameter(t.packed);
    text += ")\r\nas\r\n"
            "declare I integer = 0;\r\n"
            "declare ROW_ACTION smallint;\r\n"
            "declare MARK_ACTION smallint;\r\n";
    for (const RestoreText& t : restoreProductsTexts)
        text += packedTextVariables(t.packed);
    for (const StateColumn& column : stateColumns())
        text += "declare " + column.name + " " + column.typeOf() + ";\r\n";
    text += "declare PRO_CODIGO type of column PRODUTOS_PRECOS.PRO_CODIGO;\r\n"
            "begin\r\n"
            "  while (I < : N) do\r\n"
            "  begin\r\n";
    for (const RestoreField& f : restoreProductsFields()) {
        const char* type = f.restored == Restored::Integer     ? "integer"
                           : f.restored == Restored::Money     ? "numeric(18,2)"
                           : f.restored == Restored::Date      ? "date"
                                                               : "timestamp";
        text += "    " + f.name + " = iif(" + packedField(f.packed, f.width, 0, 1) + " = '*', null, cast(" +
                packedField(f.packed, f.width) + " as " + type + "));\r\n";
    }
    for (const RestoreText& t : restoreProductsTexts)
        text += packedTextRead(t.packed, t.name, charsetName);
    text += "    if (ROW_ACTION = 1) then\r\n      " + asBlockVariables(sql::restorePriceRowText()) +
            ";\r\n"
            "    else if (ROW_ACTION = 2) then\r\n      " +
            asBlockVariables(sql::deletePriceRow.text) +
            ";\r\n"
            "    if (MARK_ACTION = 1) then\r\n      " +
            asBlockVariables(sql::restoreSupplierMark.text) +
            ";\r\n"
            "    I = I + 1;\r\n"
            "  end\r\n"
            "end\r\n";
    return text;
}

MarginParts marginParts(double margin)
{
    if (!std::isfinite(margin))
        throw std::invalid_argument("margem que não é um número finito");
    if (margin == 0)
        return {};
    int exponent = 0;
    const double fraction = std::frexp(margin, &exponent);   // margin = fraction * 2^exponent, |fraction| in [0.5, 1)
    MarginParts parts{static_cast<std::int64_t>(std::ldexp(fraction, 53)), exponent - 53};
    while (parts.digits % 2 == 0) {
        parts.digits /= 2;
        ++parts.exponent;
    }
    return parts;
}

std::string writeProductsText(int capacity)
{
    std::string text = "execute block (FIL_CODIGO type of column PRODUTOS_PRECOS.FIL_CODIGO = :FIL_CODIGO,\r\n"
                       "  ULTIMA_ALTERACAO type of column PRODUTOS_PRECOS.ULTIMA_ALTERACAO = :ULTIMA_ALTERACAO,\r\n"
                       "  MD5 type of column PRODUTOS_PRECOS.MD5 = :MD5,\r\n"
                       "  N integer = :N";
    for (const WriteColumn& column : writeProductsColumns)
        text += packedFieldsParameter(column.packed, column.width, capacity);
    text += ")\r\nas\r\ndeclare I integer = 0;\r\n"
            "declare MARGIN double precision;\r\n"
            "declare EXPONENT integer;\r\n"
            "declare STEP integer;\r\n";
    for (const WriteColumn& column : writeProductsColumns)
        text += "declare " + std::string(column.name) + " type of column " + std::string(column.typeOf) + ";\r\n";
    text += "begin\r\n"
            "  while (I < : N) do\r\n"
            "  begin\r\n";
    for (const WriteColumn& column : writeProductsColumns) {
        const std::string name(column.name);
        switch (column.carried) {
        case Carried::Integer:
            text += "    " + name + " = cast(" + packedField(column.packed, column.width) + " as integer);\r\n";
            break;
        case Carried::Money:
            text += "    " + name + " = cast(" + packedField(column.packed, column.width) + " as numeric(18,4));\r\n";
            break;
        case Carried::Date:
            text += "    " + name + " = cast(" + packedField(column.packed, column.width) + " as date);\r\n";
            break;
        case Carried::Margin:
            // M * 2^E by halvings and doublings of at most 62 places: each
            // exact, as a power of two moves only the exponent.
            text += "    MARGIN = cast(" + packedField(column.packed, column.width, 0, kMarginDigits) + " as bigint);\r\n"
                    "    EXPONENT = cast(" + packedField(column.packed, column.width, kMarginDigits, column.width - kMarginDigits) +
                    " as integer);\r\n"
                    "    while (EXPONENT < 0) do\r\n"
                    "    begin\r\n"
                    "      STEP = minvalue(-EXPONENT, 62);\r\n"
                    "      MARGIN = MARGIN / cast(bin_shl(cast(1 as bigint), STEP) as double precision);\r\n"
                    "      EXPONENT = EXPONENT + STEP;\r\n"
                    "    end\r\n"
                    "    while (EXPONENT > 0) do\r\n"
                    "    begin\r\n"
                    "      STEP = minvalue(EXPONENT, 62);\r\n"
                    "      MARGIN = MARGIN * cast(bin_shl(cast(1 as bigint), STEP) as double precision);\r\n"
                    "      EXPONENT = EXPONENT - STEP;\r\n"
                    "    end\r\n"
                    "    " + name + " = MARGIN;\r\n";
            break;
        }
    }
    text += "    " + asBlockVariables(sql::writePrice.text) + ";\r\n    " + asBlockVariables(sql::markSupplier.text) +
            ";\r\n"
            "    I = I + 1;\r\n"
            "  end\r\n"
            "end\r\n";
    return text;
}

}  // namespace data::batch
