// precos --check on test installations on the private server: with good
// settings it says where each database is, how it is reached, the active
// branch, the newest edition and what the download gate would answer, and
// leaves the three databases and the installation's folders as they were;
// with each kind of bad setting it ends with 3 and names the file and the key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/ProgramUnderTest.h"
#include "support/ListedTwice.h"
#include "support/PrivateServer.h"
#include "support/TableSnapshot.h"
#include "support/TestInstallation.h"

namespace {

using testsupport::ProgramUnderTest;
using testsupport::TestInstallation;
using testsupport::listedTwice::kPharmacy;
using testsupport::listedTwice::kPriceList;

// The match is exact on bytes, so accents, spaces and line breaks in an expected part count. A
// part that spans "\n  " therefore also checks that the two lines follow each other with that
// indent.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every file under the installation's folder (settings, the pharmacy
// system's settings file, the user's data folder) with its bytes.
std::map<std::string, std::string> filesOf(const TestInstallation& installation)
{
    namespace fs = std::filesystem;
    // Keyed by path, so two walks compare equal whatever order the file system lists the entries
    // in.
    std::map<std::string, std::string> files;
    // The folder that holds precos.ini is taken as the root of the walk; a file written outside it
    // would not be noticed.
    const fs::path root = fs::path(installation.configPath()).parent_path();
    // Folders get an entry as well, so creating an empty one already changes the map. Contents are
    // recorded but not permissions or times: a chmod, or a rewrite with the same bytes, leaves the
    // map as it was.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        files[entry.path().string()] = entry.is_regular_file() ? testsupport::fileBytes(entry.path().string()) : "(folder)";
    return files;
}

// What a check must leave alone, taken once before and once after a run and compared as a whole:
// the snapshots of the three databases and the bytes of the installation's files.
struct State {
    std::vector<std::string> pharmacy, priceList, downloads;
    std::map<std::string, std::string> files;
    // Compares member by member, so one differing row text or file is enough to make two states
    // unequal. The tests wrap it in EXPECT_TRUE, which reports that something changed but not
    // what.
    bool operator==(const State&) const = default;
};

// Reads the databases and the folder as they are at the moment of the call, so where a test calls
// it decides which changes count as the program's.
State stateOf(const TestInstallation& installation)
{
    // The values fill State by position. The first three members have the same type, so swapping
    // two of them would still compile; keep this order in step with the declaration.
    return {testsupport::tableSnapshot(installation.pharmacy), testsupport::tableSnapshot(installation.priceList),
            testsupport::tableSnapshot(installation.downloads), filesOf(installation)};
}

}  // namespace

