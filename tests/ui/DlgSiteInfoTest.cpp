/*
 * Tests the site information dialog, which edits a CSite's name, client, location, country and
 * report image, and hands any rename to a callback. initTestCase initialises CFolders from the
 * build's bin folder and registers a notifier receiver that counts SiteInfoChanged notifications;
 * cleanupTestCase removes it. init() recreates the dmx folder under home and saves site "Werk"
 * plus a second site file "Andere", so there is a name to clash with. The callback from Renamer
 * records each requested name and applies it to the site only while m_renameWorks is true, which
 * lets one test cover a rename that succeeds and one that fails.
 */
#include "base/Folders.h"
#include "base/Notifications.h"
#include "devices/Site.h"
#include "devices/SiteFile.h"
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "ui/DlgSiteInfo.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

class DlgSiteInfoTest : public QObject
{
    Q_OBJECT

private:
    // The folder that holds the site files; recreated empty by init.
    QString m_folder;
    std::unique_ptr<CSite> m_site;
    // Every name passed to the rename callback, in order; cleared by init.
    QStringList m_renames;
    bool m_renameWorks = true;
    // Number of SiteInfoChanged notifications since init.
    int m_infoChanged = 0;
    // Receiver id from the notifier, -1 until initTestCase has registered it.
    int m_receiver = -1;

    // The callback's return value tells the dialog whether the rename worked; on failure the site
    // keeps its old name.
    std::function<bool(const QString&)> Renamer()
    {
        return [this](const QString& name) {
            m_renames.append(name);
            if (m_renameWorks)
                m_site->SetName(name);
            return m_renameWorks;
        };
    }

    // Indexes only the line edits that are direct children, in the order name 0, client 1,
    // location 2, image file 3; the country combo's own line edit is not a direct child, so it is
    // not counted.
    static QLineEdit* Field(QDialog& dialog, int index) { return dialog.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly).at(index); }

