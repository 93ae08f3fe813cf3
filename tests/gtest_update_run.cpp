// The update run end to end: real pharmacy, price-list and download-log
// databases built from sql/, a recording view in place of the window, a
// fixed day on the clock and Brazilian regional settings.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "db/AppSettings.h"
#include "db/Databases.h"
#include "db/Statement.h"
#include "tests/support/TestServer.h"
#include "update/Context.h"
#include "update/PriceArithmetic.h"
#include "update/RunView.h"
#include "update/UpdateRun.h"

// Readable failures.
QT_BEGIN_NAMESPACE
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
namespace update {
void PrintTo(UpdateRun::State state, std::ostream* out)
{
    const char* names[] = {"Ready", "Checking", "Running", "Finished", "Failed", "Stopped"};
    *out << names[static_cast<int>(state)];
}
}  // namespace update

using testsupport::TestDatabase;
using update::RunLabel;
using update::UpdateRun;

namespace {

const char* kDigest = "0123456789ABCDEF0123456789ABCDEF";
const QString kFailure = QStringLiteral("Perda total de conexão, tente novamente!");
const QString kSuccess = QStringLiteral("Produtos Atualizados com sucesso!");

// The window as the run sees it: every call is logged, the progress bar and
// the gauge keep their values inside their ranges as the real ones do.
class RecordingView : public update::RunView {
public:
    std::vector<std::string> log;
    std::map<RunLabel, QString> labels{{RunLabel::Label1, "Total de Registro Atualizados: "},
                                       {RunLabel::Label2, "HoraInicio"},
                                       {RunLabel::Label3, "HoraFim"},
                                       {RunLabel::Label5, "..."}};
    QString caption = "ATUALIZAR PREÇOS  - 17% ICMS";
    bool buttonEnabled = true;
    bool gridEnabled = true;
    int progressMin = 0, progressMax = 100, progress = 0;
    int gaugeMax = 100, gauge = 0;
    int rowsProcessed = 0;
    std::vector<std::pair<QString, QString>> warnings;
    std::function<void(int)> onProcessEvents;   // called with the number of the row just done

