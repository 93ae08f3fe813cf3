// The three connections: their settings, and two reads in the price list's
// transaction (the link's encryption, the list's rows).
#include "data/Connections.h"

#include "data/PriceList.h"
#include "data/Sql.h"
#include "firebird/Statement.h"

namespace data {
namespace {

// Where a login is set, for the message of a login the server refused.
std::string loginKeys(const settings::AppSettings& app, const std::string& section, const std::string& userKey,
                      const std::string& passwordKey)
{
    return "chaves [" + section + "] " + userKey + " e " + passwordKey + " de " + app.file;
}

void withTimeouts(firebird::ConnectionSettings& s, const Connections::Timeouts& timeouts)
{
    s.connectTimeout = timeouts.connect;
    s.answerTimeout = timeouts.answer;
}

// The keys of the price server's address and of one of its files, each
// left to its default said so, with the value taken.
std::string serverKeys(const settings::AppSettings& app)
{
    return "chaves [PriceServer] Host e Port de " + app.file +
           (app.isDefault("[PriceServer] Port") ? " (Port ausente: " + std::to_string(app.port) + ")" : std::string());
}

std::string fileKey(const settings::AppSettings& app, const std::string& key, const std::string& value)
{
    const std::string full = "[PriceServer] " + key;
    return "chave " + full + " de " + app.file +
           (app.isDefault(full) ? " (ausente: vale o padrão " + value + ")" : std::string());
}

firebird::ConnectionSettings priceServer(const settings::AppSettings& app, const std::string& location,
                                   const std::string& user, const std::string& password)
{
    firebird::ConnectionSettings s;
    s.location = location;
    s.user = user;
    s.password = password;
    s.charset = app.charset;
    s.wireCrypt = app.wireCrypt;
    s.wireCryptKeys = "chave [PriceServer] WireCrypt de " + app.file + " (" +
                      (app.wireCrypt.empty() ? std::string("não definida: Enabled") : app.wireCrypt) +
                      ") e WireCrypt no firebird.conf do servidor";
    // The price server is across the internet, often over a slow link: the
    // walk's rows travel compressed (a fourth of their bytes: at 10 Mbit/s
    // the bytes of 4,000 rows took 0.31 s, as long as the whole run's work
    // on a local server). A server or a client without zlib just does not
    // compress (the Windows client loads zlib1.dll from beside the program).
    s.wireCompression = true;
    // The price server is reached over the network: a dropped link is
    // re-established by the layer (3 attempts, 2 s apart) before the caller
    // sees the failure.
    s.autoReconnect = true;
    s.reconnectAttempts = 3;
    s.reconnectPauseMs = 2000;
    s.showBusy = true;
    return s;
}

firebird::ConnectionSettings pharmacySettings(const settings::AppSettings& app)
{
    firebird::ConnectionSettings s;
    s.user = app.pharmacyUser;
    s.password = app.pharmacyPassword;
    s.charset = app.charset;
    withTimeouts(s, Connections::kPharmacyTimeouts);
    s.description = "banco de dados da farmácia";
    s.loginKeys = loginKeys(app, "Pharmacy", "User", "Password");
    return s;
}

firebird::ConnectionSettings priceListSettings(const settings::AppSettings& app)
{
    firebird::ConnectionSettings s = priceServer(app, app.priceListLocation(), app.priceListUser, app.priceListPassword);
    withTimeouts(s, Connections::kPriceListTimeouts);
    s.description = "banco da lista de preços no servidor de preços";
    s.loginKeys = loginKeys(app, "PriceServer", "PriceListUser", "PriceListPassword");
    s.place = {app.host, std::to_string(app.port), app.priceListDatabase, serverKeys(app),
               fileKey(app, "PriceListDatabase", app.priceListDatabase)};
    return s;
}

firebird::ConnectionSettings downloadLogSettings(const settings::AppSettings& app)
{
    firebird::ConnectionSettings s =
        priceServer(app, app.downloadLogLocation(), app.downloadLogUser, app.downloadLogPassword);
    withTimeouts(s, Connections::kDownloadLogTimeouts);
    s.description = "banco do registro de downloads no servidor de preços";
    s.loginKeys = loginKeys(app, "PriceServer", "DownloadLogUser", "DownloadLogPassword");
    s.place = {app.host, std::to_string(app.port), app.downloadLogDatabase, serverKeys(app),
               fileKey(app, "DownloadLogDatabase", app.downloadLogDatabase)};
    return s;
}

}  // namespace

// The pharmacy transaction never waits on a lock: a class another client is
// changing fails at once; for a dry run, which only reads, it is read-only.
// The price server's transactions wait; the price list is only read, in a
// read-only transaction that each of its readers ends when done, so that no
// client holds one open on the price server.
Connections::Connections(settings::AppSettings settings, PharmacyAccess access)
    : settings_(std::move(settings)),
      pharmacy("pharmacy", pharmacySettings(settings_)),
      pharmacyTransaction(pharmacy, access == PharmacyAccess::ReadOnly ? firebird::Isolation::ReadCommittedReadOnly
                                                                       : firebird::Isolation::ReadCommittedNoWait),
      priceList("price list", priceListSettings(settings_)),
      priceListTransaction(priceList, firebird::Isolation::ReadCommittedReadOnly),
      downloadLog("download log", downloadLogSettings(settings_)),
      downloadLogTransaction(downloadLog, firebird::Isolation::ReadCommitted)
{
}

Connections::~Connections() = default;

void Connections::openPriceServer()
{
    priceList.open();
    downloadLog.open();
}

std::string Connections::placeText(const std::string& host, const std::string& port, const std::string& path)
{
    return "servidor " + host + ", porta " + port + ", arquivo " + path;
}

void Connections::connectPharmacy(const settings::PharmacyLocation& location)
{
    pharmacy.close();
    pharmacy.setLocation(location.connectionString());
    // Across the shop's LAN or Wi-Fi the batches' values and answers travel
    // compressed (a sixth of their bytes: on a 5 ms, 20 Mbit/s Wi-Fi a run of
    // 20,000 rows went from 5.3 s to 3.2 s); on this machine itself there is
    // no network to spare.
    pharmacy.setWireCompression(!location.onThisMachine());
    pharmacy.setPlace({location.host, std::to_string(location.port), location.database,
                       "chave [Banco] Host de " + settings_.pharmacySettingsFile + " e chave [Pharmacy] Port de " +
                           settings_.file +
                           (settings_.isDefault("[Pharmacy] Port")
                                ? " (ausente: " + std::to_string(location.port) + ")"
                                : std::string()),
                       "chave [Banco] Database de " + settings_.pharmacySettingsFile});
    pharmacy.open();
}

void Connections::setAnswerTimeout(std::chrono::milliseconds timeout)
{
    for (firebird::Connection* connection : {&pharmacy, &priceList, &downloadLog})
        connection->setAnswerTimeout(timeout);
}

std::optional<bool> Connections::priceServerLinkEncrypted()
{
    return linkEncrypted(priceListTransaction);
}

std::optional<bool> Connections::linkEncrypted(firebird::Transaction& transaction)
{
    try {
        firebird::Statement query(transaction, sql::linkEncrypted.name, sql::linkEncrypted.text);
        query.open();
        const firebird::Field& value = query.field(0);
        if (value.isNull())
            return std::nullopt;
        return value.asText() == "TRUE";
    } catch (const firebird::Error& e) {
        // An older server has no such context variable; the run goes on.
        if (e.connectionLost())
            throw;
        return std::nullopt;
    }
}

std::optional<int> Connections::countPriceListRows() noexcept
{
    try {
        PriceList list(priceListTransaction);
        const int rows = list.rowCount();
        priceListTransaction.commit();
        return rows;
    } catch (...) {
        try {
            priceListTransaction.rollback();
        } catch (...) {
        }
        return std::nullopt;
    }
}

}  // namespace data
