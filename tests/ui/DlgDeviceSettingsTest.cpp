/*
 * Drives the device settings dialog of a site through its widgets, which it finds by object name,
 * and checks what reaches the site's devices. Each test builds a site in its own folders at a
 * chosen login level through sSiteRig, then clicks buttons and fills fields. CScriptedPrompt is
 * given the answers in the order the dialog asks its questions, and afterwards its recorded
 * messages are compared with the exact texts. Checks that fail on Apply, OK or a change of device
 * end in a question whether to discard the edits. The last tests cover the single-device editor
 * used at startup, which returns the edited entry and leaves the site untouched.
 */
#include "support/QtScreenshot.h"
#include "support/QtTestMain.h"
#include "support/ScriptedPrompt.h"
#include "support/InstalledCatalogue.h"
#include "support/TestEnvironment.h"

#include "app/Login.h"
#include "base/Ini.h"
#include "base/Notifications.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "ui/DeviceSettingsPage.h"
#include "ui/DlgDeviceSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {
// Nothing listens on these loopback ports; serial ports are mapped to paths that do not exist.
sDeviceSettings Tcp(const QString& address, int port)
{
    // Every other field keeps its default.
    sDeviceSettings settings;
    settings.ipAddress = address;
    settings.ipPort = port;
    return settings;
}

// An empty comPort gives a serial device with no port, which the help line and the startup editor
// tests rely on.
sDeviceSettings Serial(const QString& comPort)
{
    sDeviceSettings settings;
    settings.isTcp = false;
    settings.comPort = comPort;
    return settings;
}

// A dialog whose file choosers answer from the test.
class CTestDlgDeviceSettings : public CDlgDeviceSettings
{
public:
    using CDlgDeviceSettings::CDlgDeviceSettings;
    // Both choosers return this path, so a test sets it before clicking export or import.
    QString chosenPath;

protected:
    // Overriding the choosers keeps a file dialog from opening and blocking the test.
    QString ChooseExportPath() override { return chosenPath; }
    QString ChooseImportPath() override { return chosenPath; }
};

// A site of its own folders with the login level the test needs.
struct sSiteRig
{
    // The members are initialised in declaration order: root, then ini inside root, then login
    // reading ini; reordering the fields would hand them an empty path or an uninitialised ini.
    explicit sSiteRig(int level = LEVEL_CONFIGURATOR)
        : root(TestEnv::NewFolder(QStringLiteral("site")))
        , ini(root + QStringLiteral("/settings.ini"))
        , login(ini, nullptr)
    {
        // The map file has to exist before the site is built at the end of this constructor, since
        // the site is given its path.
        TestEnv::WriteFile(root + QStringLiteral("/comports.map"),
                           QStringLiteral("COM3=%1/missing3\nCOM4=%1/missing4\n").arg(root).toUtf8());
        // The level is set before the site exists; the site reads it later through the loginLevel
        // callback, not as a copy.
        login.LogIn(level, {});
        sSiteEnvironment environment;
        environment.catalog = &TestEnv::InstalledCatalogue();
        environment.matrixFolder = root + QStringLiteral("/dmx");
        environment.appDataFolder = root + QStringLiteral("/appdata");
        environment.portMapFile = root + QStringLiteral("/comports.map");
        // The callback captures this, so the rig must outlive the site; site is the last member
        // and so is destroyed first.
        environment.loginLevel = [this] { return login.Level(); };
        QDir().mkpath(environment.matrixFolder);
        QDir().mkpath(environment.appDataFolder);
        site = std::make_unique<CSite>(environment);
        site->SetName(QStringLiteral("Plant"));
    }

    // A: TCP, B: serial on COM3, C: TCP on another loopback address.
    void AddThreeDevices()
    {
        site->AddDevice(Tcp(QStringLiteral("127.0.0.1"), 1), QStringLiteral("A"), 1, 0, 0);
        site->AddDevice(Serial(QStringLiteral("COM3")), QStringLiteral("B"), 1, 0, 0);
        site->AddDevice(Tcp(QStringLiteral("127.0.0.5"), 1), QStringLiteral("C"), 1, 0, 0);
    }

    // Reads the names in the site's order, so moves, deletes and imports can be checked on the
    // site itself and not only in the list.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < site->DeviceCount(); ++i)
            names.append(site->Device(i)->Name());
        return names;
    }

    QString root;
    CIni ini;
    CLogin login;
    std::unique_ptr<CSite> site;
};

