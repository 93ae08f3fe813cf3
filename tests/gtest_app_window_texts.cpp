// The update button's caption for every price type, as the program makes
// it of the rate label. The window's title is checked from the database on
// (gtest_show_time).
#include "app/WindowTexts.h"

#include <gtest/gtest.h>

#include "pricing/PriceType.h"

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
}

}  // namespace
