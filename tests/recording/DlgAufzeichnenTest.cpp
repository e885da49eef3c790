/*
 * Tests the recording dialog CDlgAufzeichnen: the file name it proposes, its initial field values,
 * and how OK validates the "file" and "interval" line edits. A CScriptedPrompt collects the
 * messages the dialog shows and supplies scripted answers. Each case can then check the message
 * count, whether the dialog closed, and which field kept focus. The user data folder is set once
 * under the home folder, and bare and proposed file names resolve there.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"

#include "base/Folders.h"
#include "recording/DlgAufzeichnen.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

class DlgAufzeichnenTest : public QObject
{
    Q_OBJECT

private:
    QString m_userData;

    // Finds a line edit by object name; the tests depend on the dialog naming them "file" and
    // "interval".
    static QLineEdit* Field(CDlgAufzeichnen& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        // Created and registered before any test, because proposed names and bare file names
        // resolve against this folder.
        m_userData = QDir::homePath() + QStringLiteral("/Documents/Kalmeda");
        QVERIFY(QDir().mkpath(m_userData));
        CFolders::Instance().SetUserDataFolder(m_userData);
    }

    void proposesAFreeNameForTheDevice()
    {
        const QDate date(2026, 12, 3);
        const QString first = m_userData + QStringLiteral("/EVC_1_3Dez26.csv");
        // A '/' in the device name becomes '_' in the proposed file name, so it cannot add a
        // folder level.
        QCOMPARE(CDlgAufzeichnen::ProposedFileName(QStringLiteral("EVC/1"), date), first);
        QFile taken(first);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        // When the proposed file already exists, "_1" goes before the extension; the file is
        // removed afterwards so later tests start without it.
        QCOMPARE(CDlgAufzeichnen::ProposedFileName(QStringLiteral("EVC/1"), date), m_userData + QStringLiteral("/EVC_1_3Dez26_1.csv"));
        QVERIFY(QFile::remove(first));

        // The constructor takes the device name used for the proposed file and the interval that
        // prefills its field.
        CDlgAufzeichnen dialog(QStringLiteral("Nord"), 7);
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("record-csv"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Daten aufzeichnen"));
        QCOMPARE(Field(dialog, "file")->text(), CDlgAufzeichnen::ProposedFileName(QStringLiteral("Nord")));
        QCOMPARE(Field(dialog, "interval")->text(), QStringLiteral("7"));
    }

    void okChecksFileAndInterval_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("interval");
        // Count of prompts shown, then the expected FilePath relative to the home folder, checked
        // only when accepted.
        QTest::addColumn<QString>("focus"); // the field kept in focus; empty: accepted
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("path");
        const QString home = QDir::homePath();
        // Spaces around the interval are trimmed, and a name without a folder lands in the user
        // data folder.
        QTest::newRow("bare name: user data folder") << "rec.csv" << " 5 " << "" << 0 << "/Documents/Kalmeda/rec.csv";
        QTest::newRow("full path") << home + "/rec2.csv" << "1" << "" << 0 << "/rec2.csv";
        // A backslash is accepted as folder separator and comes back as '/'.
        QTest::newRow("backslash separates") << home + "\\rec3.csv" << "1" << "" << 0 << "/rec3.csv";
        // Bad file names keep focus on the file field without any message, while each bad interval
        // shows exactly one message.
        QTest::newRow("question mark") << "rec?.csv" << "1" << "file" << 0 << "";
        QTest::newRow("no name") << home + "/" << "1" << "file" << 0 << "";
        QTest::newRow("folder missing") << home + "/missing/rec.csv" << "1" << "file" << 0 << "";
        QTest::newRow("interval 0") << "rec.csv" << "0" << "interval" << 1 << "";
        QTest::newRow("negative interval") << "rec.csv" << "-2" << "interval" << 1 << "";
        QTest::newRow("interval no number") << "rec.csv" << "5s" << "interval" << 1 << "";
    }

    void okChecksFileAndInterval()
    {
        QFETCH(QString, file);
        QFETCH(QString, interval);
        QFETCH(QString, focus);
        QFETCH(int, messages);
        QFETCH(QString, path);
        CScriptedPrompt prompt;
        CDlgAufzeichnen dialog(QStringLiteral("Nord"), 1);
        dialog.show();
        Field(dialog, "file")->setText(file);
        Field(dialog, "interval")->setText(interval);
        // Clicking OK runs the validation; a rejected entry leaves the dialog shown.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QCOMPARE(prompt.messages.size(), messages);
        if (messages)
            QCOMPARE(prompt.messages.first(), QStringLiteral("Das Raster muss eine ganze Zahl von mindestens 1 Sekunde sein."));
        QCOMPARE(dialog.isVisible(), !focus.isEmpty());
        if (focus.isEmpty()) {
            QCOMPARE(dialog.FilePath(), QDir::homePath() + path);
            // The accepted interval equals the trimmed text as an integer, e.g. " 5 " gives 5.
            QCOMPARE(dialog.Interval(), interval.trimmed().toInt());
        } else {
            QCOMPARE(dialog.focusWidget(), Field(dialog, focus.toLatin1().constData()));
        }
    }

    // An existing file is overwritten only when the user says so.
    void existingFileNeedsConsent()
    {
        const QString existing = m_userData + QStringLiteral("/old.csv");
        QFile file(existing);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
        file.close();
        // No is answered first and the file is still there, so the Yes run gets the same question.
        for (const eMsgAnswer answer : {eMsgAnswer::No, eMsgAnswer::Yes}) {
            CScriptedPrompt prompt;
            prompt.answers = {answer};
            CDlgAufzeichnen dialog(QStringLiteral("Nord"), 1);
            dialog.show();
            Field(dialog, "file")->setText(QStringLiteral("old.csv"));
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(prompt.messages.size(), 1);
            // The question names the full resolved path, not the bare name typed into the field.
            QVERIFY(prompt.messages.first().contains(existing));
            QCOMPARE(dialog.isVisible(), answer == eMsgAnswer::No);
            // After No the dialog stays open with the file field focused, so another name can be
            // entered.
            if (answer == eMsgAnswer::No)
                QCOMPARE(dialog.focusWidget(), Field(dialog, "file"));
        }
    }
};

// The moc output included below is needed because this Q_OBJECT class is declared in a .cpp file.
KALMEDA_QTEST_MAIN(DlgAufzeichnenTest)
#include "DlgAufzeichnenTest.moc"