// Runs three programs on one installation: a check, an update, then a second check. The order
// matters, because the first check must find no registered download and the second must find the
// one the update left.
TEST(ProgramCheck, GoodSettingsAreDescribedAndNothingIsWritten)
{
    TestInstallation installation(kPharmacy, kPriceList);
    // Taken before the first program starts; any later and a write by the check could already be
    // part of the baseline.
    const State before = stateOf(installation);
    const std::string host = testsupport::privateServer().host;
    const std::string port = std::to_string(testsupport::privateServer().port);

    ProgramUnderTest check(installation, {"--check"});
    // An ASSERT, since a check that ended otherwise would make each text comparison below fail as
    // well and bury the cause; both output streams are printed instead.
    ASSERT_EQ(check.waitForEnd(), "exit code 0") << check.err() << check.out();
    const std::string out = check.out();
    // The elements of this braced list must share one type for the loop to deduce it, which is why
    // bare literals are wrapped in std::string while the concatenations need no wrapping. Each
    // part is looked for on its own, so their order in the output is not tested, and a part that
    // stops in the middle of a line leaves the rest of that line unchecked.
    for (const std::string& part : {
             "Configurações: " + installation.configPath() + "\n",
             "Banco da lista de preços, no servidor de preços:\n  servidor " + host + ", porta " + port + ", arquivo " +
                 installation.priceList.path() + " (chaves [PriceServer] Host, Port e PriceListDatabase)\n"
                 "  usuário SYSDBA (chave [PriceServer] PriceListUser; a senha não é mostrada)\n"
                 "  criptografia pedida: Enabled (padrão; chave [PriceServer] WireCrypt ausente)\n  conectado; ligação ",
             "Banco do registro de downloads, no servidor de preços:\n  servidor " + host + ", porta " + port +
                 ", arquivo " + installation.downloads.path() + " (chaves [PriceServer] Host, Port e DownloadLogDatabase)\n"
                 "  usuário SYSDBA (chave [PriceServer] DownloadLogUser; a senha não é mostrada)\n",
             std::string("Banco de dados da farmácia, de "),
             "  servidor " + installation.pharmacy.pharmacyHost() + ", porta 3050, arquivo " +
                 installation.pharmacy.path() +
                 " (chaves [Banco] Host e Database; porta padrão; chave [Pharmacy] Port ausente)\n"
                 "  usuário SYSDBA (chave [Pharmacy] User; a senha não é mostrada)\n  conectado; ",
             std::string("Lista de preços: edição 42, de 01/05/2024\n"),
             std::string("Filial ativa: código 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17 (ICMS 17%)\n"),
             std::string("Verificação de download: Uma atualização agora seria feita: nenhum download desta filial está "
                         "registrado.\n"),
             std::string("Digest: válido (chave [Pharmacy] Digest)\n"),
             std::string("  tabela DOWNLOADS com as colunas que o registro usa\n"),
             "Pasta dos relatórios, do registro e do que desfaz as atualizações: " + installation.dataHome() +
                 "/precos/relatorios (padrão; chave [Reports] Folder ausente)\n  será criada, pode ser gravada; ",
             std::string("Tudo certo: as configurações e as três conexões funcionam.\n"),
         })
        EXPECT_TRUE(contains(out, part)) << part << "\n--- stdout:\n" << out;
    // Standard error must stay empty on success, so notes about defaults and absent keys belong on
    // standard output.
    EXPECT_EQ(check.err(), "");
    // The output names the user and the key of each connection, so it comes close to the password;
    // this makes sure the value itself is not printed.
    EXPECT_FALSE(contains(out, testsupport::sysdbaPassword()));
    // The output above announces the reports folder as still to be created ("será criada"). Had
    // the check created it while testing whether it can be written, the folder would show up here
    // as a new entry.
    EXPECT_TRUE(before == stateOf(installation)) << "the check changed a database or a file";

    // After an update the gate would refuse, and the check says which
    // download it found; a refusal is no problem of the settings.
    ProgramUnderTest update(installation, {"--update"});
    // The refusal tested below depends on this update having gone through, so the test stops here
    // if it did not.
    ASSERT_EQ(update.waitForEnd(), "exit code 0") << update.err();
    // A new baseline is needed because the update itself writes; comparing the second check with
    // the first state would blame the check for the update's changes.
    const State updated = stateOf(installation);
    ProgramUnderTest again(installation, {"--check"});
    // Still exit code 0 although the gate would refuse: the code reports on the settings and
    // connections, not on whether an update is due.
    ASSERT_EQ(again.waitForEnd(), "exit code 0") << again.err();
    // The expected text stops before the date, which depends on the day the test runs.
    EXPECT_TRUE(contains(again.out(), "Verificação de download: Uma atualização agora seria recusada: A atualização ja "
                                      "foi efetuada no dia "))
        << again.out();
    EXPECT_TRUE(contains(again.out(), "  download registrado: edição 42, no dia ")) << again.out();
    EXPECT_TRUE(updated == stateOf(installation)) << "the check changed a database or a file";
}

