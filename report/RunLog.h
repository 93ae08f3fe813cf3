// The log of the update runs: one file to which every run adds a line when
// it starts and one when it ends (or one when it is refused), so that a
// technician can see afterwards what happened on a given day. A line holds
// the time, what happened, the edition, the branch and the counts: nothing
// of the connection settings, never a password.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace update {
struct Context;
}  // namespace update

namespace report {


class RunLog {
public:
    explicit RunLog(QString path) : path_(std::move(path)) {}
    // The log of the runs whose reports are in `folder`: its atualizacoes.log.
    static RunLog in(const QString& folder) { return RunLog(folder + QStringLiteral("/atualizacoes.log")); }
    const QString& path() const { return path_; }

    // "2024-01-15 10:32:15 | início | edição 42 | filial 1, ...": the time
    // as the computer's clock shows it, then the fields; line breaks inside
    // a field (a server's message of several lines) become " / ".
    static QString line(const QDateTime& at, const QStringList& fields);

    // "edição 42"
    static QString editionText(const update::Context& context);
    // "filial 1, CNPJ 12.345.678/0001-95, UF RJ, tipo de preço 17"
    static QString branchText(const update::Context& context);
    // "ligação ao servidor de preços criptografada", "… sem criptografia",
    // or that the server did not say.
    static QString linkText(const update::Context& context);

    // Adds one line at the end of the file, creating it (and its folder)
    // when missing, and puts it on the disk. Empty on success, else why not;
    // a line that could not be written whole leaves the file as it was.
    QString append(const QString& line) const;

private:
    QString path_;
};

}  // namespace report
