// Settings of the three connections.
#include "data/Connections.h"

namespace data {
namespace {

db::ConnectionSettings priceServer(const std::string& location, const std::string& user, const std::string& password,
                                   const std::string& charset)
{
    db::ConnectionSettings s;
    s.location = location;
    s.user = user;
    s.password = password;
    s.charset = charset;
    // The price server is reached over the network: a dropped link is
    // re-established by the layer (3 attempts, 2 s apart) before the caller
    // sees the failure.
    s.autoReconnect = true;
    s.reconnectAttempts = 3;
    s.reconnectPauseMs = 2000;
    s.showBusy = true;
    return s;
}

db::ConnectionSettings pharmacySettings(const settings::AppSettings& app)
{
    db::ConnectionSettings s;
    s.user = app.pharmacyUser;
    s.password = app.pharmacyPassword;
    s.charset = app.charset;
    return s;
}

}  // namespace

// The pharmacy transaction never waits on a lock: a class another client is
// changing fails at once; only read, it is read-only. The price server's transactions wait; the price
// list is only read, in a read-only transaction that each of its readers
// ends when done, so that no client holds one open on the price server.
Connections::Connections(settings::AppSettings settings, PharmacyAccess access)
    : settings_(std::move(settings)),
      pharmacy("pharmacy", pharmacySettings(settings_)),
      pharmacyTransaction(pharmacy, access == PharmacyAccess::ReadOnly ? db::Isolation::ReadCommittedReadOnly
                                                                       : db::Isolation::ReadCommittedNoWait),
      priceList("price list", priceServer(settings_.priceListLocation(), settings_.priceListUser,
                                          settings_.priceListPassword, settings_.charset)),
      priceListTransaction(priceList, db::Isolation::ReadCommittedReadOnly),
      downloadLog("download log", priceServer(settings_.downloadLogLocation(), settings_.downloadLogUser,
                                              settings_.downloadLogPassword, settings_.charset)),
      downloadLogTransaction(downloadLog, db::Isolation::ReadCommitted)
{
}

Connections::~Connections() = default;

void Connections::openPriceServer()
{
    priceList.open();
    downloadLog.open();
}

void Connections::connectPharmacy(const std::string& location)
{
    pharmacy.close();
    pharmacy.setLocation(location);
    pharmacy.open();
}

}  // namespace data
