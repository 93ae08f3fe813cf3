// PharmacyLink: finding a lost pharmacy connection and making it again.
#include "session/PharmacyLink.h"

#include "session/Session.h"
#include "data/Connections.h"
#include "firebird/Error.h"
#include "productclasses/ClassList.h"
#include "report/RunReporter.h"

namespace PharmacyLink {

bool restoreIfLost(Session& session)
{
    firebird::Connection& pharmacy = session.connections().pharmacy;
    if (!pharmacy.connected() || pharmacy.alive())
        return false;
    // The rows the grid shows are dropped with the connection's statements;
    // a row being edited was not posted and is lost with the link.
    session.classList().close();
    try {
        pharmacy.reconnect();
    } catch (const firebird::Error& e) {
        session.reporter().logLink(false, QString::fromUtf8(e.what()));
        throw;
    }
    session.reporter().logLink(true);
    session.classList().open();
    return true;
}

}  // namespace PharmacyLink
