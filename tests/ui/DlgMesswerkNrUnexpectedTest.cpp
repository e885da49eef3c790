/*
 * Tests the dialog that asks what an unexpected Messwerk number means, and the prompt that shows
 * it. A fixed question supplies the caption, the text, two option texts and a note. The dialog has
 * to open with neither radio button chosen, keep OK disabled and ignore Escape until a choice is
 * made, and each radio button maps to its own eMesswerkNrChoice. The prompt test answers the modal
 * dialog from a zero-delay timer and checks what Ask returns and which texts were shown.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "ui/DlgMesswerkNrUnexpected.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {
// Builds a new value on each call, so every comparison reads the same texts; the test reads
// caption, text and note by name.
sMesswerkNrQuestion Question()
{
    return {QStringLiteral("Zähler 1: Messwerknummer geändert"),
            QStringLiteral("Der EVC mit der IP-Adresse 127.0.0.1 hat eine unerwartete Messwerknummer.\nerwartet:\t\t 17\nausgelesen:\t\t 18"),
            QStringLiteral("Das ist ok."), QStringLiteral("Das kann nicht sein."), QStringLiteral("Hinweis")};
}
} // namespace

class DlgMesswerkNrUnexpectedTest : public QObject
{
    Q_OBJECT

private slots:
    void okWaitsForAChoice_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("choice");
        QTest::newRow("exchanged") << 0 << int(eMesswerkNrChoice::DeviceExchanged);
        QTest::newRow("check connection") << 1 << int(eMesswerkNrChoice::CheckConnection);
    }

    void okWaitsForAChoice()
    {
        QFETCH(int, button);
        QFETCH(int, choice);
        CDlgMesswerkNrUnexpected dialog(Question());
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("messwerknr-unexpected"));
        QCOMPARE(dialog.windowTitle(), Question().caption);
        const QList<QRadioButton*> radios = dialog.findChildren<QRadioButton*>();
        QCOMPARE(radios.size(), 2);
        QVERIFY(!radios[0]->isChecked() && !radios[1]->isChecked());
        QVERIFY(!dialog.OkButton()->isEnabled());

        // Escape does not close the dialog while nothing is chosen, so the question cannot be
        // skipped.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());

        radios[button]->click();
        QVERIFY(dialog.OkButton()->isEnabled());
        dialog.OkButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(dialog.Choice()), choice);
    }

    void promptShowsTheQuestionAndReturnsTheChoice()
    {
        QString shownText;
        // A zero-delay timer fires only once Ask's modal event loop is running, so the active
        // modal widget is the dialog; the lambda records every label text followed by '|' and then
        // answers with the first button.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CDlgMesswerkNrUnexpected*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                shownText += label->text() + QLatin1Char('|');
            dialog->findChildren<QRadioButton*>().at(0)->click();
            dialog->OkButton()->click();
        });
        CMesswerkNrDialogPrompt prompt;
        QCOMPARE(prompt.Ask(Question()), eMesswerkNrChoice::DeviceExchanged);
        // Exactly two labels are shown, the question text and then the note.
        QCOMPARE(shownText, Question().text + QLatin1Char('|') + Question().note + QLatin1Char('|'));
    }
};

KALMEDA_QTEST_MAIN(DlgMesswerkNrUnexpectedTest)
#include "DlgMesswerkNrUnexpectedTest.moc"
