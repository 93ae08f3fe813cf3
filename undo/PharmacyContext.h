// What taking a run back needs of the pharmacy, loaded as the window loads
// it when shown but without the price server: the pharmacy system's
// settings file, the connection to the pharmacy database and its active
// branch.
#pragma once

namespace data {
class Connections;
}
namespace update {
struct Context;
}

namespace undo {

// Fills the context's pharmacy location and active branch and connects the
// pharmacy database. Throws with a message naming the file and the key, or
// the database, when it cannot.
void loadPharmacy(data::Connections& connections, update::Context& context);

}  // namespace undo
