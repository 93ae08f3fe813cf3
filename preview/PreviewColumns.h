// The preview's columns, its own list in the order the table shows them,
// each with the caption the table shows and the report's column it mirrors.
// Today every column mirrors one of the report's, in the report's order; a
// column of the preview alone goes here (with no report column) and leaves
// the CSV and its header (report::PriceReport::header()) as they are.
#pragma once

#include <optional>

#include "report/PriceReport.h"

namespace preview {

struct Column {
    enum : int {
        ProductCode,
        Barcode,
        Description,
        Class,
        PackSaleBefore,
        PackSaleAfter,
        UnitSaleBefore,
        UnitSaleAfter,
        PackCostBefore,
        PackCostAfter,
        SaleChangePercent,
        Outcome,
        ColumnCount
    };

    // The caption: long names in lines of a word or two, so that the
    // columns stay narrow and the description gets the room.
    const char* caption;
    // The report's column whose header names it in full (the tooltip and
    // what a screen reader says); nothing for a column of the preview's own.
    std::optional<report::PriceReport::Column> report;
};

inline constexpr Column kColumns[Column::ColumnCount] = {
    {"Código", report::PriceReport::ProductCode},
    {"Código de\nbarras", report::PriceReport::Barcode},
    {"Descrição", report::PriceReport::Description},
    {"Classe", report::PriceReport::Class},
    {"Venda\nanterior", report::PriceReport::PackSaleBefore},
    {"Venda\nnova", report::PriceReport::PackSaleAfter},
    {"Venda\nunitária\nanterior", report::PriceReport::UnitSaleBefore},
    {"Venda\nunitária\nnova", report::PriceReport::UnitSaleAfter},
    {"Custo\nanterior", report::PriceReport::PackCostBefore},
    {"Custo\nnovo", report::PriceReport::PackCostAfter},
    {"Variação\nda venda\n(%)", report::PriceReport::SaleChangePercent},
    {"Situação", report::PriceReport::Outcome},
};

}  // namespace preview
