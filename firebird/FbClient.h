// The Firebird client library's process-wide objects (master, dispatcher,
// util) and the conversion of its status vectors into firebird::Error. Only the
// database layer includes this header: the client library is linked to that
// layer alone, and its headers, which sit in the system's include folder,
// come in through here.
#pragma once

#ifndef PRECOS_FIREBIRD_LAYER
#error "the Firebird client is used through the Firebird client layer (firebird/Connection.h, firebird/Statement.h), not directly"
#endif

#include <firebird/Interface.h>

#include <memory>
#include <string>

#include "firebird/Error.h"
#include "firebird/Ref.h"

namespace firebird::fb {

Firebird::IMaster* master();
Firebird::IProvider* provider();
Firebird::IUtil* util();


// The formatted message and the codes of a failed status.
Error toError(const Firebird::IStatus* status);

// A parameter-block builder (attachment or transaction parameters); it is
// disposed of, not released.
struct XpbDisposer {
    void operator()(Firebird::IXpbBuilder* builder) const { builder->dispose(); }
};
using Xpb = std::unique_ptr<Firebird::IXpbBuilder, XpbDisposer>;

class Status;
// A new, empty parameter block of `kind` (IXpbBuilder::DPB, ::TPB).
Xpb newXpb(Status& status, unsigned kind);

// A status object for one call sequence; throws firebird::Error from check().
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &wrapper_; }
    Firebird::CheckStatusWrapper* get() { return &wrapper_; }
    bool failed() const;
    void check();   // throws firebird::Error when the last call failed, then clears
    void clear() { wrapper_.init(); }

private:
    Firebird::IStatus* status_;
    Firebird::CheckStatusWrapper wrapper_;
};

}  // namespace firebird::fb
