// The show-time steps, in order.
#include "update/ShowTimeLoader.h"

#include "db/ActiveBranch.h"
#include "db/Databases.h"
#include "db/IniFile.h"
#include "db/PriceList.h"
#include "update/Context.h"
#include "update/PriceType.h"

namespace update {

void loadAtShow(db::Databases& databases, Context& context, ShowView& view)
{
    // 1. The pharmacy system's settings file; a missing file or key is no
    //    error here: the attach that follows fails with the client's message.
    const db::IniFile ini = db::IniFile::load(databases.settings().pharmacySettingsFile);
    context.BancoDatabase = ini.value("Banco", "Database");
    context.BancoHost = ini.value("Banco", "Host");

    // 2. The pharmacy connection; the port is always 3050.
    databases.connectPharmacy(db::pharmacyLocation({context.BancoHost, context.BancoDatabase}));

    // 3. The class list; opening it starts the pharmacy transaction.
    view.openClassList();

    // 4. The latest edition and its validity date.
    db::PriceList priceList(databases.FDTransaction3);
    if (const auto edition = priceList.latestEdition()) {
        const std::string date =
            edition->dataVigNull ? std::string()
                                 : view.shortDate(edition->dataVig.year, edition->dataVig.month, edition->dataVig.day);
        view.setCaption("Preços -> Edição Nº: " + edition->edicaoText + " Data: " + date);
        context.Edicao = edition->edicao;
    }

    // 5. The active branch.
    db::ActiveBranchQuery branchQuery(databases.IBTransaction1);
    const db::Branch branch = branchQuery.read();
    context.FilialCnpj = branch.FIL_CNPJ;
    context.TipoPreco = branch.FIL_TIPOPRECO;
    context.FilialUf = branch.FIL_UF;
    context.FilialCodigo = branch.FIL_CODIGO;

    // 6. The button names the branch's ICMS rate; an unknown code keeps the design caption.
    if (const auto caption = buttonCaptionFor(context.TipoPreco))
        view.setButtonCaption(*caption);
}

}  // namespace update
