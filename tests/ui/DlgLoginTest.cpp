/*
 * Drives the login dialog and the password-management dialog through their real widgets, against a
 * CLogin built over a settings file that is deleted before every test. init() removes the ini
 * under the home folder, builds CIni and CLogin over it, installs the MD5 digests of two known
 * master texts and stores two user entries: anna at configurator level and bernd at expert level.
 * The login tests click a level button by its label, type into the dialog's only line edit and
 * press OK, then check whether the dialog is still visible, CLogin's level and user, and the label
 * text. The management tests edit grid cells through the view's own editor, choose levels through
 * the combo boxes in the cells, press OK or Cancel, and read back CLogin's entries or raw ini
 * values.
 */
#include "base/Ini.h"
#include "app/Login.h"
#include "base/PasswordHash.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "ui/DlgLogin.h"
#include "ui/DlgManagePasswords.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <memory>

namespace {
// Plain master texts: init() installs only their digests, and the login tests type the texts as a
// user would.
const QString kConfiguratorMaster = QStringLiteral("konfig-master");
const QString kExpertMaster = QStringLiteral("experten-master");

// Searches children at any depth and returns the first button whose text matches exactly, or
// nullptr; callers dereference the result without a check, so the label must exist.
QAbstractButton* FindButton(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void ClickOk(QWidget* dialog)
{
    // Takes the first button box found and its Ok button, which must both exist.
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}
} // namespace

class DlgLoginTest : public QObject
{
    Q_OBJECT

private:
    // Declared before m_login so that it is destroyed after it, because m_login is built over
    // *m_ini.
    std::unique_ptr<CIni> m_ini;
    std::unique_ptr<CLogin> m_login;

    // Types into a grid cell through its real editor and commits with Return.
    static void TypeIntoCell(QTableWidget* grid, int row, int column, const QString& text)
    {
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        // Only one editor is expected to be open at a time, which the deferred delete at the end
        // of each call keeps true.
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        // With everything selected, typed text replaces the cell's content; with empty text
        // nothing is typed and Return commits what the editor opened with.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits an editor's data after the key has reached it: let that happen.
        QCoreApplication::processEvents();
        // Destroys the closed editor, which is deleted later, so that the next findChild on the
        // viewport cannot return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void ChooseLevel(QTableWidget* grid, int row, int level)
    {
        // The combo index is used as the level: index 0 is the first item, "Operator", and passing
        // LEVEL_EXPERT or LEVEL_CONFIGURATOR selects that level, as the later password checks
        // confirm.
        static_cast<QComboBox*>(grid->cellWidget(row, CDlgManagePasswords::COL_LEVEL))->setCurrentIndex(level);
    }

private slots:
    // QtTest runs this before each test function, so every test starts from the same two entries
    // and the same master digests.
    void init()
    {
        const QString path = QDir::homePath() + QStringLiteral("/settings.ini");
        // Removing the file first keeps entries saved by an earlier test out of the new CIni.
        QFile::remove(path);
        m_ini = std::make_unique<CIni>(path);
        m_login = std::make_unique<CLogin>(*m_ini, nullptr);
        m_login->SetMasterDigests(CLogin::Md5Hex(kConfiguratorMaster), CLogin::Md5Hex(kExpertMaster));
        m_login->SaveUserEntries({{QStringLiteral("anna"), QStringLiteral("anna-pw"), QString(), LEVEL_CONFIGURATOR},
                                  {QStringLiteral("bernd"), QStringLiteral("bernd-pw"), QString(), LEVEL_EXPERT}});
    }

    // No one is logged in after init, so Monitor is preselected and the password field stays
    // disabled until a level that needs a password is chosen.
    void loginDialogShowsCurrentLevelAndPasswordState()
    {
        CDlgLogin dialog(*m_login);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Passworteingabe"));
        auto* password = dialog.findChild<QLineEdit*>();
        QVERIFY(FindButton(&dialog, QStringLiteral("Monitor"))->isChecked());
        QVERIFY(!password->isEnabled());
        FindButton(&dialog, QStringLiteral("Experte"))->click();
        QVERIFY(password->isEnabled());
        FindButton(&dialog, QStringLiteral("Monitor"))->click();
        QVERIFY(!password->isEnabled());
    }

    // Columns: the label of the level button to click, the text to type, whether OK closes the
    // dialog, and the level and user name CLogin should hold afterwards (0, 1 and 2 as used by
    // these rows).
    void loginPaths_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("user");
        QTest::newRow("configurator master") << "Konfigurator" << kConfiguratorMaster << true << 1 << QString();
        QTest::newRow("expert master") << "Experte" << kExpertMaster << true << 2 << QString();
        // Each master opens only its own level: the configurator master typed under Experte is
        // refused and leaves level 0.
        QTest::newRow("configurator master as expert") << "Experte" << kConfiguratorMaster << false << 0 << QString();
        QTest::newRow("user entry") << "Konfigurator" << "anna-pw" << true << 1 << "anna";
        // A configurator user's password does not open the expert level either.
        QTest::newRow("configurator user as expert") << "Experte" << "anna-pw" << false << 0 << QString();
        QTest::newRow("expert user") << "Experte" << "bernd-pw" << true << 2 << "bernd";
        QTest::newRow("wrong password") << "Konfigurator" << "falsch" << false << 0 << QString();
    }

