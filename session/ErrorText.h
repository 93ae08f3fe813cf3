// ErrorText: how an error becomes the text of a message box. Pure functions,
// shared by the default error handler and the last-resort box at start-up.
#pragma once

#include <QString>

#include <exception>

namespace ErrorText {

// The application title that error boxes carry: the program file's name
// without its directory, cut at the first ".", the first character kept as
// it is and the rest in lower case ("C:\\X\\PRECOS.EXE" gives "Precos").
QString applicationTitle(const QString& programPath);

// The program file's name without its directory ("precos", "precos.exe").
QString moduleName(const QString& programPath);

// Appends "." unless the text already ends in "." or in any character whose
// code is at or below that of "." (blank, "!", ",", "-", ")" ...). An empty
// text stays empty: a box saying only "." would tell the user nothing.
QString withClosingPeriod(const QString& message);

// The message of the innermost error: a std::nested_exception chain is
// followed to its end. Errors that are no std::exception get a fixed text.
QString innermostMessage(std::exception_ptr error);

// The type name of the innermost error, readable ("firebird::Error").
QString innermostKind(std::exception_ptr error);

// Text of the last-resort box when the main window cannot be created:
// the kind of the error, the program file and the error's message.
QString lastResortText(const QString& kind, const QString& module, const QString& message);

} // namespace ErrorText
