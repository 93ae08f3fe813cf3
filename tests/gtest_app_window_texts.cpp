// The update button's caption for every price type, as the program makes
// it of the rate label, and the line at the window's foot. The window's
// title is checked from the database on (gtest_show_time).
#include "session/WindowTexts.h"

#include <gtest/gtest.h>

#include "pricing/PriceType.h"
#include "window/StatusLine.h"

#include <iterator>

namespace {

TEST(WindowTexts, EveryPriceTypeHasItsCaption)
{
    struct Case {
        int code;
        const char* caption;
    };
    const Case cases[] = {
        {12, "ATUALIZAR PREÇOS  - 12% ICMS"},   {17, "ATUALIZAR PREÇOS  - 17% ICMS"},
        {175, "ATUALIZAR PREÇOS  - 17.5% ICMS"}, {18, "ATUALIZAR PREÇOS  - 18% ICMS"},
        {19, "ATUALIZAR PREÇOS  - 19% ICMS"},   {195, "ATUALIZAR PREÇOS  - 19.5% ICMS"},
        {20, "ATUALIZAR PREÇOS  - 20% ICMS"},   {205, "ATUALIZAR PREÇOS  - 20.5% ICMS"},
        {21, "ATUALIZAR PREÇOS  - 21% ICMS"},   {22, "ATUALIZAR PREÇOS  - 22% ICMS"},
    };
    for (const Case& c : cases) {
        const pricing::PriceType* type = pricing::findPriceType(c.code);
        ASSERT_NE(type, nullptr) << "code " << c.code;
        EXPECT_EQ(updateButtonCaption(type->rateLabel).toStdString(), c.caption) << "code " << c.code;
    }
    // Every price type of the table has its case here.
    EXPECT_EQ(std::size(cases), pricing::priceTypes.size());
}

// The line at the window's foot: the branch, the last update, an undo after
// it; a reconnect after it is not taken for the last update.
TEST(WindowTexts, StatusLineTellsTheLastUpdateAndAnUndoAfterIt)
{
    update::Context branch;
    branch.branchCode = 1;
    branch.branchCnpj = "12.345.678/0001-95";
    const QString b = QStringLiteral(" | edição 42 | filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17");
    const struct {
        const char* name;
        update::Context context;
        QStringList log;
        QString said;
    } cases[] = {
        {"nothing loaded, nothing run", update::Context{}, {},
         QStringLiteral("Filial ativa não carregada. Nenhuma atualização registrada.")},
        {"a failed update, a reconnect after it", branch,
         {"2024-01-15 02:00:00 | falhou na linha 3 (código de barras 789): sem conexão" + b,
          "2024-01-15 09:00:00 | conexão com o banco de dados da farmácia refeita" + b},
         QStringLiteral("Filial 1, CNPJ 12.345.678/0001-95. Última atualização: 2024-01-15 02:00:00, falhou na "
                        "linha 3 (código de barras 789) (edição 42).")},
        {"an update taken back", branch,
         {"2024-01-15 02:00:00 | concluída" + b + " | 5 produtos atualizados.",
          "2024-01-15 09:10:00 | desfazer: concluído | atualização de 15/01/2024 02:00:00" + b +
              " | 5 produtos restaurados."},
         QStringLiteral("Filial 1, CNPJ 12.345.678/0001-95. Última atualização: 2024-01-15 02:00:00, concluída "
                        "(edição 42). Desfazer em 2024-01-15 09:10:00: concluído.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statusLineText(c.context, report::RunStatus::lastRun(c.log.join('\n'))), c.said);
    }
}

}  // namespace