    void loginPaths()
    {
        QFETCH(QString, choice);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(int, level);
        QFETCH(QString, user);

        CDlgLogin dialog(*m_login);
        dialog.show();
        FindButton(&dialog, choice)->click();
        auto* field = dialog.findChild<QLineEdit*>();
        QTest::keyClicks(field, password);
        ClickOk(&dialog);

        // An accepted password closes the dialog; a refused one leaves it open for another try.
        QCOMPARE(dialog.isVisible(), !accepted);
        QCOMPARE(m_login->Level(), level);
        QCOMPARE(m_login->UserName(), user);
        // The first QLabel is the prompt above the field; after a refusal it shows "Falsches
        // Passwort" in red.
        auto* label = dialog.findChild<QLabel*>();
        if (accepted) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(label->text(), QStringLiteral("Passwort"));
        } else {
            QCOMPARE(label->text(), QStringLiteral("Falsches Passwort"));
            QCOMPARE(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
            // After a refusal the field is cleared, so the next attempt starts empty.
            QVERIFY(field->text().isEmpty());
            TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("login-wrong-password"));
        }
    }

    // An empty field opens nothing, even with a master digest and a stored entry of the empty text.
    void emptyPasswordOpensNothing()
    {
        // Writes a raw value for a user named "leer" directly into the passwords section, made
        // from the hash of the empty text and bypassing SaveUserEntries.
        m_ini->WriteString(QStringLiteral("passwords"), QStringLiteral("leer"), u'C' + PasswordHash::Make(QString()));
        // With both master digests also made from the empty text, only a rule about empty input
        // can make the dialog refuse.
        m_login->SetMasterDigests(CLogin::Md5Hex(QString()), CLogin::Md5Hex(QString()));
        // Both password levels are tried, each with a new dialog, and OK is pressed without typing
        // anything.
        for (const QString& choice : {QStringLiteral("Konfigurator"), QStringLiteral("Experte")}) {
            CDlgLogin dialog(*m_login);
            dialog.show();
            FindButton(&dialog, choice)->click();
            ClickOk(&dialog);
            QVERIFY(dialog.isVisible());
            QCOMPARE(m_login->Level(), int(LEVEL_MONITOR));
            QCOMPARE(dialog.findChild<QLabel*>()->text(), QStringLiteral("Falsches Passwort"));
        }
    }

    // Pressing OK when the level chosen is already the current one needs no password: the dialog
    // closes and keeps both the level and the user.
    void okOnUnchangedDialogJustCloses()
    {
        m_login->LogIn(LEVEL_EXPERT, QStringLiteral("bernd"));
        CDlgLogin dialog(*m_login);
        dialog.show();
        QVERIFY(FindButton(&dialog, QStringLiteral("Experte"))->isChecked());
        QVERIFY(dialog.findChild<QLineEdit*>()->isEnabled());
        ClickOk(&dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_login->Level(), int(LEVEL_EXPERT));
        QCOMPARE(m_login->UserName(), QStringLiteral("bernd"));
    }

