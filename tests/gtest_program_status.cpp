// Every run without the window leaves its line in the log, also one that
// never got to its walk, and precos --status reads the last update back from
// it: how it ended, and an exit code the technician can test (0 ended well,
// 1 otherwise). On test installations on the private server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/ProgramUnderTest.h"
#include "support/ListedTwice.h"
#include "support/TestInstallation.h"

namespace {

using testsupport::ProgramUnderTest;
using testsupport::TestInstallation;
using testsupport::listedTwice::kPharmacy;
using testsupport::listedTwice::kPriceList;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string logOf(const TestInstallation& installation)
{
    return testsupport::fileBytes(installation.dataHome() + "/precos/relatorios/atualizacoes.log");
}

void run(TestInstallation& installation, const char* argument, int code)
{
    ProgramUnderTest program(installation, {argument});
    EXPECT_EQ(program.waitForEnd(), "exit code " + std::to_string(code)) << program.err();
}

void refuseProductThree(TestInstallation& installation)
{
    installation.pharmacy.runScript("create exception E_REFUSED 'product 3 refused by the test';\n"
                                    "set term ^ ;\n"
                                    "create trigger T_REFUSE for PRODUTOS_PRECOS before update or insert as begin\n"
                                    "  if (new.pro_codigo = 3) then exception E_REFUSED;\n"
                                    "end^\n"
                                    "set term ; ^\n");
}

}  // namespace

// A run that fails or is refused before its walk writes its line with the
// message that names the database and the key; a dry run's says so.
TEST(ProgramStatus, FailureBeforeTheWalkLeavesItsLogLine)
{
    struct Case {
        const char* name;
        std::function<void(TestInstallation&)> spoil;
        const char* argument;
        std::vector<std::string> inLog;  // "{ini}" stands for precos.ini's path
    };
    const Case cases[] = {
        {"price server out of reach", [](TestInstallation& i) { i.setKey("PriceServer", "Port", "3999"); }, "--update",
         {"| falhou antes da leitura da lista: Não foi possível conectar ao banco da lista de preços no servidor de "
          "preços (servidor ",
          ", porta 3999, arquivo ",
          "). / O servidor 127.0.0.1 não atendeu na porta 3999: ele pode estar desligado, com o Firebird parado, ou a "
          "rede pode estar fora do ar. Se o servidor e a rede estão no ar, confira o endereço e a porta: chaves "
          "[PriceServer] Host e Port de {ini}. / Mensagem do Firebird: "}},
        {"wrong password, dry run",
         [](TestInstallation& i) { i.setKey("PriceServer", "DownloadLogPassword", "wrong-password-1234"); }, "--dry-run",
         {"| simulação falhou antes da leitura da lista: Não foi possível conectar ao banco do registro de downloads",
          "Confira o usuário e a senha: chaves [PriceServer] DownloadLogUser e DownloadLogPassword de {ini}."}},
        {"pharmacy settings file missing",
         [](TestInstallation& i) { i.setKey("Pharmacy", "SettingsFile", "/nonexistent/database.ini"); }, "--update",
         {"| falhou antes da leitura da lista: Arquivo de configuração do banco da farmácia não encontrado: "
          "/nonexistent/database.ini"}},
        {"precos.ini missing", [](TestInstallation& i) { std::remove(i.configPath().c_str()); }, "--update",
         {"| falhou antes da leitura da lista: Arquivo de configuração não encontrado: {ini}."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation(kPharmacy, kPriceList);
        c.spoil(installation);
        run(installation, c.argument, 3);
        const std::string log = logOf(installation);
        for (std::string part : c.inLog) {
            if (const std::size_t at = part.find("{ini}"); at != std::string::npos)
                part.replace(at, 5, installation.configPath());
            EXPECT_TRUE(contains(log, part)) << part << "\n--- log:\n" << log;
        }
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

TEST(ProgramStatus, SaysHowTheLastUpdateEnded)
{
    struct Case {
        const char* name;
        std::function<void(TestInstallation&)> before;
        int code;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"nothing run yet", {}, 1, {"Nenhuma atualização registrada nesta pasta de dados.\n"}},
        {"a good run, and a dry run after it",
         [](TestInstallation& i) {
             run(i, "--update", 0);
             run(i, "--dry-run", 0);
         },
         0,
         {"Última atualização: ", ", edição 42\n  concluída\n  filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17\n",
          "  5 produtos atualizados", "  Relatório: ", "/precos/relatorios/atualizacao-"}},
        {"a failed run",
         [](TestInstallation& i) {
             refuseProductThree(i);
             run(i, "--update", 1);
         },
         1,
         {"\n  falhou na linha 3 (código de barras 7891000000035): ", "product 3 refused by the test",
          "  2 produtos atualizados"}},
        {"refused the next time: downloaded already",
         [](TestInstallation& i) {
             run(i, "--update", 0);
             run(i, "--update", 2);
         },
         0,
         {"\n  concluída\n", ": recusada: A atualização ja foi efetuada no dia ",
          " | download registrado: edição 42, no dia "}},
        {"taken back after it",
         [](TestInstallation& i) {
             run(i, "--update", 0);
             run(i, "--undo", 0);
         },
         0,
         {"\n  concluída\n", ": desfazer: concluído | 5 produtos restaurados. | Relatório: ",
          "\n    O download desta edição continua registrado no servidor de preços: a próxima atualização será "
          "recusada"}},
        {"refused: no digest",
         [](TestInstallation& i) {
             i.setKey("Pharmacy", "Digest", "");
             run(i, "--update", 3);
         },
         1,
         {"\n  recusada: Configuração incompleta em "}},
        {"failed before the walk",
         [](TestInstallation& i) {
             i.setKey("PriceServer", "Port", "3999");
             run(i, "--update", 3);
         },
         1,
         {"\n  falhou antes da leitura da lista: Não foi possível conectar ao banco da lista de preços"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestInstallation installation(kPharmacy, kPriceList);
        if (c.before)
            c.before(installation);
        ProgramUnderTest status(installation, {"--status"});
        EXPECT_EQ(status.waitForEnd(), "exit code " + std::to_string(c.code)) << status.out() << status.err();
        const std::string out = status.out();
        for (const std::string& part : c.said)
            EXPECT_TRUE(contains(out, part)) << part << "\n--- stdout:\n" << out;
        EXPECT_TRUE(contains(out, "Registro: " + installation.dataHome() + "/precos/relatorios/atualizacoes.log\n"))
            << out;
    }
}

// The log is read where the settings put the reports, not in the default
// folder.
TEST(ProgramStatus, ReadsTheFolderTheSettingsName)
{
    TestInstallation installation(kPharmacy, kPriceList);
    const std::string folder = installation.dataHome() + "/elsewhere";
    installation.setKey("Reports", "Folder", folder);
    run(installation, "--update", 0);
    ProgramUnderTest status(installation, {"--status"});
    EXPECT_EQ(status.waitForEnd(), "exit code 0") << status.out() << status.err();
    EXPECT_TRUE(contains(status.out(), "\n  concluída\n")) << status.out();
    EXPECT_TRUE(contains(status.out(), "Registro: " + folder + "/atualizacoes.log\n")) << status.out();
}