// The dialog offers COM3 (with the text "USB Serial") at index 0 and COM4 at index 1, so a combo
// index i stands for COM(i+3).
CDlgDeviceSettings::sOptions Options(bool deviceMode = false)
{
    CDlgDeviceSettings::sOptions options;
    options.deviceMode = deviceMode;
    options.comPorts = {{3, QStringLiteral("USB Serial")}, {4, {}}};
    return options;
}

// The three-device site in a shown dialog, with the first device selected.
struct sThreeDeviceDialog
{
    // No device is passed, and the tests then expect row 0, device A, to be the selected one.
    sThreeDeviceDialog()
    {
        rig.AddThreeDevices();
        dialog = std::make_unique<CTestDlgDeviceSettings>(*rig.site, nullptr, Options());
        dialog->show();
    }
    // rig is declared before dialog, so the dialog is destroyed before the site it refers to.
    sSiteRig rig;
    std::unique_ptr<CTestDlgDeviceSettings> dialog;
};

template <typename T>
T* Child(QWidget* dialog, const char* name)
{
    // qFatal ends the whole test run, not only the current test, when a widget name is wrong.
    T* child = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

QPushButton* Button(QWidget* dialog, const char* name)
{
    return Child<QPushButton>(dialog, name);
}

// The click runs the dialog's OK handling, prompts included, before it returns.
void ClickOk(QDialog& dialog)
{
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Builds the full text of the question asked after a failed check: the check message, a blank
// line, then the discard question.
QString Discard(const QString& message)
{
    return message + QStringLiteral("\n\nÄnderungen verwerfen?");
}
} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class DlgDeviceSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void showsTheSiteAndTheSelectedDevice()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        // Device 1 is B, the serial device, so the page opens with TCP off and the COM port filled
        // in.
        CDlgDeviceSettings dialog(*rig.site, rig.site->Device(1), Options());
        dialog.resize(720, 480);
        dialog.show();
        TestEnvQt::SaveScreenshot(&dialog, QStringLiteral("device-settings"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Kommunikationseinstellungen : Modbus"));
        auto* list = Child<QListWidget>(&dialog, "devices");
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("B"));
        QCOMPARE(Child<QLabel>(&dialog, "heading")->text(), QStringLiteral("B"));
        QCOMPARE(Child<QCheckBox>(&dialog, "tcp")->isChecked(), false);
        // The port choice shows the port name, three spaces and the description from the options
        // in brackets.
        QCOMPARE(Child<QComboBox>(&dialog, "comPort")->currentText(), QStringLiteral("COM3   (USB Serial)"));
        // Serial() sets no baud rate, so 38400 is what an untouched serial setting shows.
        QCOMPARE(Child<QComboBox>(&dialog, "baud")->currentText(), QStringLiteral("38400"));
        QCOMPARE(Button(&dialog, "moveUp")->toolTip(), QStringLiteral("Aufwärts bewegen"));
        QCOMPARE(Button(&dialog, "moveToEnd")->toolTip(), QStringLiteral("Ans Ende der Liste bewegen"));
        QCOMPARE(Button(&dialog, "add")->toolTip(), QStringLiteral("neuen EVC hinzufügen"));
        QCOMPARE(Button(&dialog, "export")->toolTip(), QStringLiteral("Einstellungen exportieren (Alle EVCs)"));
        QCOMPARE(Button(&dialog, "apply")->text(), QStringLiteral("übernehmen"));
        // Nothing answers on the device's port: the worker reports the fault.
        QTRY_COMPARE(Child<QLabel>(&dialog, "modbusState")->text(), QStringLiteral("Modbus Fehler"));
    }

    void pageChecks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("com"); // index in the port choice, -1 none
        QTest::addColumn<QString>("timeout");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<int>("acceptedPort");

        const QString ip = QStringLiteral("127.0.0.1");
        // Modbus addresses 1 to 255 pass: 0 and 256 are refused, 255 is accepted.
        QTest::newRow("address 0") << "0" << true << ip << "1" << -1 << "50" << "Modbusadresse unzulässig" << 0;
        QTest::newRow("address 256") << "256" << true << ip << "1" << -1 << "50" << "Modbusadresse unzulässig" << 0;
        QTest::newRow("address 255") << "255" << true << ip << "1" << -1 << "50" << "" << 1;
        // Each IP row changes only the address text; a last part of 255, all zeros and trailing
        // text are refused.
        QTest::newRow("10.0.0.255") << "1" << true << "10.0.0.255" << "1" << -1 << "50" << "ungültige IP-Adresse" << 0;
        QTest::newRow("0.0.0.0") << "1" << true << "0.0.0.0" << "1" << -1 << "50" << "ungültige IP-Adresse" << 0;
        QTest::newRow("text after the address") << "1" << true << "127.0.0.1x" << "1" << -1 << "50" << "ungültige IP-Adresse" << 0;
        QTest::newRow("address of C") << "1" << true << "127.0.0.5" << "1" << -1 << "50" << "IP-Adresse doppelt belegt\n(C)" << 0;
        QTest::newRow("other text of C's address") << "1" << true << "127.0.0.05" << "1" << -1 << "50" << "" << 1;
        QTest::newRow("port abc over TCP") << "1" << true << ip << "abc" << -1 << "50" << "IP-Port ungültig" << 0;
        QTest::newRow("port 65536 over TCP") << "1" << true << ip << "65536" << -1 << "50" << "IP-Port ungültig" << 0;
        // Over a serial line the port field is not checked, and text that is not a number is saved
        // as 502.
        QTest::newRow("port abc serial becomes 502") << "1" << false << ip << "abc" << 1 << "50" << "" << 502;
        QTest::newRow("serial without port") << "1" << false << ip << "1" << -1 << "50" << "COM-Port fehlt" << 0;
        QTest::newRow("serial on B's port") << "1" << false << ip << "1" << 0 << "50" << "COM-Port doppelt belegt" << 0;
        // The COM port is checked for duplicates only on a serial line; over TCP B's COM3 is kept
        // and saved as it is.
        QTest::newRow("TCP keeping B's port") << "1" << true << ip << "1" << 0 << "50" << "" << 1;
        // Timeouts from 50 to 1000 ms pass; the message names the refused value and the range.
        QTest::newRow("timeout 49") << "1" << true << ip << "1" << -1 << "49"
                                    << "Timeout 49 ms unzulässig.\nBereich ist 50-1000 ms\n" << 0;
        QTest::newRow("timeout 1001") << "1" << true << ip << "1" << -1 << "1001"
                                      << "Timeout 1001 ms unzulässig.\nBereich ist 50-1000 ms\n" << 0;
        QTest::newRow("timeout 1000") << "1" << true << ip << "1" << -1 << "1000" << "" << 1;
        QTest::newRow("timeout 50 with port 2") << "1" << true << ip << "2" << -1 << "50" << "" << 2;
    }

    void pageChecks()
    {
        QFETCH(QString, address);
        QFETCH(bool, tcp);
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(int, com);
        QFETCH(QString, timeout);
        QFETCH(QString, message);
        QFETCH(int, acceptedPort);
        sSiteRig rig;
        rig.AddThreeDevices();
        CScriptedPrompt prompt;
        // A single No answers the one question a failed check asks, so the page keeps the edits
        // and the device stays unchanged.
        prompt.answers = {eMsgAnswer::No};
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        // With no device passed, the page edits device 0, A.
        const sDeviceSettings before = rig.site->Device(0)->Settings();

        Child<QLineEdit>(&dialog, "address")->setText(address);
        Child<QCheckBox>(&dialog, "tcp")->setChecked(tcp);
        Child<QLineEdit>(&dialog, "ipAddress")->setText(ip);
        Child<QLineEdit>(&dialog, "ipPort")->setText(port);
        Child<QComboBox>(&dialog, "comPort")->setCurrentIndex(com);
        Child<QLineEdit>(&dialog, "timeout")->setText(timeout);
        Button(&dialog, "apply")->click();

        const sDeviceSettings after = rig.site->Device(0)->Settings();
        if (!message.isEmpty()) {
            QCOMPARE(prompt.messages, QStringList{Discard(message)});
            QVERIFY(!after.ConnectionDiffers(before));
            QCOMPARE(Child<QLineEdit>(&dialog, "address")->text(), address); // "No": the edits stay
            return;
        }
        // An accepted Apply saves without asking anything.
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(int(after.modbusAddress), address.toInt());
        QCOMPARE(after.isTcp, tcp);
        QCOMPARE(after.ipAddress, ip);
        QCOMPARE(after.ipPort, acceptedPort);
        // Combo index 0 is COM3 and 1 is COM4, from Options; index -1 means no port was chosen.
        QCOMPARE(after.comPort, com < 0 ? QString() : QStringLiteral("COM%1").arg(com + 3));
        QCOMPARE(after.timeoutMs, timeout.toInt());
    }

    void failedCheckOnSelectingAnotherDeviceAsksToDiscard()
    {
        sThreeDeviceDialog shown;
        sSiteRig& rig = shown.rig;
        CDlgDeviceSettings* dialog = shown.dialog.get();
        auto* list = Child<QListWidget>(dialog, "devices");
        auto* address = Child<QLineEdit>(dialog, "address");

        CScriptedPrompt prompt;
        // The first No keeps the dialog on A with its invalid address; the second Yes drops the
        // edits and lets the selection move.
        prompt.answers = {eMsgAnswer::No, eMsgAnswer::Yes};
        address->setText(QStringLiteral("0"));
        list->setCurrentRow(1);
        // Answering No puts the list selection back, so the change of row is undone.
        QCOMPARE(list->currentRow(), 0); // No: stays where it is
        QCOMPARE(address->text(), QStringLiteral("0"));
        list->setCurrentRow(1);
        QCOMPARE(list->currentRow(), 1); // Yes: the changes are dropped and B is shown
        QCOMPARE(Child<QLabel>(dialog, "heading")->text(), QStringLiteral("B"));
        QCOMPARE(prompt.messages, (QStringList{Discard(QStringLiteral("Modbusadresse unzulässig")),
                                               Discard(QStringLiteral("Modbusadresse unzulässig"))}));
        // Neither answer wrote the invalid address: A keeps 1.
        QCOMPARE(int(rig.site->Device(0)->Settings().modbusAddress), 1);
    }

    void changesOnSelectingAnotherDeviceAreConfirmed()
    {
        sThreeDeviceDialog shown;
        sSiteRig& rig = shown.rig;
        CDlgDeviceSettings* dialog = shown.dialog.get();
        auto* list = Child<QListWidget>(dialog, "devices");
        auto* timeout = Child<QLineEdit>(dialog, "timeout");
        CScriptedPrompt prompt;
        // For valid edits the question is whether to save them: No drops them and still moves on,
        // Yes saves them.
        prompt.answers = {eMsgAnswer::No, eMsgAnswer::Yes};

        timeout->setText(QStringLiteral("100"));
        list->setCurrentRow(2);
        QCOMPARE(rig.site->Device(0)->Settings().timeoutMs, 50); // No: dropped, C shown
        // Going back to an unchanged page asks nothing, so exactly two questions are recorded.
        list->setCurrentRow(0);
        QCOMPARE(timeout->text(), QStringLiteral("50"));
        timeout->setText(QStringLiteral("100"));
        list->setCurrentRow(2);
        QCOMPARE(rig.site->Device(0)->Settings().timeoutMs, 100); // Yes: applied
        QCOMPARE(prompt.messages, (QStringList{QStringLiteral("Änderungen speichern?"), QStringLiteral("Änderungen speichern?")}));
    }

    void addingAndOkWithoutChangesRemovesTheNewItem()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        CScriptedPrompt prompt;
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        auto* list = Child<QListWidget>(&dialog, "devices");
        Button(&dialog, "add")->click();
        // The new entry is only in the list; the site still has three devices.
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("neuer EVC 1"));
        QCOMPARE(Child<QLineEdit>(&dialog, "ipAddress")->text(), QString());
        QCOMPARE(Child<QLabel>(&dialog, "modbusState")->text(), QString());
        QCOMPARE(Child<QLabel>(&dialog, "help")->text(), QStringLiteral("bitte wählen Sie eine IP-Adresse"));
        // The new entry is added at the end of the list, and moveUp is disabled for it.
        QVERIFY(!Button(&dialog, "moveUp")->isEnabled());

        // The untouched page fails its address check; dropping the changes drops the item.
        prompt.answers = {eMsgAnswer::Yes};
        // OK runs the page check first; the new entry has no IP address and fails it.
        ClickOk(dialog);
        QCOMPARE(prompt.messages, QStringList{Discard(QStringLiteral("ungültige IP-Adresse"))});
        // Dropping the only change leaves the three devices, and the dialog still closes with
        // Accepted.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(list->count(), 3);
        QCOMPARE(rig.Names(), (QStringList{"A", "B", "C"}));
    }

    void addingWithAnAddressCreatesTheDevice()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        CScriptedPrompt prompt;
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        Button(&dialog, "add")->click();
        Child<QLineEdit>(&dialog, "ipAddress")->setText(QStringLiteral("127.0.0.9"));
        // The second add first accepts the valid new entry and turns it into a site device, then
        // opens another new entry.
        Button(&dialog, "add")->click(); // accepts the page with confirmation, then adds again
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Änderungen speichern?")});
        QCOMPARE(rig.Names(), (QStringList{"A", "B", "C", "neuer EVC 1"}));
        QCOMPARE(rig.site->Device(3)->Settings().ipAddress, QStringLiteral("127.0.0.9"));
        // The new device is stored with visibility 1.
        QCOMPARE(rig.site->Device(3)->Visibility(), 1u);
        // New entries are numbered on: the next one is "neuer EVC 2".
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->currentItem()->text(), QStringLiteral("neuer EVC 2"));
        // An entry that is not yet a device is removed without a confirmation, so the count of
        // messages stays 1.
        Button(&dialog, "delete")->click(); // a new item goes without a question
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->currentItem()->text(), QStringLiteral("neuer EVC 1"));
        QCOMPARE(prompt.messages.size(), 1);
    }

    void emptySiteStartsWithANewDeviceAndOkWithoutChangesCancels()
    {
        sSiteRig rig;
        CScriptedPrompt prompt;
        // An empty site opens straight on a new entry.
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->currentItem()->text(), QStringLiteral("neuer EVC 1"));
        prompt.answers = {eMsgAnswer::Yes};
        ClickOk(dialog);
        QCOMPARE(prompt.messages, QStringList{Discard(QStringLiteral("ungültige IP-Adresse"))});
        // Unlike with existing devices, discarding the only new entry closes the dialog with
        // Rejected.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(rig.site->DeviceCount(), 0);
    }

    void theLastDeviceCannotBeDeleted()
    {
        sSiteRig rig;
        rig.site->AddDevice(Tcp(QStringLiteral("127.0.0.1"), 1), QStringLiteral("A"), 1, 0, 0);
        rig.site->AddDevice(Tcp(QStringLiteral("127.0.0.2"), 1), QStringLiteral("B"), 1, 0, 0);
        CScriptedPrompt prompt;
        // The delete question is asked twice: No keeps B, Yes deletes it.
        prompt.answers = {eMsgAnswer::No, eMsgAnswer::Yes};
        CDlgDeviceSettings dialog(*rig.site, rig.site->Device(1), Options());
        dialog.show();
        QPushButton* remove = Button(&dialog, "delete");
        QVERIFY(remove->isEnabled());
        remove->click();
        QCOMPARE(rig.Names(), (QStringList{"A", "B"}));
        remove->click();
        QCOMPARE(prompt.messages, (QStringList{QStringLiteral("Soll der EVC B wirklich gelöscht werden?"),
                                               QStringLiteral("Soll der EVC B wirklich gelöscht werden?")}));
        QCOMPARE(rig.Names(), QStringList{"A"});
        // After the delete the selection moves to the remaining device.
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->currentItem()->text(), QStringLiteral("A"));
        // With one device left, delete is disabled.
        QVERIFY(!remove->isEnabled());
        // A second entry that is not a device yet does not make the one device deletable.
        Button(&dialog, "add")->click();
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->count(), 2);
        QVERIFY(!remove->isEnabled());
    }

    void aWindowMayKeepADevice()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        // CNotifier is shared by all tests, so the receiver is removed right after the click and
        // before any comparison can end the test early.
        const int receiver = CNotifier::Instance().AddReceiver([](sNotification& notification) {
            if (notification.kind == eNotification::QueryDeleteDevice)
                notification.veto = true;
        });
        CScriptedPrompt prompt;
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        Button(&dialog, "delete")->click();
        CNotifier::Instance().RemoveReceiver(receiver);
        // The veto is asked for before the delete question: nothing is asked and all three devices
        // stay.
        QCOMPARE(prompt.messages, QStringList());
        QCOMPARE(rig.site->DeviceCount(), 3);
    }

    void movesKeepTheItemSelected()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        CDlgDeviceSettings dialog(*rig.site, rig.site->Device(0), Options());
        dialog.show();
        auto* list = Child<QListWidget>(&dialog, "devices");
        // moveUp on the first device leaves the order unchanged.
        Button(&dialog, "moveUp")->click();
        QCOMPARE(rig.Names(), (QStringList{"A", "B", "C"}));
        Button(&dialog, "moveToEnd")->click();
        QCOMPARE(rig.Names(), (QStringList{"B", "C", "A"}));
        Button(&dialog, "moveUp")->click();
        QCOMPARE(rig.Names(), (QStringList{"B", "A", "C"}));
        // The selection follows the moved device, A, to row 1.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("A"));
        QCOMPARE(list->item(0)->text(), QStringLiteral("B"));
        Button(&dialog, "moveToTop")->click();
        QCOMPARE(rig.Names(), (QStringList{"A", "B", "C"}));
        QCOMPARE(list->currentRow(), 0);
    }

    void renameGivesTheDeviceTheNewName()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        CDlgDeviceSettings dialog(*rig.site, rig.site->Device(2), Options());
        dialog.show();
        // The timer must be set before the click, because the click does not return until the
        // modal rename dialog closes; the timer fires inside that dialog's event loop.
        QTimer::singleShot(0, [] {
            QWidget* rename = QApplication::activeModalWidget();
            QVERIFY(rename);
            // The rename dialog's title names the device being renamed.
            QCOMPARE(rename->windowTitle(), QStringLiteral("Umbenennen C"));
            rename->findChild<QLineEdit*>()->setText(QStringLiteral("Eingang Nord"));
            ClickOk(*qobject_cast<QDialog*>(rename));
        });
        Button(&dialog, "rename")->click();
        QCOMPARE(rig.Names(), (QStringList{"A", "B", "Eingang Nord"}));
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->currentItem()->text(), QStringLiteral("Eingang Nord"));
        // The new name reaches the site, the list entry and the page heading.
        QCOMPARE(Child<QLabel>(&dialog, "heading")->text(), QStringLiteral("Eingang Nord"));
    }

    void rightsByLevelAndDeviceMode_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("deviceMode");
        QTest::addColumn<bool>("siteChanges");
        // Monitor changes nothing on the site; device mode takes the site changes away even from
        // Expert.
        QTest::newRow("Monitor") << int(LEVEL_MONITOR) << false << false;
        QTest::newRow("Configurator") << int(LEVEL_CONFIGURATOR) << false << true;
        QTest::newRow("Expert") << int(LEVEL_EXPERT) << false << true;
        QTest::newRow("Expert in device mode") << int(LEVEL_EXPERT) << true << false;
    }

    void rightsByLevelAndDeviceMode()
    {
        QFETCH(int, level);
        QFETCH(bool, deviceMode);
        QFETCH(bool, siteChanges);
        sSiteRig rig(level);
        rig.AddThreeDevices();
        // The dialog is not shown: the enabled states are already set when it is constructed.
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options(deviceMode));
        for (const char* name : {"moveUp", "moveDown", "moveToTop", "moveToEnd", "add", "delete", "rename", "import", "export"})
            QVERIFY2(Button(&dialog, name)->isEnabled() == siteChanges, name);
        // Below Configurator the settings are shown, not edited.
        const bool edits = level >= LEVEL_CONFIGURATOR;
        // The connection kind, IP address and COM port are locked in device mode as well as below
        // Configurator.
        for (const char* name : {"tcp", "ipAddress", "comPort"})
            QVERIFY2(Child<QWidget>(&dialog, name)->isEnabled() == (edits && !deviceMode), name);
        // Baud rate, line format and ignoreMesswerkNr depend on the login level only.
        for (const char* name : {"baud", "lineFormat", "ignoreMesswerkNr"})
            QVERIFY2(Child<QWidget>(&dialog, name)->isEnabled() == edits, name);
        // These line edits become read-only rather than disabled, so their text can still be
        // selected.
        for (const char* name : {"address", "ipPort", "timeout"})
            QVERIFY2(Child<QLineEdit>(&dialog, name)->isReadOnly() == !edits, name);
        QCOMPARE(Button(&dialog, "apply")->isEnabled(), edits);
    }

    // What a Monitor user types cannot reach the device: the fields take no input.
    void monitorCannotChangeAConnection()
    {
        sSiteRig rig(LEVEL_MONITOR);
        rig.AddThreeDevices();
        CScriptedPrompt prompt;
        CDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        dialog.show();
        const sDeviceSettings before = rig.site->Device(0)->Settings();
        // The status line's tooltip has the communication figures of the shown device.
        QVERIFY(Child<QLabel>(&dialog, "modbusState")->toolTip().startsWith(QStringLiteral("requests ")));
        // Typing into the read-only address and clicking the checkbox leave the stored settings as
        // they were.
        QTest::keyClicks(Child<QLineEdit>(&dialog, "address"), QStringLiteral("9"));
        Child<QCheckBox>(&dialog, "ignoreMesswerkNr")->click();
        ClickOk(dialog);
        // OK still closes with Accepted and asks nothing, since no edit got in.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(prompt.messages.isEmpty());
        QVERIFY(!rig.site->Device(0)->Settings().ConnectionDiffers(before));
        QCOMPARE(rig.site->Device(0)->Settings().ignoreMesswerkNr, before.ignoreMesswerkNr);
    }

    void helpLine_data()
    {
        QTest::addColumn<bool>("tcp");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<int>("baudIndex");
        QTest::addColumn<QString>("help");
        // Index 1 of the baud choice is 4800 and index 2 is 9600, as the row names state.
        QTest::newRow("port gone") << false << "COM9" << 4 << "bitte wählen Sie einen COM-Port (COM9 nicht mehr verfügbar)";
        // A stored port that is not offered is named in the help text; an empty port gets the
        // plain request.
        QTest::newRow("no port") << false << "" << 4 << "bitte wählen Sie einen COM-Port";
        QTest::newRow("4800 baud") << false << "COM4" << 1 << "Für einen vernünftigen Betrieb sind mindestens 9600 baud erforderlich";
        QTest::newRow("9600 baud") << false << "COM4" << 2 << "";
        QTest::newRow("TCP without address") << true << "" << 0 << "bitte wählen Sie eine IP-Adresse";
    }

    void helpLine()
    {
        QFETCH(bool, tcp);
        QFETCH(QString, storedPort);
        QFETCH(int, baudIndex);
        QFETCH(QString, help);
        sDeviceSettings settings = Serial(storedPort);
        settings.isTcp = tcp;
        // The page is tested on its own, without a dialog, and with the same port list as the
        // dialog tests.
        CDeviceSettingsPage page(Options().comPorts, false);
        page.Load(settings, nullptr);
        page.findChild<QComboBox*>(QStringLiteral("baud"))->setCurrentIndex(baudIndex);
        // The help text is worked out again after the baud change, and the label shows the same
        // text.
        QCOMPARE(page.HelpText(), help);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("help"))->text(), help);
    }

    void validIpAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("254") << "10.254.254.254" << true;
        // A leading zero in a part is accepted.
        QTest::newRow("leading zero") << "10.0.0.05" << true;
        QTest::newRow("255") << "10.0.0.255" << false;
        QTest::newRow("all zero") << "0.0.0.0" << false;
        // Fewer than four parts, a trailing space, a host name and a negative part are all
        // refused.
        QTest::newRow("three parts") << "10.0.0" << false;
        QTest::newRow("trailing text") << "10.0.0.1 " << false;
        QTest::newRow("host name") << "localhost" << false;
        QTest::newRow("negative") << "10.0.-1.1" << false;
    }

    void validIpAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(IsValidIpAddress(text), valid);
    }

    void exportRefusesTheSiteFilesAndWritesOthers()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        CScriptedPrompt prompt;
        CTestDlgDeviceSettings dialog(*rig.site, nullptr, Options());
        // The site's own file is offered as the export target first, and the export is refused
        // with a message naming the path.
        dialog.chosenPath = rig.site->FilePath();
        Button(&dialog, "export")->click();
        QCOMPARE(prompt.messages, QStringList{QStringLiteral("Export kann nicht nach %1 erfolgen").arg(rig.site->FilePath())});

        dialog.chosenPath = rig.root + QStringLiteral("/export.xml");
        Button(&dialog, "export")->click();
        sSiteFile file;
        QVERIFY(file.Read(dialog.chosenPath));
        // The export keeps the site's order: B, the serial device, is entry 1 with COM3.
        QCOMPARE(file.devices.size(), size_t(3));
        QCOMPARE(file.devices[1].settings.comPort, QStringLiteral("COM3"));
    }

    void importReplacesTheDevicesAfterTheQuestion()
    {
        sSiteRig rig;
        rig.AddThreeDevices();
        sSiteFile file;
        // The client is written to the import file so that the test can check it reaches the
        // site's info.
        file.client = QStringLiteral("Stadtwerke");
        sSiteDevice entry;
        entry.name = QStringLiteral("X");
        entry.settings = Tcp(QStringLiteral("127.0.0.7"), 1);
        file.devices.push_back(entry);
        const QString path = rig.root + QStringLiteral("/import.xml");
        QVERIFY(file.Write(path));

        CScriptedPrompt prompt;
        // Import asks before replacing: No keeps the three devices, Yes replaces them.
        prompt.answers = {eMsgAnswer::No, eMsgAnswer::Yes};
        CTestDlgDeviceSettings dialog(*rig.site, rig.site->Device(2), Options());
        dialog.chosenPath = path;
        Button(&dialog, "import")->click();
        QCOMPARE(rig.site->DeviceCount(), 3);
        Button(&dialog, "import")->click();
        QCOMPARE(prompt.messages, (QStringList{QStringLiteral("Sind Sie sicher?"), QStringLiteral("Sind Sie sicher?")}));
        // After the import the site holds only the imported device, not the old ones plus the new
        // one.
        QCOMPARE(rig.Names(), QStringList{"X"});
        QCOMPARE(rig.site->Info().client, QStringLiteral("Stadtwerke"));
        auto* list = Child<QListWidget>(&dialog, "devices");
        QCOMPARE(list->count(), 1);
        // The list and page are rebuilt and show the imported device.
        QCOMPARE(Child<QLineEdit>(&dialog, "ipAddress")->text(), QStringLiteral("127.0.0.7"));
    }

    void startupEditorReturnsTheEditedNewDevice()
    {
        sSiteRig rig(LEVEL_MONITOR);
        CScriptedPrompt prompt;
        CDeviceSettingsEditor editor(*rig.site, false);
        // The timer fires inside EditDevice's modal dialog, filling the IP address and clicking
        // OK.
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("ipAddress"))->setText(QStringLiteral("127.0.0.3"));
            ClickOk(*qobject_cast<QDialog*>(dialog));
        });
        sSiteDevice fresh;
        fresh.visibility = 1;
        // The device passed in has no name; the returned one gets the name of a new entry.
        const std::optional<sSiteDevice> edited = editor.EditDevice(fresh, true);
        QVERIFY(edited.has_value());
        QCOMPARE(edited->name, QStringLiteral("neuer EVC 1"));
        QCOMPARE(edited->settings.ipAddress, QStringLiteral("127.0.0.3"));
        QCOMPARE(edited->visibility, 1u);
        // EditDevice only returns the entry; adding it to the site is left to the caller.
        QCOMPARE(rig.site->DeviceCount(), 0); // the caller adds it
    }

    void startupEditorEndsWithNothingWhenTheNewDeviceIsUntouched()
    {
        sSiteRig rig(LEVEL_MONITOR);
        CScriptedPrompt prompt;
        CDeviceSettingsEditor editor(*rig.site, false);
        prompt.answers = {eMsgAnswer::Yes};
        QTimer::singleShot(0, [] { ClickOk(*qobject_cast<QDialog*>(QApplication::activeModalWidget())); });
        // An untouched new device fails the IP check; Yes drops it, and EditDevice returns no
        // value.
        QVERIFY(!editor.EditDevice(sSiteDevice(), true).has_value());
        QCOMPARE(prompt.messages, QStringList{Discard(QStringLiteral("ungültige IP-Adresse"))});
    }

    void startupEditorEditsALackingDeviceWithoutTouchingTheSite()
    {
        sSiteRig rig(LEVEL_MONITOR);
        rig.site->AddDevice(Tcp(QStringLiteral("127.0.0.1"), 1), QStringLiteral("A"), 1, 0, 0);
        rig.site->AddDevice(Serial(QString()), QStringLiteral("B"), 1, 0, 0);
        CScriptedPrompt prompt;
        prompt.answers = {eMsgAnswer::No};
        // The dialog edits a copy of B's entry: only this entry is listed, and adding or deleting
        // is not possible.
        CDlgDeviceSettings dialog(*rig.site, CSite::Entry(*rig.site->Device(1)), false, Options());
        dialog.show();
        QCOMPARE(Child<QListWidget>(&dialog, "devices")->count(), 1);
        QVERIFY(!Button(&dialog, "add")->isEnabled());
        QVERIFY(!Button(&dialog, "delete")->isEnabled());
        ClickOk(dialog);
        // B has no COM port, so OK fails; the No answer keeps the dialog open for the fix.
        QCOMPARE(prompt.messages, QStringList{Discard(QStringLiteral("COM-Port fehlt"))});
        QVERIFY(dialog.isVisible());
        // Index 1 is COM4, free because A and C use TCP and only B uses COM3.
        Child<QComboBox>(&dialog, "comPort")->setCurrentIndex(1);
        ClickOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The result is read from EditedEntry, while the site's device B still has no port.
        QCOMPARE(dialog.EditedEntry()->settings.comPort, QStringLiteral("COM4"));
        QCOMPARE(dialog.EditedEntry()->name, QStringLiteral("B"));
        QCOMPARE(rig.site->Device(1)->Settings().comPort, QString());
    }
};

// The test class has Q_OBJECT and is defined in this .cpp, so its moc output is included at the
// end of the file.
KALMEDA_QTEST_MAIN(DlgDeviceSettingsTest)
#include "DlgDeviceSettingsTest.moc"