private slots:
    void initTestCase()
    {
        // Folder initialisation must succeed before the site and dialog tests can run.
        QVERIFY(CFolders::Instance().Init(QStringLiteral(KALMEDA_BINARY_DIR "/bin")));
        // Counts only SiteInfoChanged notifications, so the tests can check whether the dialog
        // reported a change.
        m_receiver = CNotifier::Instance().AddReceiver([this](sNotification& n) {
            if (n.kind == eNotification::SiteInfoChanged)
                ++m_infoChanged;
        });
    }

    void cleanupTestCase() { CNotifier::Instance().RemoveReceiver(m_receiver); }

    void init()
    {
        m_folder = QDir::homePath() + QStringLiteral("/dmx");
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        sSiteEnvironment environment;
        environment.matrixFolder = m_folder;
        environment.appDataFolder = QDir::homePath();
        m_site = std::make_unique<CSite>(environment);
        m_site->SetName(QStringLiteral("Werk"));
        m_site->SetInfo({QStringLiteral("Stadtwerke"), QStringLiteral("Kiel"), QStringLiteral("Deutschland"), QString()});
        QVERIFY(m_site->Save());
        // A second site file named "Andere" gives the "existing" row a name to collide with.
        QVERIFY(m_site->Save(SiteFilePath(m_folder, QStringLiteral("Andere"))));
        m_renames.clear();
        m_renameWorks = true;
        m_infoChanged = 0;
    }

    void showsTheSiteAndTheCountries()
    {
        CDlgSiteInfo dialog(*m_site, Renamer());
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("site-information"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Anlageninformation"));
        QStringList labels;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            labels.append(label->text());
        // The labels in order: name, client, location and report image; the country combo has no
        // label of its own.
        QCOMPARE(labels, (QStringList{QStringLiteral("Name"), QStringLiteral("Kunde"), QStringLiteral("Standort"), QStringLiteral("Bilddatei für Protokolle")}));
        QCOMPARE(Field(dialog, 0)->text(), QStringLiteral("Werk"));
        QCOMPARE(Field(dialog, 2)->placeholderText(), QStringLiteral("-- Ort --"));
        auto* country = dialog.findChild<QComboBox*>();
        QCOMPARE(country->currentText(), QStringLiteral("Deutschland"));
        QCOMPARE(country->lineEdit()->placeholderText(), QStringLiteral("-- Land auswählen --"));
        // The country list has 197 entries, and the stored country is preselected through the
        // combo's editable text.
        QCOMPARE(country->count(), 197);
        QCOMPARE(country->itemText(0), QStringLiteral("افغانستان"));
        QCOMPARE(country->itemText(3), QStringLiteral("Andorra"));
        QCOMPARE(country->itemText(196), QStringLiteral("Zimbabwe"));
    }

    void refusedNameKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("special") << "usrplot" << "usrplot hat eine spezielle Bedeutung. Benutzen Sie einen anderen Namen.";
        QTest::newRow("existing") << "Andere" << "Anlage Andere schon vorhanden";
        QTest::newRow("slash") << "a/b" << "Der Name muss ein gültiger Filename sein";
    }

    // A refused name stops the whole OK: the dialog stays open, one message is shown, the callback
    // is never called, the client typed at the same time is not taken, and no notification is
    // sent.
    void refusedNameKeepsTheDialogOpen()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        CScriptedPrompt prompt;
        CDlgSiteInfo dialog(*m_site, Renamer());
        dialog.show();
        Field(dialog, 0)->setText(name);
        Field(dialog, 1)->setText(QStringLiteral("Neuer Kunde"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(prompt.messages, QStringList{message});
        QVERIFY(m_renames.isEmpty());
        QCOMPARE(m_site->Info().client, QStringLiteral("Stadtwerke"));
        QCOMPARE(m_infoChanged, 0);
    }

    void okRenamesTakesTheFieldsAndSaves_data()
    {
        QTest::addColumn<bool>("renameWorks");
        QTest::newRow("renamed") << true;
        QTest::newRow("rename failed") << false;
    }

    // Run once with a working rename and once with a failing one; the other fields are saved and
    // notified the same way in both cases.
    void okRenamesTakesTheFieldsAndSaves()
    {
        QFETCH(bool, renameWorks);
        m_renameWorks = renameWorks;
        CDlgSiteInfo dialog(*m_site, Renamer());
        dialog.show();
        Field(dialog, 0)->setText(QStringLiteral(" Werk Nord "));
        Field(dialog, 1)->setText(QStringLiteral("Netze AG"));
        Field(dialog, 2)->setText(QStringLiteral("Lübeck"));
        // The country is free text set through the edit field, not one of the list's items.
        dialog.findChild<QComboBox*>()->setEditText(QStringLiteral("Danmark"));
        Field(dialog, 3)->setText(QStringLiteral("/tmp/logo.jpg"));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();

        QVERIFY(!dialog.isVisible());
        // The callback receives the trimmed name.
        QCOMPARE(m_renames, QStringList{QStringLiteral("Werk Nord")});
        QCOMPARE(m_infoChanged, 1);
        sSiteFile file;
        // Reads back the file the site was saved to, which shows the fields were written to disk
        // and not only kept in memory.
        QVERIFY(file.Read(m_site->FilePath()));
        QCOMPARE(m_site->Name(), renameWorks ? QStringLiteral("Werk Nord") : QStringLiteral("Werk"));
        QCOMPARE(file.client, QStringLiteral("Netze AG"));
        QCOMPARE(file.location, QStringLiteral("Lübeck"));
        QCOMPARE(file.country, QStringLiteral("Danmark"));
        QCOMPARE(file.imageForReports, QStringLiteral("/tmp/logo.jpg"));
    }

    // OK with the name unchanged skips the name checks and the callback, but still saves the
    // fields and sends one notification.
    void unchangedNameIsNotChecked()
    {
        CScriptedPrompt prompt;
        CDlgSiteInfo dialog(*m_site, Renamer());
        dialog.show();
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        QVERIFY(!dialog.isVisible());
        QVERIFY(prompt.messages.isEmpty());
        QVERIFY(m_renames.isEmpty());
        QCOMPARE(m_infoChanged, 1);
    }
};

KALMEDA_QTEST_MAIN(DlgSiteInfoTest)
#include "DlgSiteInfoTest.moc"
