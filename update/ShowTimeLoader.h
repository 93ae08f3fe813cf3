// What the window prepares when it is first shown: the pharmacy connection
// at the place the pharmacy system's settings file and [Pharmacy] Port name
// (read and checked by the caller), the class list, the current edition, the
// active branch in the context values and the rate it buys at. A step that fails stops the
// loading; what was loaded before stays, and the caller reports the error.
#pragma once

#include <string>
#include <string_view>

#include "settings/PharmacyLocation.h"

class QDate;

namespace data {
class Connections;
}

namespace update {

struct Context;

// What the loading hands to its caller as it goes.
class ShowTimeListener {
public:
    virtual ~ShowTimeListener() = default;
    // The class list is opened on the pharmacy connection just made.
    virtual void openClassList() = 0;
    // The latest edition as the list gives it ("123", empty when null) and
    // its validity date (null when the list has none). Not called for an
    // empty list.
    virtual void editionLoaded(const std::string& edition, const QDate& validFrom) = 0;
    // The branch's ICMS rate as the update button names it: "17.5". Not
    // called for an unknown price type.
    virtual void rateLoaded(std::string_view rateLabel) = 0;
};

// `pharmacy` is where the pharmacy database is: Host and Database of the
// pharmacy system's settings file, both given, and its port.
void loadAtShow(data::Connections& connections, Context& context, const settings::PharmacyLocation& pharmacy,
                ShowTimeListener& listener);

}  // namespace update
