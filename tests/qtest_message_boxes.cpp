// Message boxes shown for real (offscreen), without the test hook: the stop
// question's buttons, and what becomes of boxes once nobody is there to
// answer them (the program ending on a signal). That state lasts for the
// life of the process, hence a test program of its own.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QtTest>

#include "window/Application.h"
#include "window/MessageBoxes.h"

class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void detailsButtonFitsBothItsCaptions();
    void boxesEndUnattendedOnceNobodyIsThereToAnswer();
};

// The box after an undo, in the program's style and translations, with the
// fonts the test is given (DejaVu alone): the details button holds
// "Mostrar detalhes..." and "Ocultar detalhes..." whole.
void MessageBoxesTest::detailsButtonFitsBothItsCaptions()
{
    QStringList cut;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        icon = box->icon();
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) != QMessageBox::ActionRole)
                continue;
            for (const char* caption : {"Show Details...", "Hide Details..."}) {
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = QCoreApplication::translate("QMessageBox", caption);
                const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, option.text);
                const int needed =
                    button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
                if (needed > button->width())
                    cut << option.text + QStringLiteral(": %1 in %2").arg(needed).arg(button->width());
            }
        }
        box->accept();
    });
    MessageBoxes::showInformation(QStringLiteral("Atualização desfeita."), QStringLiteral("3 produtos restaurados."));
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    QCOMPARE(icon, QMessageBox::Information);
}

void MessageBoxesTest::boxesEndUnattendedOnceNobodyIsThereToAnswer()
{
    // The question on screen: "Sim" and "Não", "Não" the default. Nobody
    // answers it; it closes as "Não".
    QStringList buttons;
    QString defaultButton;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        for (QAbstractButton* button : box->buttons())
            buttons << button->text();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        MessageBoxes::stopWaitingForAnswers();
    });
    QVERIFY(!MessageBoxes::ask(QStringLiteral("Interromper?")));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{QStringLiteral("Não"), QStringLiteral("Sim")}));
    QCOMPARE(defaultButton, QStringLiteral("Não"));
    QVERIFY(!QApplication::activeModalWidget());

    // From now on no box is shown: each takes its default answer at once.
    // A box that did open would be closed here and counted.
    int shown = 0;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++shown;
            box->close();
        }
    });
    watch.start(10);
    QVERIFY(MessageBoxes::confirm(QStringLiteral("Delete record?")));
    QVERIFY(!MessageBoxes::ask(QStringLiteral("Interromper?")));
    MessageBoxes::showWarning(QStringLiteral("Produtos Atualizados com sucesso!"));
    MessageBoxes::showApplicationError(QStringLiteral("Exception x in module y.\n\nz."));
    QCOMPARE(shown, 0);
}

int main(int argc, char** argv)
{
    Application app(argc, argv);
    app.applyStyle();
    MessageBoxesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "qtest_message_boxes.moc"