    void setButtonCaption(const QString& text) override { caption = text; note("caption=" + text); }
    void setButtonEnabled(bool on) override { buttonEnabled = on; note(on ? "button on" : "button off"); }
    void setGridEnabled(bool on) override { gridEnabled = on; note(on ? "grid on" : "grid off"); }
    void reopenClassList() override { note("reopen classes"); }
    void setLabelText(RunLabel l, const QString& text) override { labels[l] = text; note(name(l) + "=" + text); }
    void repaintLabel(RunLabel l) override { note("repaint " + name(l)); }
    int progressMaximum() const override { return progressMax; }
    int progressPosition() const override { return progress; }
    void setProgressMinimum(int v) override { progressMin = v; progress = std::max(progress, v); note("min=" + QString::number(v)); }
    void setProgressMaximum(int v) override { progressMax = v; progress = std::min(progress, v); note("max=" + QString::number(v)); }
    void setProgressPosition(int v) override { progress = std::clamp(v, progressMin, progressMax); note("position=" + QString::number(progress)); }
    void repaintProgress() override { note("repaint progress"); }
    void setGaugeMaximum(int v) override { gaugeMax = v; note("gauge max=" + QString::number(v)); }
    void setGaugeProgress(int v) override { gauge = std::clamp(v, 0, gaugeMax); note("gauge=" + QString::number(gauge)); }
    void processEvents() override
    {
        note("events");
        ++rowsProcessed;
        if (onProcessEvents)
            onProcessEvents(rowsProcessed);
    }
    void showWarning(const QString& text, const QString& details) override
    {
        warnings.emplace_back(text, details);
        note("warning " + text);
    }

private:
    static QString name(RunLabel l)
    {
        switch (l) {
        case RunLabel::Label1: return "Label1";
        case RunLabel::Label2: return "Label2";
        case RunLabel::Label3: return "Label3";
        case RunLabel::Label5: return "Label5";
        }
        return {};
    }
    void note(const QString& text) { log.push_back(text.toStdString()); }
};

// Branch 1 is active (RJ, price type 17). Products:
//   1 ABC  row at branch 1 with every column set; in editions 41 and 42
//   2 GEN  row only at branch 2: gets a new row at branch 1
//   3 ZER  class not supplied; its row has no cost, so even the margins keep it
//   4 ABC  PRO_FRACAO 0, listed with QTD_FRAC 0: no unit price, skipped
//   5 ABC  PRO_FRACAO 2, listed with QTD_FRAC 1: fails the fraction test
//   6 ABC  listed without sale price and without validity date
//   7 ABC  listed with a 14-character CODBAR
//   8 ABC  row only at branch 2, not listed
//   9 ABC  row at branch 1 with a unit sale price of 0, not listed
const char* kPharmacy = R"(
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (1, 1, '12.345.678/0001-95', 17, 'RJ');
insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf) values (2, 0, '98.765.432/0001-10', 18, 'MG');
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('GEN', 'GENÉRICOS', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ABC', 'REFERÊNCIA', 1);
insert into classes (cla_codigo, cla_descricao, cla_abastecerpreco) values ('ZER', 'PERFUMARIA', 0);
insert into produtos (pro_codigo, cla_codigo, pro_abastecidopor, pro_vigencia) values (1, 'ABC', 'OUTRO', '2020-01-01');
insert into produtos (pro_codigo, cla_codigo) values (2, 'GEN');
insert into produtos (pro_codigo, cla_codigo, pro_abastecidopor) values (3, 'ZER', 'OUTRO');
insert into produtos (pro_codigo, cla_codigo) values (4, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (5, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (6, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (7, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (8, 'ABC');
insert into produtos (pro_codigo, cla_codigo) values (9, 'ABC');
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000011', 1);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000028', 2);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000035', 3);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000042', 4);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000059', 5);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000066', 6);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000073', 7);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000080', 8);
insert into codbarras (bar_codigo, pro_codigo) values ('7891000000097', 9);
insert into produtos_precos values (1, 1, 1.11, 1.12, 1.13, 1.14, 1, 5, 6, 7, '2020-01-01 08:00:00', 'OLD', 8, 9, 10, 11, 12, 13, 14);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao, pro_margem) values (2, 2, 2.00, 3.00, 1, 0);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 3, 0, 5.00, 5.00, 1, 12.34);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao, pro_margem) values (1, 4, 4.00, 4.40, 0, 10);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao, pro_margem) values (1, 5, 5.00, 5.50, 2, 10);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao) values (1, 6, 6.00, 6.60, 6.60, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_fracao) values (1, 7, 1);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_fracao, pro_margem) values (2, 8, 8.00, 10.00, 1, 0);
insert into produtos_precos (fil_codigo, pro_codigo, pro_custo, pro_venda, pro_vendafracao, pro_fracao, pro_margem) values (1, 9, 9.00, 0, 0, 1, 0);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (1, 2.00, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (8, 1.00, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (6, 1.00, 99);
insert into prod_promocoes (pro_codigo, prm_valpromocao, prm_descontopromo) values (9, 1.00, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (1, 3, 6.50, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (1, 0, 1.00, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (9, 2, 1.00, 99);
insert into produtos_prom_qtde (pro_codigo, pro_qtde, pro_valor_promocao, pro_desconto_qtde) values (7, 4, 2.50, 99);
)";

// Stored with edition 41 last; the walk takes edition 41 first, so product 1
// ends with edition 42's prices. Walk order: 1/41, 1, 2, 4, 5, 7, 6, unknown.
const char* kPriceList = R"(
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '7891000000011', 3, 6.00, 7.00);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '7891000000028', 1, 12.34, 16.99);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '7891000000042', 0, 4.00, 5.00);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '7891000000059', 1, 5.00, 6.00);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '78910000000739', 2, 1.00, 1.50);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, null, '7891000000066', 1, 5.00, null);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (42, '2024-05-01', '7899999999999', 1, 1.00, 2.00);
insert into precos_palvor (edicao, data_vig, codbar, qtd_frac, custo17, venda17) values (41, '2024-04-01', '7891000000011', 3, 1.00, 1.00);
)";

