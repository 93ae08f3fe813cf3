// A pharmacy and a price list of many numbered products, for runs that must
// still be walking when a test stops, stalls or signals them: product i, in a
// class that receives prices, has the barcode i padded to 13 digits with
// zeros and a price row at branch 1 (active, RJ, price type 175, units 1),
// and is listed once in edition 123 (2024-01-15) at cost 6.00 and sale 7.00.
// It is written with the margin 16.67, which the closing statement
// recomputes as 16.66.
#pragma once

#include <string>

namespace testsupport::longList {

// Long enough that a signal sent once the first product is written arrives
// long before the last.
constexpr int kProducts = 20000;

enum class Promotions {
    None,
    // Each product's promotion at 3.50 gets the discount 50.00 from the
    // closing statements once its price is written, and none while it has
    // no unit sale price.
    OnEveryProduct,
};

// A loop over products 1 to `products` that runs `body` with :i the product.
inline std::string numbered(int products, const std::string& body)
{
    return "set term ^ ;\n"
           "execute block as\n"
           "declare i integer = 1;\n"
           "begin\n"
           "  while (i <= " + std::to_string(products) + ") do begin\n" + body +
           "    i = i + 1;\n"
           "  end\n"
           "end^\n"
           "set term ; ^\n";
}

inline std::string pharmacy(int products = kProducts, Promotions promotions = Promotions::OnEveryProduct)
{
    const std::string promotion = promotions == Promotions::OnEveryProduct
        ? "    insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (:i, 3.50, 99);\n"
        : "";
    return "insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) "
           "values (1, 1, '12.345.678/0001-95', 175, 'RJ');\n"
           "insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);\n" +
        numbered(products,
                 "    insert into produtos (pro_codigo, cla_codigo) values (:i, 'GEN');\n"
                 "    insert into codbarras (bar_codigo, pro_codigo) values (lpad(cast(:i as varchar(13)), 13, '0'), :i);\n"
                 "    insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, :i, 1);\n" +
                     promotion);
}

inline std::string priceList(int products = kProducts)
{
    return numbered(products,
                    "    insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo175, venda175)\n"
                    "      values (123, '2024-01-15', lpad(cast(:i as varchar(13)), 13, '0'), 1, 6, 7);\n");
}

}  // namespace testsupport::longList
