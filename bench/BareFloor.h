// The floor of the update run: a bare client of its own, straight on the
// Firebird OO API, that does only the round trips the run cannot avoid and
// fetches only the columns the run reads.
//
//   the walk      one cursor over the price list, in the run's order, with
//                 CODBAR, QTD_FRAC, DATA_VIG and the rate columns the active
//                 branch can use;
//   per row       the product lookup executed once with the row's barcode,
//                 its first row fetched (PRO_CODIGO, PRO_FRACAO, CLA_CODIGO),
//                 the cursor closed;
//   per product   found, the prepared price write and the prepared supplier
//                 mark, each followed by commit-retaining.
//
// The written values are fixed (12.34 for every amount, margin 30): what
// costs is the round trips, not the arithmetic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
}  // namespace Firebird

namespace bench {

struct BareFloorSettings {
    std::string priceListLocation;  // host/port:path, through the link under test
    std::string pharmacyLocation;
    std::string user;
    std::string password;
    std::string charset = "WIN1252";
    std::string digest;             // stored in MD5
    std::int32_t filialCodigo = 0;
    // The rate columns the walk fetches: those the run's walk fetches for
    // the same branch.
    std::vector<std::string> rateColumns;
};

struct FloorPass {
    double seconds = 0;
    int rows = 0;
    int written = 0;
    double rateSum = 0;  // of the fetched rate columns: proof that they were read
    double walkSeconds = 0;  // spent opening the walk and fetching its rows
};

// Facts about the walk for the report: how long one fetched row is in the
// client's message and how many rows the client asks for in one fetch.
struct WalkMessage {
    unsigned length = 0;
    unsigned columns = 0;
};

class BareFloor {
public:
    explicit BareFloor(BareFloorSettings settings);
    ~BareFloor();
    BareFloor(const BareFloor&) = delete;
    BareFloor& operator=(const BareFloor&) = delete;

    // One walk over the whole price list with its lookups and writes; ends
    // with a hard commit, so the next pass starts afresh.
    FloorPass pass();

    // The walk alone: every row fetched and read, nothing looked up or
    // written. Gives the rows; `seconds` is set as in pass().
    FloorPass walkOnly();

    // The server's own floor: the same lookups (the program's statement),
    // price writes, supplier marks and closing statements run by the
    // pharmacy's server itself in one execute block that loops over the
    // price list, then one commit; no exchange per row at all. The list is
    // first copied (untimed) into a global temporary table of the bench's
    // own, BENCH_LIST, created in the pharmacy database when missing.
    // `seconds` is the block, the closing statements and the commit.
    FloorPass serverLoop();

    const std::string& walkSql() const { return walkSql_; }
    const std::string& lookupSql() const { return lookupSql_; }

    // The row message of this walk, and of `sql` prepared on the price list.
    WalkMessage walkMessage() const { return walkMessage_; }
    WalkMessage describe(const std::string& sql);

private:
    struct Attached;
    // Copies the price list's barcodes, units and dates into BENCH_LIST once.
    void loadServerList();
    bool serverListLoaded_ = false;
    int serverListRows_ = 0;
    void startPharmacy();
    void release();

    BareFloorSettings settings_;
    std::string walkSql_;
    std::string lookupSql_;
    WalkMessage walkMessage_;
    Attached* priceList_ = nullptr;
    Attached* pharmacy_ = nullptr;
    Firebird::IStatement* walk_ = nullptr;
    Firebird::IStatement* lookup_ = nullptr;
    Firebird::IStatement* priceWrite_ = nullptr;
    Firebird::IStatement* supplierMark_ = nullptr;
    Firebird::IMessageMetadata* walkOut_ = nullptr;
    Firebird::IMessageMetadata* lookupIn_ = nullptr;
    Firebird::IMessageMetadata* lookupOut_ = nullptr;
    Firebird::IMessageMetadata* priceWriteIn_ = nullptr;
    Firebird::IMessageMetadata* supplierMarkIn_ = nullptr;
};

}  // namespace bench
