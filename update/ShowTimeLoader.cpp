// The show-time steps, in order.
#include "update/ShowTimeLoader.h"

#include <QDate>

#include "data/ActiveBranch.h"
#include "data/Connections.h"
#include "data/PriceList.h"
#include "update/Context.h"
#include "pricing/PriceType.h"

namespace update {

void loadAtShow(data::Connections& connections, Context& context, const settings::PharmacyLocation& pharmacy,
                ShowTimeListener& listener)
{
    // 1. Where the pharmacy database is, as its settings file says.
    context.pharmacyDatabase = pharmacy.database;
    context.pharmacyHost = pharmacy.host;

    // 2. The pharmacy connection, on the port of [Pharmacy] Port (3050 when absent).
    connections.connectPharmacy(pharmacy);

    // 3. The class list; opening it starts the pharmacy transaction.
    listener.openClassList();

    // 4. The latest edition and its validity date.
    data::PriceList priceList(connections.priceListTransaction);
    if (const auto edition = priceList.latestEdition()) {
        const firebird::Date& d = edition->validFrom;
        listener.editionLoaded(edition->editionText, edition->validFromNull ? QDate() : QDate(d.year, d.month, d.day));
        context.edition = edition->edition;
    }
    // The price list is only read: its transaction ends with the reading.
    connections.priceListTransaction.commit();

    // 5. The active branch.
    data::ActiveBranchQuery branchQuery(connections.pharmacyTransaction);
    const data::Branch branch = branchQuery.read();
    context.branchCnpj = branch.cnpj;
    context.priceType = branch.priceType;
    context.branchState = branch.state;
    context.branchCode = branch.code;
    context.branchFound = branch.found;

    // 6. The offer names the branch's ICMS rate; an unknown code keeps the design caption.
    if (const pricing::PriceType* type = pricing::findPriceType(context.priceType))
        listener.rateLoaded(type->rateLabel);
}

}  // namespace update
