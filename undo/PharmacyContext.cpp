// Loading the pharmacy's side alone.
#include "undo/PharmacyContext.h"

#include "data/ActiveBranch.h"
#include "data/Connections.h"
#include "settings/PharmacyLocation.h"
#include "update/Context.h"

namespace undo {

// Order matters: the location comes from the settings, the connection is opened with it, and the
// branch is read through that connection's transaction. Should connecting or the branch query
// throw, the context already names the new host and database while its branch fields keep their
// earlier values.
void loadPharmacy(data::Connections& connections, update::Context& context)
{
    const settings::PharmacyLocation pharmacy = settings::requirePharmacyLocation(connections.settings());
    context.pharmacyHost = pharmacy.host;
    context.pharmacyDatabase = pharmacy.database;
    connections.connectPharmacy(pharmacy);
    const data::Branch branch = data::ActiveBranchQuery(connections.pharmacyTransaction).read();
    context.branchCnpj = branch.cnpj;
    context.priceType = branch.priceType;
    context.branchState = branch.state;
    context.branchCode = branch.code;
}

}  // namespace undo