const char* kNineteen =
    "PRO_CUSTO, PRO_CUSTOFRACAO, PRO_VENDA, PRO_VENDAFRACAO, PRO_FRACAO, PRO_PORCALTERACAO, PRO_IPI, PRO_MARGEM, MD5, "
    "PRO_PRECO_FCIAPOP, PRO_CUSTO_ANTERIOR, PRO_VENDA_ANTERIOR, PRO_VALOR_OLD, PRO_VENDAATACADO, PRO_PRECOIFOOD, "
    "PRO_PRECOIFOODPROMOCAO";

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        pharmacy.runScript(kPharmacy);
        context.TipoPreco = 17;
        context.FilialUf = "RJ";
        context.FilialCodigo = 1;
        context.FilialCnpj = "12.345.678/0001-95";
    }
    void TearDown() override
    {
        run.reset();
        databases.reset();
        QLocale::setDefault(QLocale::c());
    }

    db::AppSettings appSettings() const
    {
        db::AppSettings s = testsupport::localSettings(priceList.path(), downloadLog.path());
        s.digest = kDigest;
        return s;
    }

    // The window's part: connections open, a fresh view, a run whose clock
    // shows 15/01/2024 from 10:32:15 on, one second more at every reading.
    void start(const db::AppSettings& settings)
    {
        run.reset();
        databases = std::make_unique<db::Databases>(settings);
        databases->openPriceServer();
        databases->connectPharmacy(pharmacy.location());
        view = RecordingView{};
        run = std::make_unique<UpdateRun>(*databases, context, view);
        run->setClock([this] { return QDateTime(QDate(2024, 1, 15), QTime(10, 32, 15)).addSecs(ticks++); });
    }
    void start() { start(appSettings()); }

    // Committed rows of a query on one database, columns joined by '|'.
    static std::vector<std::string> rows(const TestDatabase& database, const std::string& sql)
    {
        db::Connection connection("reader", database.settings());
        connection.open();
        db::Transaction tr(connection, db::Isolation::ReadCommitted);
        db::Statement q(tr);
        q.setSql(sql);
        std::vector<std::string> out;
        for (q.open(); !q.eof(); q.next()) {
            std::string row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row += (i ? "|" : "") + (q.field(i).isNull() ? std::string("<null>") : q.field(i).asText());
            out.push_back(row);
        }
        q.close();
        tr.commit();
        return out;
    }
    std::string one(const std::string& sql) const
    {
        const auto r = rows(pharmacy, sql);
        return r.empty() ? "<no row>" : r.front();
    }
    std::string prices(int branch, int product) const
    {
        return one(std::string("select ") + kNineteen + " from produtos_precos where fil_codigo = " +
                   std::to_string(branch) + " and pro_codigo = " + std::to_string(product));
    }
    std::vector<std::string> pharmacySnapshot() const
    {
        std::vector<std::string> all;
        for (const char* sql : {"select * from produtos_precos order by fil_codigo, pro_codigo",
                                "select * from produtos order by pro_codigo",
                                "select * from prod_promocoes order by prm_codigo",
                                "select * from produtos_prom_qtde order by ppq_codigo"})
            for (auto& r : rows(pharmacy, sql))
                all.push_back(std::move(r));
        return all;
    }
    std::vector<std::string> downloads() const
    {
        return rows(downloadLog, "select * from downloads order by cli_cnpj, dow_data");
    }

    TestDatabase pharmacy{{"sql/pharmacy-schema.sql"}};
    TestDatabase priceList{{"sql/pricelist-schema.sql"}};
    TestDatabase downloadLog{{"sql/downloads-schema.sql"}};
    update::Context context;
    std::unique_ptr<db::Databases> databases;
    RecordingView view;
    std::unique_ptr<UpdateRun> run;
    int ticks = 0;
};

bool isTime(const QString& text)
{
    return QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(text).hasMatch();
}

}  // namespace

