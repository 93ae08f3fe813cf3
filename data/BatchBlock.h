// The texts of the walk's batched statements on the pharmacy database. A
// batch of price-list rows costs one exchange for the lookups and one for
// the writes. Both are execute blocks over values passed as parameters:
// nothing is created in the pharmacy's database, and the block holds one
// lookup or one price write and one supplier mark however many rows it
// carries (a statement may name at most 256 tables). Each is prepared once
// and carries any batch up to its largest.
//
// How a block reads its parameters: packed (data/PackedFields.h). Each kind
// of value comes in one text parameter of plain bytes (octets): a value that
// fits a fixed width (a code, an amount, a date) in a field of that width at
// row k's place, a null as a field that starts with '*'; a text that may hold
// any character (a barcode, a digest, a supplier's mark) after the texts of
// the rows before it, each after its length in bytes ("****" for a null),
// and taken back as text of the link's character set, as a text parameter's
// bytes are. :N says how many rows are given, and the block walks rows 0 to
// N - 1 in a loop. One parameter per value per row made statements of
// thousands of parameters, which the server took a tenth of a second to
// prepare and which cost more to send and take apart than the block's own
// work. The statements inside
// are the row-by-row statements of data/Sql.h word for word: their ":NAME"
// parameters become the block's variables of the same name, read as
// ": NAME". A blank after the colon is what tells them apart: only a colon
// followed at once by a name is a parameter of ours, the server takes the
// other for the block's variable. Those variables have the types of the
// columns they stand for ("type of column"), so every value meets the
// column's type as the row-by-row statement's own parameter meets it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace data::batch {

// The product lookup as steps of a block, each a statement on one table
// that reads it by a key or an index whose column is its only condition:
// no join whose order the server could choose from its statistics, so no
// plan that reads CODBARRAS, PRODUTOS or PRODUTOS_PRECOS whole however old
// the pharmacy's statistics are (the join's order is the server's to
// choose, and with stale statistics it chose to read every price row for
// each barcode). It finds what sql::productByBarcode finds, its first row:
// the barcode's products in product order, the first whose product is in a
// class flagged for price supply and has a price row at some branch; its
// units per pack from the active branch's row when there is one (read by
// the table's primary key), else from the row of the lowest branch code.
// Reads the block's variables BAR_CODIGO and FIL_CODIGO; sets the
// variables of productLookupOutputs and runs `onFound` for a product found,
// then leaves. The block declares productLookupVariables.
std::string productLookupSteps(std::string_view onFound);

// What the lookup's steps set: the columns of sql::productByBarcodeColumns,
// then the rest of what the product holds where the run writes, from the
// same two rows they read it from: the active branch's price row (every
// column the price write sets, BRANCH_<column>) and the supplier mark
// (HELD_PRO_ABASTECIDOPOR, HELD_PRO_VIGENCIA). The undo journal keeps that
// as what the product held before the batch's write: no read of its own.
struct LookupOutput {
    std::string name;
    std::string typeOf;  // TABLE.COLUMN
};
const std::vector<LookupOutput>& productLookupOutputs();
inline constexpr std::string_view productLookupVariables =
    "declare CANDIDATE type of column CODBARRAS.PRO_CODIGO;\r\n";

// Every barcode of a batch looked up in one exchange: the barcodes come as
// the packed texts of :BARCODES, :N the rows given. For each
// row in order the block runs the product lookup's steps with that barcode
// and returns what it found tagged with ROW_INDEX k, UNFOUND_REASON null;
// for a barcode it found no product for, a row with only ROW_INDEX and the
// reason unfoundBarcodes gives (1 or 2) when there is one, none when no
// product has the barcode: the reasons cost no exchange of their own. Steps
// run in order within the block, in the caller's transaction, so nothing a
// row looks up can change under it. With one barcode it is also the lookup
// of a single barcode. `charsetName`: the link's character set.
inline constexpr std::string_view productsByBarcodesName = "productsByBarcodes";
std::string productsByBarcodesText(std::string_view charsetName);

// Why barcodes the product lookup did not find were not found, every
// barcode of a batch in one exchange (:BARCODES, :N as in
// productsByBarcodes). For row k it returns ROW_INDEX k and REASON: 1 when a
// product of the barcode has a price row (at any branch), so that only its
// class kept it from the lookup (not flagged for price supply, or no class);
// 2 when its products have no price row at any branch. A barcode no product
// has returns nothing. Its steps, too, each read one table by a key or an
// index whose column is the only condition.
inline constexpr std::string_view unfoundBarcodesName = "unfoundBarcodes";
std::string unfoundBarcodesText(std::string_view charsetName);

// What a batch of products holds now at a branch, in one exchange: the
// products' codes come packed in the text :CODES, product k's right-aligned
// in the k-th field of kStateCodeWidth characters; :N says how many are
// given, :FIL_CODIGO the branch. For each product in order the block
// reads it by its key: its supplier mark and its price row at the branch
// (ROW_FIL_CODIGO null when it has none), one row per product found, with
// the columns named as the table names them. A lookup by key per product,
// where a list of keys (`in (…)`) would check each row found against the
// whole list; and each table on its own, PRODUTOS by its primary key and
// then PRODUTOS_PRECOS by its own (branch and product), so that no plan can
// read either whole, whatever the statistics say (a join leaves the order
// and the index to the optimizer).
// With `names` Product, also its description and class (PRO_DESCRICAO,
// CLA_CODIGO, of the same row of PRODUTOS); with Barcode, one of its barcodes
// too (BAR_CODIGO): read by CODBARRAS.PRO_CODIGO, which reads CODBARRAS whole
// for every product where that column has no index, so only for what nothing
// else can tell (a journal of version 1, which keeps no barcode).
enum class StateNames { None, Product, Barcode };
inline constexpr int kStateCodeWidth = 11;
inline constexpr std::string_view productStatesName = "productStates";
std::string productStatesText(int capacity, StateNames names);

