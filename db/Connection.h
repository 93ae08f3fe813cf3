// One attachment to a Firebird database. A connection knows the transactions
// and statements made on it: closing it frees the statements (they prepare
// themselves again on their next use), ends every transaction still open as
// Transaction::endUnended says (it commits) and detaches. Opening it again
// attaches with the same settings.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "db/Charset.h"
#include "db/Ref.h"

namespace Firebird {
class IAttachment;
}

namespace db {

class Statement;
class Transaction;

struct ConnectionSettings {
    std::string location;          // host/port:path
    std::string user = "sysdba";
    std::string password;
    std::string charset = "WIN1252";   // one that findCharset knows, in any case
    bool autoReconnect = false;    // re-attach by itself when the link was lost
    int reconnectAttempts = 3;
    int reconnectPauseMs = 1000;
    bool showBusy = false;         // report statements to the busy hook
};

// What a new database is made with.
struct NewDatabase {
    std::string charset = "WIN1252";   // the database's default character set: one that findCharset knows, in any case
    int pageSize = 8192;
    bool forcedWrites = true;          // every commit waits for the disk
};

// Creates the database at settings.location as settings.user and detaches
// from it again at once.
void createDatabase(const ConnectionSettings& settings, const NewDatabase& options);

class Connection {
public:
    explicit Connection(std::string name, ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& name() const { return name_; }
    const ConnectionSettings& settings() const { return settings_; }
    void setLocation(std::string location) { settings_.location = std::move(location); }

    void open();
    void close();   // commits what is open; never throws for an already closed connection
    bool connected() const { return static_cast<bool>(attachment_); }
    bool alive() const;   // asks the server; false when the link is gone

    // Drops the attachment without asking the server (the link is gone) and
    // attaches again, with the configured attempts and pauses.
    void reconnect();

    // Called around statements on connections with showBusy: true before, false after.
    static void setBusyHook(std::function<void(bool)> hook);

    Firebird::IAttachment* attachment() const { return attachment_.get(); }
    // The character set of the texts on this connection, known once it is open.
    Charset charset() const { return charset_; }

private:
    friend class Transaction;
    friend class Statement;
    friend class BusyScope;

    void attach();
    void detach();
    void releaseDependents(bool endOpen);

    std::string name_;
    ConnectionSettings settings_;
    Charset charset_ = Charset::Win1252;
    fb::Ref<Firebird::IAttachment> attachment_;
    std::vector<Transaction*> transactions_;
    std::vector<Statement*> statements_;
};

// Reports a statement to the busy hook for as long as it runs.
class BusyScope {
public:
    explicit BusyScope(const Connection& connection);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool active_;
};

}  // namespace db
