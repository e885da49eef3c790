/*
 * Drives the user settings dialog through its widgets and checks what it shows and what OK writes
 * back into the sSettings object it was given. Each test starts from the values init sets. The
 * dialog gets callbacks from Actions that record every language and DDE request. A notifier
 * receiver, installed once for the whole run, appends "settings changed" to the same event list,
 * so a test can check both which side effects happened and in what order. Combo boxes are found by
 * type and position, and check boxes by their visible label text.
 */
#include "base/Language.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "ui/DlgUserSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// init resets every field before each test except m_receiver, which lives for the whole test case.
class DlgUserSettingsTest : public QObject
{
    Q_OBJECT

private:
    // Handed to every dialog; after OK the tests read it to see which values the dialog stored.
    sSettings m_settings;
    QList<int> m_languages;
    QList<bool> m_dde;
    QStringList m_events; // the order in which OK takes effect
    // Handle from AddReceiver; it is -1 until initTestCase runs and is handed back to
    // RemoveReceiver at the end.
    int m_receiver = -1;

    // The first callback receives the chosen language index and the second the DDE on/off flag.
    // Each one records its argument and appends its tag to m_events, so its position relative to
    // the settings-changed notification can be checked.
    sUserSettingsActions Actions()
    {
        return {[this](int language) {
                    m_languages.append(language);
                    m_events.append(QStringLiteral("language"));
                },
                [this](bool enabled) {
                    m_dde.append(enabled);
                    m_events.append(QStringLiteral("dde"));
                }};
    }

    // Returns the first child check box whose label matches exactly, or nullptr if none matches.
    static QCheckBox* Box(QDialog& dialog, const QString& text)
    {
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            if (box->text() == text)
                return box;
        return nullptr;
    }

    // Presses OK through the button box the way a user would, so the dialog's own acceptance
    // checks run.
    static void ClickOk(QDialog& dialog) { dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }

private slots:
    void initTestCase()
    {
        // Only SettingsChanged notifications are recorded; other kinds are ignored.
        m_receiver = CNotifier::Instance().AddReceiver([this](sNotification& n) {
            if (n.kind == eNotification::SettingsChanged)
                m_events.append(QStringLiteral("settings changed"));
        });
    }

    void cleanupTestCase() { CNotifier::Instance().RemoveReceiver(m_receiver); }

    // Language 0, a startmaske of 9 that the dialog's list does not contain, a stored default site
    // "Alt" and tooltips on give every test the same starting point.
    void init()
    {
        m_settings = sSettings();
        m_settings.userDataDir = QDir::homePath() + QStringLiteral("/Daten");
        m_settings.sprache = 0;
        m_settings.startmaske = 9;
        m_settings.defaultSite = QStringLiteral("Alt");
        m_settings.tooltips = true;
        m_languages.clear();
        m_dde.clear();
        m_events.clear();
    }

    void showsTheCurrentValues()
    {
        // The current site passed here differs from the stored default "Alt", yet the
        // always-use-this-site box starts checked because a default site is stored at all.
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("user-settings"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Benutzereinstellungen : Benutzeroberfläche"));
        QCOMPARE(dialog.findChild<QLineEdit*>()->text(), m_settings.userDataDir);
        const QList<QComboBox*> choices = dialog.findChildren<QComboBox*>();
        // In the order findChildren returns them, choices[0] sets csvTrennzeichen, [1]
        // csvDezimalpunkt, [2] startmaske and [3] sprache; the other tests rely on this order.
        QCOMPARE(choices.size(), 4);
        QCOMPARE(choices[0]->itemText(1), QStringLiteral("TAB"));
        QCOMPARE(choices[1]->itemText(1), QStringLiteral(","));
        QCOMPARE(choices[2]->count(), 8);
        QCOMPARE(choices[2]->currentText(), QStringLiteral("Armaturenbrett")); // stored 9 is unknown
        QCOMPARE(choices[3]->currentText(), QStringLiteral("Deutsch"));
        QVERIFY(Box(dialog, QStringLiteral("Tooltips (Liste) anzeigen"))->isChecked());
        // init does not set this box's field, so it reflects the default-constructed sSettings.
        QVERIFY(!Box(dialog, QStringLiteral("Fortgeschrittenen Modus (Listen)"))->isChecked());
        QVERIFY(Box(dialog, QStringLiteral("Diese Anlage immer benutzen, Anlagenauswahl überspringen"))->isChecked());
    }

    // Two rows: an empty folder text, and the path of an existing regular file; the folder column
    // only picks which of the two gets typed in.
    void okIsRefusedWithoutAUsableFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << "";
        QTest::newRow("a file") << "file";
    }