// Putting back what a batch of products held before a run, in one exchange
// (the restoring statements of data/JournalSql.h word for word, in order,
// for each product): the price row at :FIL_CODIGO left alone (row action
// 0), put back from the price row's columns (1) or deleted (2); the
// supplier mark put back (mark action 1) or left (0). The values come
// packed: those of a fixed width as restoreProductsFields lists them, the
// two texts (the digest, the mark's source) in restoreProductsTexts; a batch whose texts would pass kPackedTextBytes is
// sent in more exchanges. Every value is turned back into the type the
// product's state is read as (integer, decimal of two places, date,
// timestamp, text of the link's character set `charsetName`) and meets its
// column only where the block's variable, typed as the column, takes it, as
// a row-by-row statement's parameter meets it. Made for `capacity` products.
inline constexpr std::string_view restoreProductsName = "restoreProducts";
inline constexpr int kRestoreProductsMax = 512;
enum class Restored { Integer, Money, Date, Timestamp };
struct RestoreField {
    std::string name;       // the variable, as the restoring statements name it
    std::string packed;     // the block's parameter with every product's value
    Restored restored;
    int width;              // characters a product
};
// The fixed-width values of a restored product, in this order: PRO_CODIGO
// (CODES, 11), ROW_ACTION (ROW_ACTIONS, 1), MARK_ACTION (MARK_ACTIONS, 1),
// PRO_FRACAO (UNITS, 11), ULTIMA_ALTERACAO (CHANGES, 24: yyyy-mm-dd
// hh:mm:ss.ffff), PRO_VIGENCIA (VALIDS, 10), then each money column of
// sql::priceRowMoneyColumns in PACKED_<column>, 21 characters
// ("-92233720368547758.08").
const std::vector<RestoreField>& restoreProductsFields();
struct RestoreText {
    std::string_view name;      // MD5, PRO_ABASTECIDOPOR
    std::string_view packed;    // DIGESTS, SOURCES
};
inline constexpr std::array<RestoreText, 2> restoreProductsTexts{{{"MD5", "DIGESTS"}, {"PRO_ABASTECIDOPOR", "SOURCES"}}};
std::string restoreProductsText(int capacity, std::string_view charsetName);

// The per-product values of a batch write: the variable of the block that
// the price write and the supplier mark read (named and typed as the column
// it is stored in), and how the block's parameter for that value carries it.
// A batch's values of one kind travel together in one text parameter (its
// name is `packed`), each product's in a field of `width` characters at
// place I * width, right-aligned: an integer, money as the exact decimal of
// its scale ("-12.3456"), the margin as the integer M and the exponent E of
// its double (M * 2^E, both exact), a date as yyyy-mm-dd. The block turns
// each back into the type the program sends it as (an integer, a decimal of
// four places, a double, a date), and that meets the column's type only
// where the variable takes it, as the row-by-row statement's parameter
// meets it. Eight parameters whatever the capacity: the block's text stays
// short, and the server prepares it in a few milliseconds (one value a
// parameter took a tenth of a second for 256 products).
enum class Carried { Integer, Money, Margin, Date };
struct WriteColumn {
    std::string_view name;      // the variable, as the row-by-row statements name it
    std::string_view typeOf;    // TABLE.COLUMN
    std::string_view packed;    // the block's parameter with every product's value
    Carried carried;
    int width;                  // characters a product
};
inline constexpr std::array<WriteColumn, 8> writeProductsColumns{{
    {"PRO_CODIGO", "PRODUTOS_PRECOS.PRO_CODIGO", "CODES", Carried::Integer, 11},
    {"PRO_CUSTO", "PRODUTOS_PRECOS.PRO_CUSTO", "COSTS", Carried::Money, 21},
    {"PRO_CUSTOFRACAO", "PRODUTOS_PRECOS.PRO_CUSTOFRACAO", "UCOSTS", Carried::Money, 21},
    {"PRO_VENDA", "PRODUTOS_PRECOS.PRO_VENDA", "SALES", Carried::Money, 21},
    {"PRO_VENDAFRACAO", "PRODUTOS_PRECOS.PRO_VENDAFRACAO", "USALES", Carried::Money, 21},
    {"PRO_FRACAO", "PRODUTOS_PRECOS.PRO_FRACAO", "UNITS", Carried::Integer, 11},
    {"PRO_MARGEM", "PRODUTOS_PRECOS.PRO_MARGEM", "MARGINS", Carried::Margin, 25},
    {"PRO_VIGENCIA", "PRODUTOS.PRO_VIGENCIA", "VALIDS", Carried::Date, 10},
}};
// The margin's field: M in its first kMarginDigits characters, E after them.
inline constexpr int kMarginDigits = 20;
inline constexpr std::size_t kMarginColumn = 6;
static_assert(writeProductsColumns[kMarginColumn].carried == Carried::Margin);
// The margin as M * 2^E, M an integer of at most 53 bits with no factor of
// two (0 and 0 for a zero): exactly the double. Fails on one that is not a
// finite number.
struct MarginParts {
    std::int64_t digits = 0;
    int exponent = 0;
};
MarginParts marginParts(double margin);

// The price write and the supplier mark of every product of a batch, in
// the batch's order, in one statement: all of them or, when one fails,
// none. The products' values come packed as writeProductsColumns say; the
// branch, the time of the write and the digest are the same for all; :N is
// the products given. Made for at most `capacity` products (the packed
// parameters' lengths).
inline constexpr std::string_view writeProductsName = "writeProducts";
std::string writeProductsText(int capacity);

}  // namespace data::batch
