// Starting and ending transactions.
#include "firebird/Transaction.h"

#include <ibase.h>

#include <algorithm>

#include "firebird/Connection.h"
#include "firebird/FbClient.h"
#include "firebird/ServerCall.h"
#include "firebird/Statement.h"

namespace firebird {

Transaction::Transaction(Connection& connection, Isolation isolation)
    : connection_(&connection), isolation_(isolation)
{
    // Listed by plain pointer, which the destructor removes again.
    connection.transactions_.push_back(this);
}

Transaction::~Transaction()
{
    if (!connection_)
        return;
    endUnended();
    auto& list = connection_->transactions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Transaction::endUnended() noexcept
{
    if (!active())
        return;
    try {
        commit();
    } catch (...) {
        dropHandle();
    }
}

void Transaction::start()
{
    using namespace Firebird;
    if (active())
        return;
    if (!connection_)
        throw Error("transaction: the database is not connected");
    if (!connection_->connected())
        throw connection_->notConnectedError();
    fb::Status status;
    // ReadCommittedNoWait asks for write and nowait, ReadCommitted for write and wait,
    // ReadCommittedReadOnly for read and wait. All three read the latest committed record version.
    const fb::Xpb tpb = fb::newXpb(status, IXpbBuilder::TPB);
    tpb->insertTag(&status, isolation_ == Isolation::ReadCommittedReadOnly ? isc_tpb_read : isc_tpb_write);
    tpb->insertTag(&status, isc_tpb_read_committed);
    tpb->insertTag(&status, isc_tpb_rec_version);
    tpb->insertTag(&status, isolation_ == Isolation::ReadCommittedNoWait ? isc_tpb_nowait : isc_tpb_wait);
    status.check();
    const ServerCall call(connection_);
    handle_.reset(connection_->attachment()->startTransaction(&status, tpb->getBufferLength(&status),
                                                              tpb->getBuffer(&status)));
    call.check(status);
    // Counted only after the check, so a failed start changes nothing.
    ++generation_;
}

void Transaction::closeCursors()
{
    if (!connection_)
        return;
    // The list holds every statement of the connection; those of other transactions keep their
    // cursors.
    for (Statement* s : connection_->statements_)
        if (s->transaction_ == this)
            s->closeCursorQuietly();
}

void Transaction::commit()
{
    if (!active())
        return;
    // Cursors live inside the transaction, so they are closed while it still exists. They stay
    // closed even if the commit then fails.
    closeCursors();
    fb::Status status;
    const ServerCall call(connection_);
    handle_->commit(&status);
    call.check(status);   // on failure the transaction stays, as the server left it
    handle_.ended();
    ++generation_;
}

void Transaction::commitRetaining()
{
    if (!active())
        return;
    fb::Status status;
    const ServerCall call(connection_);
    // Neither closes cursors nor raises the generation, which is what keeps Statement::isOpen true
    // across it.
    handle_->commitRetaining(&status);
    call.check(status);
}

void Transaction::rollback()
{
    if (!active())
        return;
    closeCursors();
    fb::Status status;
    {
        const ServerCall call(connection_);
        handle_->rollback(&status);
    }
    // A failed rollback leaves the handle to us: dropping it rolls back too.
    handle_.endedBy(status);
    ++generation_;
    // Thrown only after the handle and generation are settled, so the object is consistent when
    // the caller sees the error.
    status.check();
}

void Transaction::dropHandle()
{
    if (!active())
        return;
    closeCursors();
    // Lets go without a commit, for when committing has already failed.
    handle_.reset();
    ++generation_;
}

}  // namespace firebird
