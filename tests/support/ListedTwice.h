// A pharmacy and a price list that list products twice, for the tests that
// compare a dry run, a run without the window and the window's run: what a
// run's write does to the later row of its product (the units per pack the
// lookup reads) is there in each of its forms, beside the plain cases.
#pragma once

#include <string>

#include "support/SmallPharmacy.h"

namespace testsupport::listedTwice {

// Branch 1 is active (RJ, price type 17); branch 2 is another.
// Products, each in a class that receives prices:
//   1  sale 5.00 at branch 1, listed in edition 41 by packs of 5 and in 42
//      by packs of 2: the run's first write makes its units per pack 5, so
//      the later row fails the fraction test
//   2  priced only at branch 2 (units 1), listed by 3 and then by 3 again:
//      the first write gives it a row at branch 1 with units 3, which the
//      lookup reads from then on (the active branch's row first); the later
//      row passes and is written too
//   3  priced at branch 2 first (units 1), then at branch 1; listed by 4,
//      then by 4 again: the lookup reads branch 1's units, 4 after the first
//      write; the later row is written
//   4  priced at branch 1 first, then at branch 2; listed by 4, then by 2:
//      the lookup reads branch 1's units, the later row fails
//   5  sale 9.00, listed at 8.00: lowered
//   6  listed without a sale price: passed over
// and one listed barcode the pharmacy does not carry. Promotions on 1 and 5.
inline const std::string kPharmacy = smallPharmacy::kHead + R"(
insert into produtos (pro_codigo, cla_codigo) values (5, 'GEN');
insert into produtos (pro_codigo, cla_codigo) values (6, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000059', 5);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000066', 6);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 1, 4.00, 4.00, 5.00, 5.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (2, 2, 2.00, 3.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (2, 3, 3.00, 4.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (1, 3, 3.00, 4.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (1, 4, 3.00, 4.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (2, 4, 3.00, 4.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao) values (1, 5, 6.00, 6.00, 9.00, 9.00, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao) values (1, 6, 1.00, 2.00, 1);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (1, 2.00, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (5, 4.00, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (5, 3, 20.00, 99);
)";

// Walk order: edition 41 (1, 2, 3, 4), then 42 (1, 2, 3, 4, 5, 6, unknown).
inline const char* kPriceList = R"(
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (41, '2024-04-01', 'DIPIRONA 500MG 5 COMP', '7891000000011', 5, 10.00, 12.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (41, '2024-04-01', 'AMOXICILINA 500MG', '7891000000028', 3, 2.00, 3.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (41, '2024-04-01', 'CAPTOPRIL 25MG', '7891000000035', 4, 8.00, 10.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (41, '2024-04-01', 'LOSARTANA 50MG', '7891000000042', 4, 8.00, 10.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'DIPIRONA 500MG 2 COMP', '7891000000011', 2, 4.00, 6.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'AMOXICILINA 500MG', '7891000000028', 3, 2.50, 3.50);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'CAPTOPRIL 25MG', '7891000000035', 4, 5.00, 7.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'LOSARTANA 50MG', '7891000000042', 2, 5.00, 7.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'ÁCIDO FÓLICO 5MG', '7891000000059', 1, 6.50, 8.00);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'SORO FISIOLÓGICO', '7891000000066', 1, 1.00, null);
insert into precos_palvor (edicao, data_vig, descricao, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', 'PRODUTO DESCONHECIDO', '7899999999999', 1, 1.00, 2.00);
)";

}  // namespace testsupport::listedTwice
