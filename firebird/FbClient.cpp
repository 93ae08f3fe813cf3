// Process-wide client objects and error conversion.
#include "firebird/FbClient.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace firebird::fb {
namespace {

#ifdef _WIN32
// fbclient.dll is delay-loaded (CMakeLists.txt): loaded here first, so that
// a PC without it gets a sentence saying what to install instead of the
// crash of a failed delay-load. Windows looks in the program's own folder
// first, where the installer puts it, then where a Firebird installation
// put it.
void loadClient()
{
    if (LoadLibraryW(L"fbclient.dll"))
        return;
    throw Error("O cliente do Firebird (fbclient.dll) não foi encontrado nem na pasta do programa nem no sistema. "
                "Instale o precos de novo com o instalador, que o traz, ou instale o cliente do Firebird 3 "
                "de 64 bits.");
}
#endif

Firebird::IMaster* loadedMaster()
{
#ifdef _WIN32
    loadClient();
#endif
    return Firebird::fb_get_master_interface();
}

}  // namespace

Firebird::IMaster* master()
{
    // A failed load throws, and the next call tries again.
    static Firebird::IMaster* m = loadedMaster();
    return m;
}

Firebird::IProvider* provider()
{
    // Kept for the life of the process: the client library tears itself down
    // at exit, and releasing the dispatcher earlier would break late detaches.
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Xpb newXpb(Status& status, unsigned kind)
{
    Xpb builder(util()->getXpbBuilder(&status, kind, nullptr, 0));
    status.check();
    return builder;
}

Error toError(const Firebird::IStatus* status)
{
    std::vector<long> codes;
    const intptr_t* v = status->getErrors();
    // The vector is a run of (kind, value[, value]) items ending in isc_arg_end.
    while (v && *v != isc_arg_end) {
        const intptr_t kind = *v++;
        switch (kind) {
        case isc_arg_gds:
            codes.push_back(static_cast<long>(*v++));
            break;
        case isc_arg_cstring:
            v += 2;
            break;
        default:
            ++v;
            break;
        }
    }
    char buf[4096];
    unsigned len = util()->formatStatus(buf, sizeof buf - 1, const_cast<Firebird::IStatus*>(status));
    len = std::min<unsigned>(len, sizeof buf - 1);
    std::string message(buf, len);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty())
        message = "Firebird client error";
    return Error(message, std::move(codes));
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status() { status_->dispose(); }

bool Status::failed() const
{
    return (const_cast<Firebird::CheckStatusWrapper&>(wrapper_).getState() &
            Firebird::IStatus::STATE_ERRORS) != 0;
}

void Status::check()
{
    if (failed()) {
        Error e = toError(&wrapper_);
        wrapper_.init();
        throw e;
    }
}

}  // namespace firebird::fb

namespace firebird {

bool Error::connectionLost() const
{
    if (noAnswer_)
        return true;
    static const long lost[] = {isc_network_error,   isc_net_read_err,   isc_net_write_err,
                                isc_lost_db_connection, isc_att_shutdown, isc_shutdown,
                                isc_net_connect_err, isc_conn_lost};
    for (long code : codes_)
        for (long l : lost)
            if (code == l)
                return true;
    return false;
}

bool Error::loginRefused() const
{
    return std::find(codes_.begin(), codes_.end(), static_cast<long>(isc_login)) != codes_.end();
}

bool Error::lockConflict() const
{
    return std::any_of(codes_.begin(), codes_.end(), [](long code) {
        return code == isc_lock_conflict || code == isc_deadlock || code == isc_update_conflict;
    });
}

Error::AttachProblem Error::attachProblem() const
{
    const auto has = [&](long code) { return std::find(codes_.begin(), codes_.end(), code) != codes_.end(); };
    if (has(isc_net_lookup_err))
        return AttachProblem::HostUnknown;
    if (has(isc_network_error) || has(isc_net_connect_err))
        return AttachProblem::ServerUnreachable;
    if (has(isc_io_error) || has(isc_io_open_err))
        return AttachProblem::FileNotOpened;
    if (has(isc_unavailable))
        return AttachProblem::Unavailable;
    return AttachProblem::Other;
}

bool Error::wireCryptRefused() const
{
    return std::any_of(codes_.begin(), codes_.end(), [](long code) {
        return code == isc_wirecrypt_incompatible || code == isc_miss_wirecrypt || code == isc_wirecrypt_key ||
               code == isc_wirecrypt_plugin;
    });
}

}  // namespace firebird
