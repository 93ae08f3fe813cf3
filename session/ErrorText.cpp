// ErrorText: message texts for the error boxes.
#include "session/ErrorText.h"

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace ErrorText {

namespace {

const QString kUnknownError = QStringLiteral("Erro desconhecido");

QString readableTypeName(const std::type_info& type)
{
#if defined(__GNUG__)
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the pointer's deleter must be std::free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && name)
        return QString::fromUtf8(name.get());
    // When demangling fails, the mangled name is still better than none.
    return QString::fromUtf8(type.name());
#else
    // MSVC names are readable already, but carry the "class " prefix.
    QString name = QString::fromUtf8(type.name());
    name.remove(QRegularExpression(QStringLiteral("^(class|struct) ")));
    return name;
#endif
}

// Rethrows the chain and hands the innermost std::exception to visit; a
// chain ending in something else gives visitUnknown.
template <typename Visit, typename Unknown>
QString withInnermost(std::exception_ptr error, Visit visit, Unknown visitUnknown)
{
    // Rethrowing a null exception_ptr is undefined, so no error at all counts as unknown.
    if (!error)
        return visitUnknown();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // rethrow_if_nested returns normally when e carries no nested exception; then e is the
        // innermost. Otherwise it throws the nested one, and the recursion goes one level down.
        try {
            std::rethrow_if_nested(e);
        } catch (...) {
            return withInnermost(std::current_exception(), visit, visitUnknown);
        }
        // The visitor runs while e is still alive inside the handler, so it must return a text of
        // its own, not a pointer into e.
        return visit(e);
    } catch (...) {
        return visitUnknown();
    }
}

} // namespace

QString moduleName(const QString& programPath)
{
    // Windows paths reach us with either separator.
    const qsizetype slash = std::max(programPath.lastIndexOf(u'/'), programPath.lastIndexOf(u'\\'));
    // Without a separator the index is -1, so mid(0) keeps the whole name; a path ending in a
    // separator gives an empty one.
    return programPath.mid(slash + 1);
}

QString applicationTitle(const QString& programPath)
{
    QString name = moduleName(programPath);
    // The cut is at the first dot, not the last: "precos.v2.exe" gives "precos", and ".exe" gives
    // an empty title.
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString withClosingPeriod(const QString& message)
{
    // The empty test must come first, since back() needs a last character. The comparison is by
    // character code, so letters and digits get a period.
    if (message.isEmpty() || message.back() <= QChar(u'.'))
        return message;
    return message + u'.';
}

QString innermostMessage(std::exception_ptr error)
{
    return withInnermost(
        error, [](const std::exception& e) { return QString::fromUtf8(e.what()); },
        [] { return kUnknownError; });
}

QString innermostKind(std::exception_ptr error)
{
    // typeid on the reference yields the thrown object's dynamic type, not std::exception.
    return withInnermost(
        error, [](const std::exception& e) { return readableTypeName(typeid(e)); },
        [] { return QStringLiteral("unknown"); });
}

QString lastResortText(const QString& kind, const QString& module, const QString& message)
{
    // One arg() call fills all three places at once, so a "%1" inside an error message is not
    // replaced in turn.
    return QStringLiteral("Exception %1 in module %2.\n\n%3")
        .arg(kind, module, withClosingPeriod(message));
}

} // namespace ErrorText
