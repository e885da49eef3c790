/*
 * Tests the device rename dialog, which is built with the current name and a list of the other
 * devices' names. The first test checks the window title, the label and the field filled with the
 * current name. The table-driven test puts a text into the field, presses OK and compares the
 * messages shown, whether the dialog stayed open, its result code and NewName.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "ui/DlgRenameDevice.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class DlgRenameDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheCurrentName()
    {
        CDlgRenameDevice dialog(QStringLiteral("Zähler 1"), {QStringLiteral("Zähler 2")});
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("rename-device"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Umbenennen Zähler 1"));
        QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("neuer Name"));
        QCOMPARE(dialog.findChild<QLineEdit*>()->text(), QStringLiteral("Zähler 1"));
    }

    void okChecksTheName_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty message means no message is expected; a result of -1 means the dialog must stay
        // open.
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("newName");
        // After trimming, the text equals the current name, so OK ends as Rejected and NewName
        // stays empty.
        QTest::newRow("unchanged ends as cancelled") << " Zähler 1 " << "" << int(QDialog::Rejected) << "";
        QTest::newRow("empty") << "   " << "Name leer" << -1 << "";
        QTest::newRow("slash") << "Zähler/3" << "Bitte benutzen sie einen gültigen Dateinamen" << -1 << "";
        QTest::newRow("colon") << "Zähler:3" << "Bitte benutzen sie einen gültigen Dateinamen" << -1 << "";
        QTest::newRow("other device") << "Zähler 2" << "EVC Name schon vorhanden" << -1 << "";
        // The check against the other names is case-sensitive: "zähler 2" is accepted although
        // "Zähler 2" exists.
        QTest::newRow("other device in other case") << "zähler 2" << "" << int(QDialog::Accepted) << "zähler 2";
        QTest::newRow("new name trimmed") << "  Eingang Nord " << "" << int(QDialog::Accepted) << "Eingang Nord";
    }

    void okChecksTheName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, result);
        QFETCH(QString, newName);
        CScriptedPrompt prompt;
        CDlgRenameDevice dialog(QStringLiteral("Zähler 1"), {QStringLiteral("Zähler 2")});
        dialog.show();
        dialog.findChild<QLineEdit*>()->setText(typed);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // At most one message is expected per OK.
        QCOMPARE(prompt.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(dialog.isVisible(), result < 0);
        // The result is compared only when the dialog closed, since an open dialog has no final
        // result.
        if (result >= 0)
            QCOMPARE(dialog.result(), result);
        QCOMPARE(dialog.NewName(), newName);
    }
};

KALMEDA_QTEST_MAIN(DlgRenameDeviceTest)
#include "DlgRenameDeviceTest.moc"
