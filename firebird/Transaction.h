// A transaction on one connection. It starts explicitly or when a statement
// first needs it; commit-retaining makes the work durable and keeps the
// transaction, its prepared statements and its open cursors going.
#pragma once

#include <cstdint>

#include "firebird/Ref.h"

namespace Firebird {
class ITransaction;
}

namespace firebird {

class Connection;
class Statement;

enum class Isolation {
    // Reads the latest committed version instead of waiting, and fails at
    // once on a lock conflict: the pharmacy database's transaction.
    ReadCommittedNoWait,
    // Read committed, waiting on conflicts: the price server's transactions.
    ReadCommitted,
    // Read committed and read-only: reads of a database the program never
    // writes. The server need keep no old versions for it.
    ReadCommittedReadOnly,
};

class Transaction {
public:
    Transaction(Connection& connection, Isolation isolation);
    ~Transaction();   // ends the transaction as endUnended says
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    void ensureStarted() { if (!active()) start(); }
    bool active() const { return static_cast<bool>(handle_); }
    // Started read-only: the server refuses every write in it.
    bool readOnly() const { return isolation_ == Isolation::ReadCommittedReadOnly; }
    void commit();
    void commitRetaining();
    void rollback();

    // What becomes of a transaction that nobody ended, when its connection
    // closes or it is destroyed: it is COMMITTED, so that the rows the class
    // grid posted without a commit of their own are kept when the program
    // ends. When that commit fails the handle is dropped, and the server
    // rolls the transaction back. Never throws.
    void endUnended() noexcept;

    Connection& connection() const { return *connection_; }
    Firebird::ITransaction* handle() const { return handle_.get(); }
    // Raised at every start, commit and rollback: a cursor opened in an older
    // generation is gone.
    std::uint64_t generation() const { return generation_; }

private:
    friend class Connection;
    void closeCursors();
    void detachFromConnection() { connection_ = nullptr; }
    void dropHandle();

    Connection* connection_;
    Isolation isolation_;
    fb::Ref<Firebird::ITransaction> handle_;
    std::uint64_t generation_ = 0;
};

}  // namespace firebird
