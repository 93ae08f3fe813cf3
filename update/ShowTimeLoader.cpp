// The show-time steps, in order.
#include "update/ShowTimeLoader.h"

#include <QDate>

#include "data/ActiveBranch.h"
#include "data/Connections.h"
#include "data/PriceList.h"
#include "settings/IniFile.h"
#include "update/Context.h"
#include "pricing/PriceType.h"
#include "update/RegionalFormat.h"

namespace update {

void loadAtShow(data::Connections& connections, Context& context, ShowTimeListener& listener)
{
    // 1. The pharmacy system's settings file. Without it, or without Host or
    //    Database, the message names the file and the key (the attach would
    //    only fail with a location such as "/3050:").
    //    The update button says the same later, when the pharmacy database
    //    it needs is not connected.
    const settings::PharmacySettings pharmacy = [&] {
        try {
            return settings::requirePharmacySettings(connections.settings().pharmacySettingsFile);
        } catch (const settings::SettingsError& e) {
            connections.pharmacy.setNotConnectedReason(e.what());
            throw;
        }
    }();
    context.pharmacyDatabase = pharmacy.database;
    context.pharmacyHost = pharmacy.host;

    // 2. The pharmacy connection; the port is always 3050.
    connections.connectPharmacy(settings::pharmacyLocation(pharmacy));

    // 3. The class list; opening it starts the pharmacy transaction.
    listener.openClassList();

    // 4. The latest edition and its validity date.
    data::PriceList priceList(connections.priceListTransaction);
    if (const auto edition = priceList.latestEdition()) {
        const firebird::Date& d = edition->validFrom;
        const std::string date =
            edition->validFromNull ? std::string()
                                   : RegionalFormat().shortDate(QDate(d.year, d.month, d.day)).toStdString();
        listener.editionLoaded("Preços -> Edição Nº: " + edition->editionText + " Data: " + date);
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
    if (const auto offer = pricing::buttonCaptionFor(context.priceType))
        listener.rateLoaded(*offer);
}

}  // namespace update