TEST_F(UpdateRunTest, RunWritesThePriceListAndRecordsTheDownload)
{
    priceList.runScript(kPriceList);
    start();
    run->BitBtn1Click();

    EXPECT_EQ(run->state(), UpdateRun::State::Finished);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].first, kSuccess);
    EXPECT_EQ(context.Edicao, 42);

    // All nineteen columns of a rewritten row; the margin is the server's
    // recomputation (7.00 / 6.00 truncated to 1.1666), not the written 16.67.
    const std::string digest = kDigest;
    EXPECT_EQ(prices(1, 1), "6.00|2.00|7.00|2.33|3|0.00|0.00|16.66|" + digest + "|0.00|0.00|0.00|100.00|0.00|<null>|<null>");
    EXPECT_EQ(one("select ultima_alteracao from produtos_precos where fil_codigo = 1 and pro_codigo = 1").substr(0, 11),
              "2024-01-15 ");
    // A product priced only at branch 2 gets a row at branch 1; its branch-2
    // row keeps its prices and has its margin recomputed.
    EXPECT_EQ(prices(1, 2), "12.34|12.34|16.99|16.99|1|0.00|0.00|37.68|" + digest + "|0.00|0.00|0.00|100.00|0.00|<null>|<null>");
    EXPECT_EQ(one("select pro_custo, pro_venda, pro_margem from produtos_precos where fil_codigo = 2 and pro_codigo = 2"),
              "2.00|3.00|50.00");
    EXPECT_EQ(one("select pro_margem from produtos_precos where fil_codigo = 2 and pro_codigo = 8"), "25.00");
    // No sale price: written as 0 with the margin -100, which the
    // recomputation leaves alone.
    EXPECT_EQ(prices(1, 6), "5.00|5.00|0.00|0.00|1|0.00|0.00|-100.00|" + digest + "|0.00|0.00|0.00|100.00|0.00|<null>|<null>");
    EXPECT_EQ(prices(1, 7), "1.00|0.50|1.50|0.75|2|0.00|0.00|50.00|" + digest + "|0.00|0.00|0.00|100.00|0.00|<null>|<null>");

    // Skipped: not supplied, no unit price, fraction test failed.
    EXPECT_EQ(prices(1, 3), "0.00|<null>|5.00|5.00|1|<null>|<null>|12.34|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>");
    EXPECT_EQ(one("select pro_custo, pro_fracao, pro_margem, md5 from produtos_precos where fil_codigo = 1 and pro_codigo = 4"),
              "4.00|0|10.00|<null>");
    EXPECT_EQ(one("select pro_custo, pro_fracao, pro_margem, md5 from produtos_precos where fil_codigo = 1 and pro_codigo = 5"),
              "5.00|2|10.00|<null>");

    // Supplier marks with the validity date; an absent one is the zero date.
    EXPECT_EQ(rows(pharmacy, "select pro_codigo, pro_abastecidopor, pro_vigencia from produtos order by pro_codigo"),
              (std::vector<std::string>{"1|PALVOR|2024-05-01", "2|PALVOR|2024-05-01", "3|OUTRO|<null>",
                                        "4|<null>|<null>", "5|<null>|<null>", "6|PALVOR|1899-12-30",
                                        "7|PALVOR|2024-05-01", "8|<null>|<null>", "9|<null>|<null>"}));

    // Discounts against branch 1's unit sale price: 100 - 200.00/2.33 and
    // 100 - 650.00/(2.33 * 3), 100 - 250.00/(0.75 * 4); NULL without a price
    // row at the branch, with a unit sale price of 0 and with a quantity of 0.
    EXPECT_EQ(rows(pharmacy, "select pro_codigo, prm_descontopromo from prod_promocoes order by prm_codigo"),
              (std::vector<std::string>{"1|14.16", "8|<null>", "6|<null>", "9|<null>"}));
    EXPECT_EQ(rows(pharmacy, "select pro_codigo, pro_qtde, pro_desconto_qtde from produtos_prom_qtde order by ppq_codigo"),
              (std::vector<std::string>{"1|3|7.01", "1|0|<null>", "9|2|<null>", "7|4|16.67"}));

    // The window: five writes counted (product 1 twice), every row advanced
    // the progress, the end texts.
    EXPECT_EQ(view.labels[RunLabel::Label1], "Total de Registro Atualizados: 5");
    EXPECT_EQ(view.labels[RunLabel::Label5], "Fim, terminou...");
    const QString started = view.labels[RunLabel::Label2];
    const QString ended = view.labels[RunLabel::Label3];
    EXPECT_TRUE(isTime(started)) << started.toStdString();
    EXPECT_TRUE(isTime(ended)) << ended.toStdString();
    EXPECT_LT(started, ended);
    EXPECT_TRUE(view.caption.startsWith("*** Atualização Terminou ***")) << view.caption.toStdString();
    EXPECT_TRUE(isTime(view.caption.mid(28))) << view.caption.toStdString();
    EXPECT_FALSE(view.buttonEnabled);
    EXPECT_FALSE(view.gridEnabled);
    EXPECT_EQ(view.progressMax, UpdateRun::kProgressMaximum);
    EXPECT_EQ(view.progress, 8);
    EXPECT_EQ(view.gaugeMax, UpdateRun::kProgressMaximum);
    EXPECT_EQ(view.gauge, 8);
    EXPECT_EQ(view.rowsProcessed, 8);

    // The first row as the window sees it, in order.
    const std::vector<std::string> firstRow = {
        "reopen classes", "button off", "grid off", "Label2=" + started.toStdString(), "repaint Label2",
        "max=18192", "min=0", "position=0", "gauge max=18192",
        "Label5=7891000000011", "repaint Label5", "Label1=Total de Registro Atualizados: 1", "repaint Label1",
        "events", "position=1", "repaint progress", "gauge=1", "Label5=7891000000011"};
    ASSERT_GE(view.log.size(), firstRow.size());
    EXPECT_EQ(std::vector<std::string>(view.log.begin(), view.log.begin() + firstRow.size()), firstRow);
    // A 14-character CODBAR is looked up by its first 13.
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "Label5=7891000000073"), view.log.end());

    // The download: the CNPJ, the day at midnight, the times the labels
    // show, the highest edition.
    EXPECT_EQ(downloads(), (std::vector<std::string>{"12.345.678/0001-95|2024-01-15 00:00:00|" + started.toStdString() +
                                                     "|" + ended.toStdString() + "|42|PALVOR"}));

    // The tool started again: the gate stops the click and nothing changes.
    const auto before = pharmacySnapshot();
    start();
    run->BitBtn1Click();
    EXPECT_EQ(run->state(), UpdateRun::State::Ready);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].first, "A atualização ja foi efetuada no dia 15/01/2024 " + ended);
    EXPECT_EQ(view.log, (std::vector<std::string>{"reopen classes",
                                                  "warning " + view.warnings[0].first.toStdString()}));
    EXPECT_EQ(pharmacySnapshot(), before);
    EXPECT_EQ(downloads().size(), 1u);
}