// The check shows the server's plans for the run's lookup and writes; a
// lookup that would read a large table whole (an index made inactive, or
// statistics gone stale) is warned of with the statements that mend it.
TEST(ProgramCheck, PlansOfTheLookupAndTheWritesAndALargeTableReadWhole)
{
    TestInstallation installation(kPharmacy, kPriceList);
    {
        // The inner block ends this first program object before the index is altered below, and
        // frees the name for the second check.
        ProgramUnderTest check(installation, {"--check"});
        ASSERT_EQ(check.waitForEnd(), "exit code 0") << check.err() << check.out();
        EXPECT_TRUE(contains(check.out(), "  busca do produto pelo código de barras: PLAN ")) << check.out();
        EXPECT_TRUE(contains(check.out(), "CB INDEX (IX_CODBARRAS_BAR_CODIGO)")) << check.out();
        EXPECT_TRUE(contains(check.out(), "  gravação do preço: PLAN (PRODUTOS_PRECOS INDEX (PK_PRODUTOS_PRECOS))"))
            << check.out();
        // The counterpart of the warning tested below: with the indexes as the schema leaves them,
        // the check must not warn.
        EXPECT_FALSE(contains(check.out(), "Aviso:")) << check.out();
    }
    // Without this index the server has to read CODBARRAS in full to find a bar code, which its
    // plan reports as NATURAL. The change is made between the two checks, so the same installation
    // shows both outcomes.
    installation.pharmacy.runScript("alter index IX_CODBARRAS_BAR_CODIGO inactive;");
    ProgramUnderTest check(installation, {"--check"});
    // The slow lookup is a warning and not an error, so the exit code stays 0.
    ASSERT_EQ(check.waitForEnd(), "exit code 0") << check.err() << check.out();
    EXPECT_TRUE(contains(check.out(), "  Aviso: a busca do produto pelo código de barras lê a tabela CODBARRAS inteira "
                                      "(NATURAL) a cada produto"))
        << check.out();
    // Two different indexes are named: the one made inactive gets ALTER INDEX ... ACTIVE, while
    // IX_CODBARRAS_PRO_CODIGO, which was not touched, gets fresh statistics.
    EXPECT_TRUE(contains(check.out(), "fora do horário de uso: ALTER INDEX IX_CODBARRAS_BAR_CODIGO ACTIVE; SET "
                                      "STATISTICS INDEX IX_CODBARRAS_PRO_CODIGO;"))
        << check.out();
}

// With [Pharmacy] Port set, the check names that port and connects on it.
TEST(ProgramCheck, PharmacyOnThePortOfTheSetting)
{
    TestInstallation installation(kPharmacy, kPriceList);
    // Has to come before the check is started, so that the program finds the setting when it runs.
    installation.usePharmacyPort();
    const testsupport::PrivateServer& server = testsupport::privateServer();
    ProgramUnderTest check(installation, {"--check"});
    ASSERT_EQ(check.waitForEnd(), "exit code 0") << check.err() << check.out();
    // Differs from the first test in two places: the port is the private server's own instead of
    // 3050, and the text in brackets credits the [Pharmacy] Port key instead of a default.
    const std::string part = "  servidor " + server.host + ", porta " + std::to_string(server.port) + ", arquivo " +
                             installation.pharmacy.path() +
                             " (chaves [Banco] Host e Database; porta da chave [Pharmacy] Port)\n"
                             "  usuário SYSDBA (chave [Pharmacy] User; a senha não é mostrada)\n  conectado; ";
    EXPECT_TRUE(contains(check.out(), part)) << part << "\n--- stdout:\n" << check.out();
}

