// What the tests of the undo journal start from: the listed-twice pharmacy,
// connected, the context of a run of edition 42 at its branch 1 (the
// journal's header names the database as "servidor" and
// "/dados/farmacia.fdb"), and a folder for the journals and reports.
#pragma once

#include <QString>

#include "data/Connections.h"
#include "support/ListedTwice.h"
#include "support/TestServer.h"
#include "undo/JournalIndex.h"
#include "update/Context.h"

namespace testsupport {

struct JournalPharmacy {
    JournalPharmacy()
    {
        pharmacy.runScript(listedTwice::kPharmacy);
        connections.connectPharmacy(pharmacy.pharmacyLocation());
        context.branchCode = 1;
        context.edition = 42;
        context.pharmacyHost = "servidor";
        context.pharmacyDatabase = "/dados/farmacia.fdb";
    }

    // This database and branch as the undo looks them up.
    undo::PharmacyKey key() { return undo::PharmacyKey::of(connections.pharmacyTransaction, context); }

    TestDatabase pharmacy{{"schemas/pharmacy-schema.sql"}};
    TempDir folder;
    const QString reports = QString::fromStdString(folder.path());
    data::Connections connections{localSettings("unused", "unused")};
    update::Context context;
};

}  // namespace testsupport