TEST_F(UpdateRunTest, EmptyPriceListStillClosesAndRecordsWithAQuotedCnpj)
{
    context.FilialCnpj = "O'Brien 01";
    start();
    run->BitBtn1Click();

    EXPECT_EQ(run->state(), UpdateRun::State::Finished);
    EXPECT_EQ(context.Edicao, 0);
    EXPECT_EQ(view.labels[RunLabel::Label1], "Total de Registro Atualizados: ");
    EXPECT_EQ(view.labels[RunLabel::Label5], "Fim, terminou...");
    EXPECT_EQ(view.progress, 0);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].first, kSuccess);
    // The closing statements ran against the prices already there.
    EXPECT_EQ(one("select prm_descontopromo from prod_promocoes where pro_codigo = 1"), "-75.44");
    EXPECT_EQ(one("select pro_margem from produtos_precos where fil_codigo = 2 and pro_codigo = 2"), "50.00");
    const auto recorded = downloads();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].substr(0, 31), "O'Brien 01|2024-01-15 00:00:00|");
    EXPECT_EQ(recorded[0].substr(recorded[0].size() - 9), "|0|PALVOR");

    start();
    run->BitBtn1Click();
    EXPECT_EQ(run->state(), UpdateRun::State::Ready);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_TRUE(view.warnings[0].first.startsWith("A atualização ja foi efetuada no dia 15/01/2024 "));
}