// Table-driven: each case breaks one thing in an otherwise good installation, runs the check and
// looks for the advice on standard error. A new kind of bad setting needs just another row.
TEST(ProgramCheck, EachBadSettingEndsWithThreeNamingTheFileAndTheKey)
{
    struct Case {
        const char* name;
        // May be left empty, as in the last case, where the fault lies in the price list's data
        // and not in a setting; the loop tests for that before calling it.
        std::function<void(TestInstallation&)> spoil;
        // Parts of standard error; "{ini}" stands for precos.ini's path.
        std::vector<std::string> said;
        // These defaults are the data of a good installation, so a case leaves them out unless its
        // fault is in the data itself. They must stay last for that to work.
        const char* priceList = kPriceList;
        std::string pharmacy = kPharmacy;
    };
    // Declared before the table because one case's lambda captures it by reference and runs later,
    // inside the loop.
    const std::string missing = "/nonexistent/precos-check.fdb";
    const Case cases[] = {
        {"price server's port", [](TestInstallation& i) { i.setKey("PriceServer", "Port", "3999"); },
         {"banco da lista de preços no servidor de preços (servidor ", ", porta 3999, arquivo ",
          " não atendeu na porta 3999: ele pode estar desligado, com o Firebird parado, ou a rede pode estar fora do "
          "ar. Se o servidor e a rede estão no ar, confira o endereço e a porta: chaves [PriceServer] Host e Port de "
          "{ini}.\nMensagem do Firebird: "}},
        {"price list's password",
         [](TestInstallation& i) { i.setKey("PriceServer", "PriceListPassword", "wrong-password-1234"); },
         {"Confira o usuário e a senha: chaves [PriceServer] PriceListUser e PriceListPassword de {ini}."}},
        {"download log's file",
         [&](TestInstallation& i) { i.setKey("PriceServer", "DownloadLogDatabase", missing); },
         {"banco do registro de downloads no servidor de preços (servidor ", "arquivo " + missing + ").\n",
          " não encontrou o arquivo " + missing + ", ou não pôde abri-lo. Confira o caminho do arquivo, como o servidor "
          "o vê: chave [PriceServer] DownloadLogDatabase de {ini}.\nMensagem do Firebird: "}},
        {"price server's host written with its port",
         [](TestInstallation& i) {
             // Host and port are the ones the private server really answers on, so the complaint
             // can only come from writing them together in one key.
             i.setKey("PriceServer", "Host",
                      testsupport::privateServer().host + ":" + std::to_string(testsupport::privateServer().port));
         },
         {", traz uma porta junto do nome: escreva só o nome ou o endereço do servidor, e a porta na chave da porta: "
          "chaves [PriceServer] Host e Port de {ini}."}},
        {"price list's path left out",
         [](TestInstallation& i) { i.setKey("PriceServer", "PriceListDatabase", ""); },
         {"arquivo d:\\precos\\palvor.fdb", "chave [PriceServer] PriceListDatabase de {ini} (ausente: vale o padrão "
          "d:\\precos\\palvor.fdb)."}},
        {"pharmacy system's settings file",
         [](TestInstallation& i) { i.setKey("Pharmacy", "SettingsFile", "/nonexistent/database.ini"); },
         {"Arquivo de configuração do banco da farmácia não encontrado: /nonexistent/database.ini", "[Banco]"}},
        {"pharmacy's password", [](TestInstallation& i) { i.setKey("Pharmacy", "Password", "wrong-password-1234"); },
         {"Confira o usuário e a senha: chaves [Pharmacy] User e Password de {ini}."}},
        {"digest", [](TestInstallation& i) { i.setKey("Pharmacy", "Digest", "0123"); },
         {"Configuração inválida em {ini}: a chave [Pharmacy] Digest deve ter exatamente 32 dígitos"}},
        {"wire encryption", [](TestInstallation& i) { i.setKey("PriceServer", "WireCrypt", "Sometimes"); },
         {"Configuração inválida em {ini}: a chave [PriceServer] WireCrypt deve ser Enabled, Required ou Disabled"}},
        {"price server's host", [](TestInstallation& i) { i.setKey("PriceServer", "Host", ""); },
         {"Configuração inválida em {ini}: falta a chave [PriceServer] Host"}},
        {"precos.ini open to others", [](TestInstallation& i) { chmod(i.configPath().c_str(), 0644); },
         {"guarda senhas e está aberto a outros usuários", "chmod 600 {ini}"}},
        {"download log without its table",
         [](TestInstallation& i) { i.downloads.runScript("drop table downloads;"); },
         {"O banco da chave [PriceServer] DownloadLogDatabase de {ini} não tem a tabela DOWNLOADS: confira se a "
          "chave aponta o banco do registro de downloads (e não o da lista de preços)."}},
        {"download log's key naming the price list",
         [](TestInstallation& i) { i.setKey("PriceServer", "DownloadLogDatabase", i.priceList.path()); },
         {"O banco da chave [PriceServer] DownloadLogDatabase de {ini} não tem a tabela DOWNLOADS"}},
        {"reports folder that is a file",
         [](TestInstallation& i) { i.setKey("Reports", "Folder", i.configPath()); },
         {"A pasta dos relatórios ", " (chave [Reports] Folder de {ini}) é um arquivo, não uma pasta."}},
        {"reports folder that cannot be made",
         [](TestInstallation& i) { i.setKey("Reports", "Folder", i.configPath() + "/relatorios"); },
         {" (chave [Reports] Folder de {ini}) não pode ser criada: {ini} é um arquivo."}},
        {"two active branches",
         [](TestInstallation& i) {
             // Adds a second branch with FIL_SITUACAO 1 beside the good data's branch 1. The
             // message must list both, so that the user can tell which one to deactivate.
             i.pharmacy.runScript("insert into filiais (fil_codigo, fil_situacao, fil_cnpj, fil_tipopreco, fil_uf, "
                                  "fil_nome) values (3, 1, '98.765.432/0003-82', 17, 'RJ', 'LOJA DO CENTRO');");
         },
         {" filiais ativas (FIL_SITUACAO 1 na tabela FILIAIS), e o programa só atualiza uma: código 1, nome ",
          "; código 3, nome LOJA DO CENTRO, CNPJ 98.765.432/0003-82. Deixe ativa só a filial deste computador"}},
        {"price list without an edition", {},
         {"A lista de preços do servidor não tem nenhuma edição publicada (tabela PRECOS_PALVOR do banco da chave "
          "[PriceServer] PriceListDatabase de {ini})"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's damage, such as a dropped table, cannot reach
        // the next.
        TestInstallation installation(c.pharmacy, c.priceList);
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.spoil)
            c.spoil(installation);
        // Taken after the spoiling, which itself edits files or tables; taken earlier, the test
        // would count those edits as the check's.
        const State before = stateOf(installation);
        ProgramUnderTest check(installation, {"--check"});
        // An EXPECT, so that with a wrong exit code the messages below are still compared and show
        // what the program said.
        EXPECT_EQ(check.waitForEnd(), "exit code 3") << check.err() << check.out();
        const std::string err = check.err();
        // A copy on purpose: the placeholder is replaced in place and the table is const.
        for (std::string part : c.said) {
            // Replaces each "{ini}" in turn, 5 being its length. The part "{ini}) não pode ser
            // criada: {ini} é um arquivo." takes two passes, and the third find returns npos and
            // ends the loop. The search restarts at the beginning each time, so the path put in
            // must not itself contain "{ini}".
            for (std::size_t at; (at = part.find("{ini}")) != std::string::npos;)
                part.replace(at, 5, installation.configPath());
            EXPECT_TRUE(contains(err, part)) << part << "\n--- stderr:\n" << err;
        }
        EXPECT_TRUE(contains(err, "precos: ")) << err;
        // Both streams are searched together, since a failed connection is where a password could
        // slip into an error text.
        EXPECT_FALSE(contains(err + check.out(), testsupport::sysdbaPassword()));
        // A check that fails halfway must be as free of writes as one that succeeds, including in
        // the cases where some databases could still be reached.
        EXPECT_TRUE(before == stateOf(installation)) << "the check changed a database or a file";
    }
}
