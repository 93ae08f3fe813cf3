// Tests of the texts of error boxes and of the window's placement on the
// desktop: pure functions, checked against tables of cases.
#include "session/ErrorText.h"
#include "window/Placement.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

// Readable failure messages for the Qt types compared below.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to stay in the
// global namespace beside QPoint. Moved into the unnamed namespace below, it would no longer be
// found that way, and failures would show raw bytes.
void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}

namespace {

namespace fakedb {
// The nesting matters: the kind is expected with both qualifiers, "(anonymous
// namespace)::fakedb::Error", so moving or renaming this type changes the expected strings below.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace fakedb

struct TextCase {
    const char* input;
    const char* expected;
};

// Turns a throwing callable into a value that a table row can hold. The exception_ptr keeps the
// exception object alive after the handler has ended; a callable that returns normally gives a
// null pointer.
std::exception_ptr thrown(auto&& raise)
{
    try {
        raise();
    } catch (...) {
        // Has to run inside the handler, where an exception is current. Catching everything lets
        // the rows throw a plain int as well.
        return std::current_exception();
    }
    return {};
}

TEST(ErrorText, ApplicationTitleIsTheFileNameCutAtTheFirstDotWithTheRestLowerCased)
{
    // "PRECOS.V2.EXE" is cut at its first dot to "PRECOS", then what follows the first character
    // is lowered: "Precos". In ".hidden" that dot comes first, so nothing is left. "AÇÃO" needs
    // lower-casing of characters rather than of UTF-8 bytes.
    const TextCase cases[] = {
        {"PRECOS.EXE", "Precos"},
        {"Precos.exe", "Precos"},
        {"C:\\Farmacia\\PRECOS.EXE", "Precos"},
        {"/usr/local/bin/PRECOS", "Precos"},
        {"PRECOS.V2.EXE", "Precos"},
        // The first character is kept as it is, never raised.
        {"./build-ui/precos", "precos"},
        {"pReCoS.EXE", "precos"},
        {"AÇÃO.EXE", "Ação"},
        {"/opt/x.y/PRECOS", "Precos"}, // a dot in a directory does not cut
        {"/dir/.hidden", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText::applicationTitle(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(ErrorText, ModuleNameDropsTheDirectoryOnly)
{
    // Both separators are expected to work on whichever system runs the test; extension and case
    // stay, unlike in applicationTitle.
    EXPECT_EQ(ErrorText::moduleName("C:\\Farmacia\\PRECOS.EXE"), "PRECOS.EXE");
    EXPECT_EQ(ErrorText::moduleName("/usr/bin/precos"), "precos");
    EXPECT_EQ(ErrorText::moduleName("precos"), "precos");
}

TEST(ErrorText, PeriodIsAddedUnlessTheTextEndsAtOrBelowDot)
{
    // The last character's code is weighed against that of "." (46). Space (32), "!" (33), ")"
    // (41), "," (44) and "-" (45) are lower and get no period; "/" (47), ":" (58) and letters are
    // higher and get one. An empty text has no last character and stays empty.
    const TextCase cases[] = {
        {"Falha na conexão", "Falha na conexão."},
        {"Erro 42", "Erro 42."},
        {"Terminou.", "Terminou."},
        {"Atenção!", "Atenção!"},
        {"Fim ", "Fim "},
        {"a,", "a,"},
        {"a-", "a-"},
        {"(a)", "(a)"},
        {"linha\n", "linha\n"},
        {"a/", "a/."},   // "/" comes right after "."
        {"a:", "a:."},
        {"Conexão", "Conexão."},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText::withClosingPeriod(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(ErrorText, InnermostErrorGivesMessageAndKind)
{
    struct Case {
        const char* name;
        std::exception_ptr error;
        const char* message;
        const char* kind;
    };
    const Case cases[] = {
        {"plain", thrown([] { throw std::runtime_error("Conexão recusada"); }),
         "Conexão recusada", "std::runtime_error"},
        {"own type", thrown([] { throw fakedb::Error("sem servidor"); }), "sem servidor",
         "(anonymous namespace)::fakedb::Error"},
        {"nested twice", thrown([] {
             try {
                 try {
                     throw fakedb::Error("unavailable database");
                 } catch (...) {
                     // throw_with_nested attaches the exception being handled, so it must be
                     // called from within the catch block. The chain here ends as logic_error,
                     // runtime_error, fakedb::Error, and the last of these is the one expected.
                     std::throw_with_nested(std::runtime_error("opening the price list"));
                 }
             } catch (...) {
                 std::throw_with_nested(std::logic_error("creating the main window"));
             }
         }),
         "unavailable database", "(anonymous namespace)::fakedb::Error"},
        {"not a std::exception", thrown([] { throw 42; }), "Erro desconhecido", "unknown"},
        {"nested non-standard", thrown([] {
             try {
                 throw 42;
             } catch (...) {
                 // The outer error has a usable text, yet the fallback pair is expected: the
                 // search goes down to the int, which has neither message nor known kind.
                 std::throw_with_nested(std::runtime_error("outer"));
             }
         }),
         "Erro desconhecido", "unknown"},
        {"no error", std::exception_ptr(), "Erro desconhecido", "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorText::innermostMessage(c.error), QString::fromUtf8(c.message)) << c.name;
        EXPECT_EQ(ErrorText::innermostKind(c.error), QString::fromUtf8(c.kind)) << c.name;
    }
}

TEST(ErrorText, LastResortTextNamesKindAndModuleAndEndsTheMessage)
{
    // The first message lacks its period and gains one; "Falhou." is not given a second.
    EXPECT_EQ(ErrorText::lastResortText("firebird::Error", "precos", "unavailable database"),
              "Exception firebird::Error in module precos.\n\nunavailable database.");
    EXPECT_EQ(ErrorText::lastResortText("firebird::Error", "precos.exe", "Falhou."),
              "Exception firebird::Error in module precos.exe.\n\nFalhou.");
}

TEST(Placement, WindowIsCentredOnTheWholeDesktopAndKeptOnIt)
{
    struct Case {
        const char* name;
        QRect desktop;
        QSize frame;
        QPoint expected;
    };
    // Half the frame is taken from the desktop's middle, then held at the desktop's left and top
    // edges. One monitor: 640 - 270 = 370 and 400 - 272 = 128. Shifted desktop: -100 + 200 - 270 =
    // -170 is raised to -100. The axes are held separately, so "only narrower" moves x from -20 to
    // 0 and leaves y at 128.
    const Case cases[] = {
        {"one monitor", {0, 0, 1280, 800}, {540, 545}, {370, 128}},
        // Each half is rounded on its own: 640 - 270, not (1280 - 541) / 2.
        {"odd window", {0, 0, 1280, 800}, {541, 545}, {370, 128}},
        {"odd desktop", {0, 0, 1281, 801}, {540, 544}, {370, 128}},
        {"two side by side", {0, 0, 3840, 1080}, {540, 545}, {1650, 268}},
        {"second monitor on the left", {-1920, 0, 3840, 1080}, {540, 545}, {-270, 268}},
        {"monitor above", {0, -1080, 1920, 2160}, {540, 545}, {690, -272}},
        {"desktop smaller than the window", {0, 0, 400, 300}, {540, 545}, {0, 0}},
        {"smaller, shifted desktop", {-100, 50, 400, 300}, {540, 545}, {-100, 50}},
        {"only narrower", {0, 0, 500, 800}, {540, 545}, {0, 128}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Placement::centredOnDesktop(c.desktop, c.frame), c.expected) << c.name;
}

} // namespace