TEST_F(UpdateRunTest, FailureInTheWalkKeepsWhatWasCommittedAndNamesTheCause)
{
    // Walk order: 1/41, 1, 2, 4, 5, 7, 6, unknown. Product 7 fails.
    const struct {
        const char* table;
        const char* pricesOf7;   // its row at branch 1 afterwards
    } cases[] = {
        {"PRODUTOS_PRECOS", "<null>|<null>|<null>|<null>|1"},
        // The price write was committed before the supplier mark failed.
        {"PRODUTOS", "1.00|0.50|1.50|0.75|2"},
    };
    priceList.runScript(kPriceList);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        TestDatabase fresh({"sql/pharmacy-schema.sql"});
        fresh.runScript(kPharmacy);
        fresh.runScript(std::string("create exception E_REFUSED 'product 7 refused by the test';\n"
                                    "set term ^ ;\n"
                                    "create trigger T_REFUSE for ") + c.table +
                        " before update or insert as begin\n"
                        "  if (new.pro_codigo = 7) then exception E_REFUSED;\n"
                        "end^\n"
                        "set term ; ^\n");
        start();
        databases->connectPharmacy(fresh.location());
        run->BitBtn1Click();

        EXPECT_EQ(run->state(), UpdateRun::State::Failed);
        ASSERT_EQ(view.warnings.size(), 1u);
        EXPECT_EQ(view.warnings[0].first, kFailure);
        EXPECT_TRUE(view.warnings[0].second.contains("product 7 refused by the test"))
            << view.warnings[0].second.toStdString();

        EXPECT_EQ(rows(fresh, "select pro_custo, pro_venda from produtos_precos where fil_codigo = 1 and pro_codigo in (1, 2) "
                              "order by pro_codigo"),
                  (std::vector<std::string>{"6.00|7.00", "12.34|16.99"}));
        EXPECT_EQ(rows(fresh, "select pro_custo, pro_custofracao, pro_venda, pro_vendafracao, pro_fracao from "
                              "produtos_precos where fil_codigo = 1 and pro_codigo = 7")
                      .at(0),
                  c.pricesOf7);
        EXPECT_EQ(rows(fresh, "select pro_abastecidopor from produtos where pro_codigo in (2, 6, 7) order by pro_codigo"),
                  (std::vector<std::string>{"PALVOR", "<null>", "<null>"}));
        // The closing statements did not run, nothing was recorded, the
        // window shows where the walk stopped.
        EXPECT_EQ(rows(fresh, "select prm_descontopromo from prod_promocoes where pro_codigo = 1").at(0), "99.00");
        EXPECT_TRUE(downloads().empty());
        EXPECT_EQ(view.labels[RunLabel::Label5], "7891000000073");
        EXPECT_EQ(view.labels[RunLabel::Label1], "Total de Registro Atualizados: 3");
        EXPECT_EQ(view.labels[RunLabel::Label3], "HoraFim");
        EXPECT_EQ(view.caption, "ATUALIZAR PREÇOS  - 17% ICMS");
        EXPECT_EQ(view.progress, 5);
        EXPECT_FALSE(view.buttonEnabled);
        EXPECT_FALSE(view.gridEnabled);
    }
}

TEST_F(UpdateRunTest, DownloadLogUnreachableAtTheRecordStillReportsSuccess)
{
    priceList.runScript(kPriceList);
    start();
    view.onProcessEvents = [&](int) { databases->FDConnection2.setLocation(downloadLog.location() + ".missing"); };
    run->BitBtn1Click();

    EXPECT_EQ(run->state(), UpdateRun::State::Finished);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].first, kSuccess);
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(prices(1, 2).substr(0, 11), "12.34|12.34");
}