    void okIsRefusedWithoutAUsableFolder()
    {
        QFETCH(QString, folder);
        // Created for both rows so that the "a file" row has a real file to point at.
        QFile file(QDir::homePath() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Captures the messages the dialog raises; the checks below show that the refusal produces
        // none.
        CScriptedPrompt prompt;
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        dialog.findChild<QLineEdit*>()->setText(folder.isEmpty() ? QString() : file.fileName());
        ClickOk(dialog);
        // Still visible means OK did not accept. No callback ran and no notification came, so
        // nothing was applied partially.
        QVERIFY(dialog.isVisible());
        QVERIFY(prompt.messages.isEmpty());
        QVERIFY(m_events.isEmpty());
    }

    // Changes every control, then checks that OK creates the missing folder and stores each value.
    // It also checks that OK runs the language action, then the DDE action, then sends the
    // settings-changed notification.
    void okTakesEverythingInOrder()
    {
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        // Neither folder level exists yet, so OK has to create both; isDir below confirms it.
        const QString folder = QDir::homePath() + QStringLiteral("/Neu/Daten");
        dialog.findChild<QLineEdit*>()->setText(folder + QStringLiteral("/")); // stored without the separator
        const QList<QComboBox*> choices = dialog.findChildren<QComboBox*>();
        choices[0]->setCurrentIndex(1);
        choices[1]->setCurrentIndex(1);
        // Index 5 ends up as startmaske 5, so start screens are stored by their list index.
        choices[2]->setCurrentIndex(5);
        choices[3]->setCurrentIndex(2);
        Box(dialog, QStringLiteral("Tooltips (Liste) anzeigen"))->setChecked(false);
        Box(dialog, QStringLiteral("DDE-Server aktivieren"))->setChecked(true);
        Box(dialog, QStringLiteral("Filter: Macro benutzen"))->setChecked(true);
        ClickOk(dialog);

        QVERIFY(!dialog.isVisible());
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(m_settings.userDataDir, folder);
        QCOMPARE(m_settings.csvTrennzeichen, 1);
        QCOMPARE(m_settings.csvDezimalpunkt, 1);
        QCOMPARE(m_settings.startmaske, 5);
        QCOMPARE(m_settings.sprache, 2);
        QVERIFY(!m_settings.tooltips);
        QVERIFY(m_settings.useMacroForFiltering);
        QVERIFY(m_settings.enableDdeServer);
        // The always-use-this-site box stayed checked, so OK replaces the stored "Alt" with the
        // site passed to the dialog.
        QCOMPARE(m_settings.defaultSite, QStringLiteral("Werk"));
        QCOMPARE(m_languages, QList<int>{2});
        QCOMPARE(m_dde, QList<bool>{true});
        // Both actions come before the notification, so anything reacting to SettingsChanged runs
        // after them.
        QCOMPARE(m_events, (QStringList{QStringLiteral("language"), QStringLiteral("dde"), QStringLiteral("settings changed")}));
    }

    // A language that could not be loaded leaves the program in German, but the user's choice
    // stays: the dialog shows it, and OK keeps it unless the user picks another.
    void showsAndKeepsTheConfiguredLanguageWhenItsModuleIsMissing()
    {
        // Precondition: German is loaded while index 2 is configured next; the test needs that
        // mismatch.
        QCOMPARE(CLanguage::Instance().Current(), int(LANG_GERMAN));
        m_settings.sprache = 2;
        {
            CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
            dialog.show();
            // The combo shows the stored choice, not the language actually loaded.
            QCOMPARE(dialog.findChildren<QComboBox*>()[3]->currentText(), QStringLiteral("русский"));
            ClickOk(dialog);
            QCOMPARE(m_settings.sprache, 2);
            // OK with the choice unchanged stores 2 again and skips the language action, because
            // the selection equals the stored value.
            QVERIFY(m_languages.isEmpty());
        }
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        dialog.findChildren<QComboBox*>()[3]->setCurrentIndex(0);
        ClickOk(dialog);
        // Index 0 differs from the stored 2, so the action runs once with 0, even though 0 is
        // already the loaded language.
        QCOMPARE(m_settings.sprache, 0);
        QCOMPARE(m_languages, QList<int>{0});
    }

    void folderThatCannotBeCreatedKeepsTheOldOne()
    {
        QFile file(QDir::homePath() + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString old = m_settings.userDataDir;
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        // A path below a regular file cannot become a folder. OK still closes, keeps the old
        // folder and stores the other changes.
        dialog.findChild<QLineEdit*>()->setText(file.fileName() + QStringLiteral("/unter"));
        Box(dialog, QStringLiteral("Diese Anlage immer benutzen, Anlagenauswahl überspringen"))->setChecked(false);
        ClickOk(dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_settings.userDataDir, old);
        // Unchecking the box clears defaultSite instead of keeping "Alt".
        QVERIFY(m_settings.defaultSite.isEmpty());
        QVERIFY(m_languages.isEmpty()); // unchanged language is not applied again
        // The notification still comes last, even though the folder was rejected.
        QCOMPARE(m_events.last(), QStringLiteral("settings changed"));
    }

    void folderButtonAsksWithItsTitle()
    {
        CScriptedPrompt prompt;
        // Queued answer for the next folder question. The answer ends in a separator, and the
        // field below receives it without that separator.
        prompt.folders = {QStringLiteral("/srv/kalmeda/")};
        CDlgUserSettings dialog(m_settings, QStringLiteral("Werk"), Actions());
        dialog.show();
        // The folder chooser is the dialog's only tool button.
        dialog.findChild<QToolButton*>()->click();
        QCOMPARE(prompt.folderTitles, QStringList{QStringLiteral("Bitte wählen sie einen Ordner für Benutzerdaten aus")});
        QCOMPARE(dialog.findChild<QLineEdit*>()->text(), QStringLiteral("/srv/kalmeda"));
    }
};

// The moc include after this line is required because DlgUserSettingsTest declares Q_OBJECT inside
// a .cpp file.
KALMEDA_QTEST_MAIN(DlgUserSettingsTest)
#include "DlgUserSettingsTest.moc"