    // Choosing Monitor logs out without a password and clears the user name.
    void choosingMonitorLogsOut()
    {
        m_login->LogIn(LEVEL_CONFIGURATOR, QStringLiteral("anna"));
        CDlgLogin dialog(*m_login);
        dialog.show();
        // The screenshot is taken before the change, showing the dialog with Konfigurator
        // preselected.
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("login"));
        FindButton(&dialog, QStringLiteral("Monitor"))->click();
        ClickOk(&dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(m_login->Level(), int(LEVEL_MONITOR));
        QVERIFY(m_login->UserName().isEmpty());
    }

    // The grid has one row per stored entry plus a trailing empty row for a new user, so it has 3
    // rows here.
    void gridShowsStoredEntriesMaskedAndKeepsThem()
    {
        const std::vector<sJbPw> before = m_login->LoadUserEntries();
        CDlgManagePasswords dialog(*m_login);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Passworte verwalten"));
        QTableWidget* grid = dialog.Grid();
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Stufe"));
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("anna"));
        // Stored passwords are never shown: the cell holds the dialog's fixed mask.
        QCOMPARE(grid->item(0, 1)->text(), CDlgManagePasswords::PasswordMask());
        auto* level = static_cast<QComboBox*>(grid->cellWidget(1, CDlgManagePasswords::COL_LEVEL));
        QCOMPARE(level->currentText(), QStringLiteral("Experte"));
        QCOMPARE(level->itemText(0), QStringLiteral("Operator"));
        QVERIFY(grid->item(2, 0)->text().isEmpty());
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("manage-passwords"));

        // Opening the stored password's editor and leaving it empty keeps the stored hash.
        TypeIntoCell(grid, 0, CDlgManagePasswords::COL_PASSWORD, QString());
        ClickOk(&dialog);
        QVERIFY(!dialog.isVisible());
        const std::vector<sJbPw> after = m_login->LoadUserEntries();
        // Comparing name and hash at each index also checks that the order of the entries is kept.
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].name, before[i].name);
            QCOMPARE(after[i].storedHash, before[i].storedHash);
        }
    }

    // Typing a name into the trailing empty row makes it an entry and appends a new empty row,
    // whose level starts at index 0, "Operator".
    void newEntryAppendsRowAndIsSaved()
    {
        CDlgManagePasswords dialog(*m_login);
        dialog.show();
        QTableWidget* grid = dialog.Grid();
        // The blanks around the name are trimmed on save, as the later check for "carla" shows.
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_NAME, QStringLiteral("  carla "));
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(static_cast<QComboBox*>(grid->cellWidget(3, CDlgManagePasswords::COL_LEVEL))->currentText(), QStringLiteral("Operator"));
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_PASSWORD, QStringLiteral("carla-pw"));
        // A newly typed password is shown in clear text until the dialog is closed.
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("carla-pw"));
        ChooseLevel(grid, 2, LEVEL_EXPERT);
        // A new password for anna replaces the stored one; bernd set to Operator is removed.
        TypeIntoCell(grid, 0, CDlgManagePasswords::COL_PASSWORD, QStringLiteral("anna-neu"));
        // A row set to Operator is removed on save, so only anna and carla remain: 2 entries.
        ChooseLevel(grid, 1, 0);
        ClickOk(&dialog);
        QVERIFY(!dialog.isVisible());

        QString user;
        QVERIFY(m_login->CheckPassword(QStringLiteral("carla-pw"), LEVEL_EXPERT, &user));
        QCOMPARE(user, QStringLiteral("carla"));
        QVERIFY(m_login->CheckPassword(QStringLiteral("anna-neu"), LEVEL_CONFIGURATOR, &user));
        QVERIFY(!m_login->CheckPassword(QStringLiteral("anna-pw"), LEVEL_CONFIGURATOR, &user));
        QVERIFY(!m_login->CheckPassword(QStringLiteral("bernd-pw"), LEVEL_EXPERT, &user));
        QCOMPARE(m_login->LoadUserEntries().size(), size_t(2));
    }

    void duplicatePasswordIsRefused_data()
    {
        // -1 means the repeated password is first typed into anna's row; 1 means the new row
        // repeats bernd's stored password. Only the sign of the value is used.
        QTest::addColumn<int>("otherRow"); // row whose password the new entry repeats: typed or stored
        QTest::newRow("typed twice") << -1;
        QTest::newRow("same as a stored one") << 1;
    }

    void duplicatePasswordIsRefused()
    {
        QFETCH(int, otherRow);
        // Bernd's raw ini value, kept to prove that the refused OK writes nothing.
        const QString storedHashesBefore = m_ini->ReadString(QStringLiteral("passwords"), QStringLiteral("bernd"));
        // Collects the text of every message shown while it exists, in prompt.messages.
        CScriptedPrompt prompt;
        CDlgManagePasswords dialog(*m_login);
        dialog.show();
        QTableWidget* grid = dialog.Grid();
        if (otherRow < 0) {
            TypeIntoCell(grid, 0, CDlgManagePasswords::COL_PASSWORD, QStringLiteral("gleich"));
        }
        const QString repeated = otherRow < 0 ? QStringLiteral("gleich") : QStringLiteral("bernd-pw");
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_NAME, QStringLiteral("dora"));
        // The leading blank is ignored in the comparison: the expected message names the password
        // without it.
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_PASSWORD, QStringLiteral(" ") + repeated);
        ChooseLevel(grid, 2, LEVEL_CONFIGURATOR); // a different level does not make it acceptable
        ClickOk(&dialog);

        QVERIFY(dialog.isVisible());
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Passwort doppelt ") + repeated});
        // The refusal puts the current cell on the new row's password, where the user has to make
        // a change.
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->currentColumn(), int(CDlgManagePasswords::COL_PASSWORD));
        // Nothing is saved: not the new row, not bernd's hashes, and in the "typed twice" case not
        // anna's changed password either, so her old one still works.
        QCOMPARE(m_login->LoadUserEntries().size(), size_t(2));
        QCOMPARE(m_ini->ReadString(QStringLiteral("passwords"), QStringLiteral("bernd")), storedHashesBefore);
        QString user;
        QVERIFY(m_login->CheckPassword(QStringLiteral("anna-pw"), LEVEL_CONFIGURATOR, &user));
    }

    // A user row without a password would open its level to anyone: OK names the user and
    // saves nothing; only as Operator (removed anyway) the row may stay without one.
    void rowWithoutPasswordIsRefused()
    {
        const QString annaBefore = m_ini->ReadString(QStringLiteral("passwords"), QStringLiteral("anna"));
        CScriptedPrompt prompt;
        CDlgManagePasswords dialog(*m_login);
        dialog.show();
        QTableWidget* grid = dialog.Grid();
        TypeIntoCell(grid, 0, CDlgManagePasswords::COL_PASSWORD, QStringLiteral("anna-neu"));
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_NAME, QStringLiteral("dora"));
        // A password made only of blanks counts as none.
        TypeIntoCell(grid, 2, CDlgManagePasswords::COL_PASSWORD, QStringLiteral("   "));
        ChooseLevel(grid, 2, LEVEL_CONFIGURATOR);
        ClickOk(&dialog);

        QVERIFY(dialog.isVisible());
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Kein Passwort für dora")});
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->currentColumn(), int(CDlgManagePasswords::COL_PASSWORD));
        QCOMPARE(m_login->LoadUserEntries().size(), size_t(2));
        QCOMPARE(m_ini->ReadString(QStringLiteral("passwords"), QStringLiteral("anna")), annaBefore);
        // The empty password still opens no configurator entry.
        QVERIFY(!m_login->CheckPassword(QString(), LEVEL_CONFIGURATOR, nullptr));

        // Setting dora to Operator makes her row removable; the second OK then shows no further
        // message and saves the rest, including anna's new password.
        ChooseLevel(grid, 2, 0);
        ClickOk(&dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(prompt.messages.size(), 1);
        QStringList names;
        for (const sJbPw& entry : m_login->LoadUserEntries())
            names << entry.name;
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("anna"), QStringLiteral("bernd")}));
        QVERIFY(m_login->CheckPassword(QStringLiteral("anna-neu"), LEVEL_CONFIGURATOR, nullptr));
    }

    // Cancel discards every edit, even the removal of anna through the Operator level.
    void cancelSavesNothing()
    {
        CDlgManagePasswords dialog(*m_login);
        dialog.show();
        ChooseLevel(dialog.Grid(), 0, 0);
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(m_login->LoadUserEntries().size(), size_t(2));
    }
};

KALMEDA_QTEST_MAIN(DlgLoginTest)
#include "DlgLoginTest.moc"