TEST_F(UpdateRunTest, StopAskedForBetweenRowsEndsTheWalkThere)
{
    priceList.runScript(kPriceList);
    start();
    bool activeDuringWalk = false;
    view.onProcessEvents = [&](int row) {
        activeDuringWalk = run->active();
        if (row == 3)
            run->requestStop();
    };
    run->BitBtn1Click();

    EXPECT_TRUE(activeDuringWalk);
    EXPECT_FALSE(run->active());
    EXPECT_EQ(run->state(), UpdateRun::State::Stopped);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(view.rowsProcessed, 3);
    EXPECT_EQ(view.progress, 3);
    EXPECT_EQ(view.labels[RunLabel::Label1], "Total de Registro Atualizados: 3");
    // Products 1 and 2 are whole (prices and mark); nothing after them, no
    // closing statement, no download.
    EXPECT_EQ(rows(pharmacy, "select pro_codigo, pro_abastecidopor from produtos where pro_abastecidopor = 'PALVOR' "
                             "order by pro_codigo"),
              (std::vector<std::string>{"1|PALVOR", "2|PALVOR"}));
    EXPECT_EQ(prices(1, 2).substr(0, 11), "12.34|12.34");
    EXPECT_EQ(one("select pro_custo from produtos_precos where fil_codigo = 1 and pro_codigo = 7"), "<null>");
    EXPECT_EQ(one("select prm_descontopromo from prod_promocoes where pro_codigo = 1"), "99.00");
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(view.caption, "ATUALIZAR PREÇOS  - 17% ICMS");
}

TEST_F(UpdateRunTest, RefusedBeforeTheGateWithNothingChanged)
{
    priceList.runScript(kPriceList);
    const struct {
        const char* digest;
        int tipoPreco;
        const char* warningStart;
    } cases[] = {
        {"", 17, "Configuração incompleta"},
        {"0123456789abcdef0123456789abcdef", 17, "Configuração inválida"},
        {"0123456789ABCDEF0123456789ABCDE", 17, "Configuração inválida"},
        {kDigest, 99, "O tipo de preço 99 da filial ativa"},
    };
    const auto before = pharmacySnapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digest + std::string(" / ") + std::to_string(c.tipoPreco));
        db::AppSettings settings = appSettings();
        settings.digest = c.digest;
        context.TipoPreco = c.tipoPreco;
        start(settings);
        run->BitBtn1Click();
        EXPECT_EQ(run->state(), UpdateRun::State::Ready);
        ASSERT_EQ(view.warnings.size(), 1u);
        EXPECT_TRUE(view.warnings[0].first.startsWith(QString::fromUtf8(c.warningStart)))
            << view.warnings[0].first.toStdString();
        EXPECT_TRUE(view.buttonEnabled);
        EXPECT_TRUE(view.gridEnabled);
        EXPECT_EQ(view.rowsProcessed, 0);
    }
    EXPECT_EQ(pharmacySnapshot(), before);
    EXPECT_TRUE(downloads().empty());
}

TEST_F(UpdateRunTest, ErrorsBeforeTheWalkReachTheCallerWithTheControlsEnabled)
{
    const struct {
        const char* what;
        std::function<void(db::Databases&)> breakIt;
    } cases[] = {
        {"price list unreachable",
         [&](db::Databases& d) { d.FD_Conexao_palvor.setLocation(priceList.location() + ".missing"); }},
        {"download log lost",
         [&](db::Databases& d) {
             d.FDConnection2.close();
             d.FDConnection2.setLocation(downloadLog.location() + ".missing");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        c.breakIt(*databases);
        EXPECT_THROW(run->BitBtn1Click(), std::exception);
        EXPECT_EQ(run->state(), UpdateRun::State::Ready);
        EXPECT_FALSE(run->active());
        EXPECT_TRUE(view.buttonEnabled);
        EXPECT_TRUE(view.gridEnabled);
        EXPECT_TRUE(view.warnings.empty());
    }
}
