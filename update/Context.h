// The values loaded when the window is shown and read by the update run.
// Texts start empty and numbers at 0; a loading step that does not run
// leaves its values so.
#pragma once

#include <string>

namespace update {

struct Context {
    int TipoPreco = 0;          // the branch's price-type code (175 is 17.5 %)
    int Edicao = 0;             // the price-list edition number
    std::string FilialCnpj;     // identifies this client on the price server
    int FilialCodigo = 0;
    std::string FilialUf;       // two-letter state code, compared case-sensitively
    std::string BancoHost;      // the pharmacy database location from its settings file
    std::string BancoDatabase;
};

}  // namespace update
