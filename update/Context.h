// The values loaded when the window is shown and read by the update run.
// Texts start empty and numbers at 0; a loading step that does not run
// leaves its values so.
#pragma once

#include <optional>
#include <string>

namespace update {

struct Context {
    int priceType = 0;             // the branch's price-type code (175 is 17.5 %)
    int edition = 0;               // the price-list edition number
    std::string branchCnpj;        // identifies this client on the price server
    int branchCode = 0;
    // False once the loading found no active branch in the pharmacy database.
    bool branchFound = true;
    std::string branchState;       // two-letter state code, compared case-sensitively
    std::string pharmacyHost;      // the pharmacy database location from its settings file
    std::string pharmacyDatabase;
    // Whether the run's link to the price server is encrypted, as the server
    // says when the run connects; nothing when it does not say.
    std::optional<bool> priceServerLinkEncrypted;
};

}  // namespace update
