// Qt's own texts in the program's boxes speak Portuguese: the application
// loads Qt's Brazilian translations (Debian's qt6-translations-l10n, which
// scripts/setup installs and the package depends on), so that a box's
// details button and standard buttons are not left in English.
#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "window/Application.h"

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void boxButtonsOfQtAreInPortuguese();
};

void QtTranslationsTest::boxButtonsOfQtAreInPortuguese()
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Precos"), QStringLiteral("Produtos Atualizados com sucesso!"),
                    QMessageBox::Ok | QMessageBox::Close);
    box.setDetailedText(QStringLiteral("3 produtos atualizados."));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QStringList texts;
    for (const QAbstractButton* button : box.findChildren<QAbstractButton*>())
        texts << button->text().remove(QLatin1Char('&'));
    QVERIFY2(texts.contains(QStringLiteral("Mostrar detalhes...")), qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY2(texts.contains(QStringLiteral("Fechar")), qPrintable(texts.join(QStringLiteral(" | "))));
    QVERIFY2(!texts.contains(QStringLiteral("Show Details...")), qPrintable(texts.join(QStringLiteral(" | "))));
}

int main(int argc, char** argv)
{
    // The program's own application object, which loads the translations.
    Application app(argc, argv);
    QtTranslationsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_qt_translations.moc"
