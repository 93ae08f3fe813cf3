// What the small pharmacy of the report's tests and the listed-twice
// fixture (support/ListedTwice.h) share: branch 1 is active (RJ, price type
// 17) and branch 2 another of RJ; the classes GEN (GENÉRICOS) and ABC
// (REFERÊNCIA) both receive prices; products 1 ABC, 2 GEN, 3 ABC and 4 ABC
// have the barcodes 7891000000011, 7891000000028, 7891000000035 and
// 7891000000042. Each fixture adds its products' price rows, its further
// products and its price list.
#pragma once

#include <string>

namespace testsupport::smallPharmacy {

inline const std::string kHead = R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 17, 'RJ');
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (2, 0, '98.765.432/0001-10', 17, 'RJ');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ABC', 'REFERÊNCIA', 1);
insert into produtos (pro_codigo, cla_codigo) values (1, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (2, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (3, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (4, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000011', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000028', 2);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000035', 3);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000042', 4);
)";

}  // namespace testsupport::smallPharmacy
