// The plain cause said first under the failure box's heading, for each kind
// of failure the run can meet: the server's codes as the client reports
// them, the message after the cause.
#include "update/FailureCause.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "firebird/Error.h"

namespace {

using update::FailurePoint;

// The client's codes (ibase.h); the tests do not see the client's headers.
constexpr long kNetWriteErr = 335544727L;
constexpr long kLockConflict = 335544345L;
constexpr long kUpdateConflict = 335544451L;
constexpr long kDeadlock = 335544336L;
constexpr long kException = 335544517L;
constexpr long kReadOnlyDatabase = 335544765L;

TEST(FailureCause, ThePlainCauseComesFirstAndTheServersMessageAfterIt)
{
    struct Case {
        const char* name;
        firebird::Error error;
        FailurePoint where;
        std::optional<int> product;
        std::string details;
    };
    const Case cases[] = {
        {"link lost at a row", firebird::Error("Error writing data to the connection.", {kNetWriteErr}),
         FailurePoint::AtRow, 7,
         "A ligação com o banco de dados da farmácia foi perdida.\nError writing data to the connection."},
        {"link lost in the closing statements", firebird::Error("Error writing data to the connection.", {kNetWriteErr}),
         FailurePoint::AfterWalk, std::nullopt,
         "A ligação com o banco de dados da farmácia foi perdida.\nError writing data to the connection."},
        {"link lost reading the list", firebird::Error("Error reading data from the connection.", {kNetWriteErr}),
         FailurePoint::ReadingList, std::nullopt,
         "A ligação com o banco da lista de preços no servidor de preços foi perdida.\nError reading data from the "
         "connection."},
        {"lock held on the product", firebird::Error("deadlock\nupdate conflicts with concurrent update", {kDeadlock, kUpdateConflict}),
         FailurePoint::AtRow, 123,
         "Outro usuário está alterando o preço do produto 123 neste momento; tente novamente quando ele terminar.\n"
         "deadlock\nupdate conflicts with concurrent update"},
        {"lock held in the closing statements", firebird::Error("lock conflict on no wait transaction", {kLockConflict}),
         FailurePoint::AfterWalk, std::nullopt,
         "Outro usuário está alterando preços desta filial neste momento; tente novamente quando ele terminar.\n"
         "lock conflict on no wait transaction"},
        {"a trigger's exception", firebird::Error("exception 1\nE_REFUSED\nproduct 7 refused", {kException}),
         FailurePoint::AtRow, 7,
         "O banco da farmácia recusou a gravação: exception 1\nE_REFUSED\nproduct 7 refused"},
        {"a read-only database", firebird::Error("attempted update on read-only database", {kReadOnlyDatabase}),
         FailurePoint::AtRow, 7, "O banco da farmácia recusou a gravação: attempted update on read-only database"},
        // A call given up names its database already.
        {"no answer", firebird::Error("Sem resposta do banco de dados da farmácia em 60 segundos.", {}, true),
         FailurePoint::AtRow, 7, "Sem resposta do banco de dados da farmácia em 60 segundos."},
        // The price list refusing a read is no write refused.
        {"the list refuses a read", firebird::Error("Cannot transliterate character", {335544565L}),
         FailurePoint::ReadingList, std::nullopt, "Cannot transliterate character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(update::withPlainCause(c.error, c.where, c.product).toStdString(), c.details);
    }
    // Not the database's: the message as it is.
    EXPECT_EQ(update::withPlainCause(std::runtime_error("out of memory"), FailurePoint::AtRow, 1).toStdString(),
              "out of memory");
}

}  // namespace
