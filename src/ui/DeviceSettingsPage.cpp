/*
 * Shows and checks one device's Modbus connection settings against a working copy. Load stores the
 * copy and the device, Fill writes the copy into the widgets, and every edit reruns HelpText so
 * the red help line names what is still missing. A 200 ms timer polls the device's Modbus error
 * state and communication figures into the state label. Check runs ReadFields, which validates the
 * fields in a fixed order and stops at the first failure. Only a passing read that differs from
 * the working copy replaces it, so besides Load, Check is the only place the copy changes.
 */
#include "ui/DeviceSettingsPage.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "modbus/SerialTransport.h"
#include "ui/UiTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// The baud choices; each item keeps its rate as item data, which HelpText compares and ReadFields
// stores.
const int kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600};
// The offered line formats; the first is the fallback when none is selected.
const char* const kLineFormats[] = {"8N1", "8O1", "8E1"};
constexpr int kDefaultBaud = 19200;
// Rates below this are still offered and accepted, but the help line asks for a higher one.
constexpr int kMinimumSensibleBaud = 9600;
// Stored for a serial device whose port field cannot be read; for example "70000" becomes 502.
constexpr int kDefaultIpPort = 502;

// An unsigned decimal number (a leading "-" does not count as one).
bool ReadUnsigned(const QString& text, uint* value)
{
    // Surrounding spaces are allowed, so " 42 " reads as 42.
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1Char('-')))
        return false;
    bool ok = false;
    *value = trimmed.toUInt(&ok);
    // False also for empty text, for text that is not a number and for a number beyond uint;
    // toUInt then leaves 0 in value.
    return ok;
}
} // namespace

bool IsValidIpAddress(const QString& text)
{
    // sscanf would take "-1" as a huge number; a sign never belongs in an address.
    const QByteArray bytes = text.toLatin1();
    if (bytes.contains('-'))
        return false;
    unsigned part[4] = {};
    char after = 0;
    if (std::sscanf(bytes.constData(), "%u.%u.%u.%u%c", &part[0], &part[1], &part[2], &part[3], &after) != 4)
        return false;
    for (unsigned value : part) {
        if (value >= 255)
            return false;
    }
    return part[0] != 0 || part[1] != 0 || part[2] != 0 || part[3] != 0;
}

// Every widget is a child of the page, so Qt deletes them together with it.
CDeviceSettingsPage::CDeviceSettingsPage(std::vector<sComPort> comPorts, bool deviceMode, QWidget* parent)
    : QWidget(parent)
    , m_comPorts(std::move(comPorts))
    , m_deviceMode(deviceMode)
    , m_address(new QLineEdit(this))
    , m_tcp(new QCheckBox(this))
    , m_ipAddress(new QLineEdit(this))
    , m_ipPort(new QLineEdit(this))
    , m_baud(new QComboBox(this))
    , m_lineFormat(new QComboBox(this))
    , m_comPort(new QComboBox(this))
    , m_timeout(new QLineEdit(this))
    , m_ignoreMesswerkNr(new QCheckBox(LoadUiText(TXT_UI_IGNORE_MESSWERK_NR), this))
    , m_modbusState(new QLabel(this))
    , m_help(new QLabel(this))
    , m_stateTimer(new QTimer(this))
{
    m_address->setObjectName(QStringLiteral("address"));
    m_tcp->setObjectName(QStringLiteral("tcp"));
    m_ipAddress->setObjectName(QStringLiteral("ipAddress"));
    m_ipPort->setObjectName(QStringLiteral("ipPort"));
    m_baud->setObjectName(QStringLiteral("baud"));
    m_lineFormat->setObjectName(QStringLiteral("lineFormat"));
    m_comPort->setObjectName(QStringLiteral("comPort"));
    m_timeout->setObjectName(QStringLiteral("timeout"));
    m_ignoreMesswerkNr->setObjectName(QStringLiteral("ignoreMesswerkNr"));
    m_modbusState->setObjectName(QStringLiteral("modbusState"));
    m_help->setObjectName(QStringLiteral("help"));

    // Baud items carry their rate as data; line formats are matched by text, and COM ports carry
    // their port number.
    for (int baud : kBaudRates)
        m_baud->addItem(QString::number(baud), baud);
    for (const char* format : kLineFormats)
        m_lineFormat->addItem(QString::fromLatin1(format));
    // Ports are listed in the order given; a saved port missing from this list leaves no selection
    // in Fill.
    for (const sComPort& port : m_comPorts)
        m_comPort->addItem(ComPortDisplayText(port), port.number);
    m_ignoreMesswerkNr->setToolTip(LoadUiText(TXT_UI_IGNORE_MESSWERK_NR_HINT));
    m_help->setWordWrap(true);
    m_help->setStyleSheet(QStringLiteral("color: #b00000;"));

    // The page stays editable until a caller restricts it; Load does not change this.
    SetEditable(true);

    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(m_timeout);
    timeoutRow->addWidget(new QLabel(LoadUiText(TXT_UI_MILLISECONDS), this));
    timeoutRow->addStretch();

    auto* form = new QFormLayout;
    form->addRow(LoadUiText(TXT_UI_MODBUS_ADDRESS), m_address);
    form->addRow(LoadUiText(TXT_UI_USE_TCP), m_tcp);
    form->addRow(LoadUiText(TXT_UI_IP_ADDRESS), m_ipAddress);
    form->addRow(LoadUiText(TXT_UI_IP_PORT), m_ipPort);
    form->addRow(LoadUiText(TXT_UI_BAUD_RATE), m_baud);
    form->addRow(LoadUiText(TXT_UI_LINE_FORMAT), m_lineFormat);
    form->addRow(LoadUiText(TXT_UI_COM_PORT), m_comPort);
    form->addRow(LoadUiText(TXT_UI_TIMEOUT), timeoutRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_modbusState);
    layout->addLayout(form);
    layout->addWidget(m_ignoreMesswerkNr);
    layout->addWidget(m_help);
    layout->addStretch();

    // Every field edit recomputes the help line, so it follows the widgets rather than the working
    // copy.
    for (QLineEdit* edit : {m_address, m_ipAddress, m_ipPort, m_timeout})
        connect(edit, &QLineEdit::textChanged, this, &CDeviceSettingsPage::RefreshHelp);
    for (QComboBox* choice : {m_baud, m_lineFormat, m_comPort})
        connect(choice, &QComboBox::currentIndexChanged, this, &CDeviceSettingsPage::RefreshHelp);
    connect(m_tcp, &QCheckBox::toggled, this, &CDeviceSettingsPage::RefreshHelp);

    // The worker thread sets the error state; a short poll keeps the text current.
    connect(m_stateTimer, &QTimer::timeout, this, &CDeviceSettingsPage::RefreshModbusState);
    // The timer is a child of the page and stops with it; until Load gives a device the label
    // stays empty.
    m_stateTimer->start(200);
}

void CDeviceSettingsPage::Load(const sDeviceSettings& settings, CDevice* device)
{
    // The copy is kept as the reference: Check compares the read fields against it, and Fill
    // restores it when changes are dropped.
    m_copy = settings;
    m_device = device;
    Fill();
    // Refreshed at once, so the label does not wait for the next timer tick.
    RefreshModbusState();
}

void CDeviceSettingsPage::SetEditable(bool editable)
{
    // In device mode the transport, IP address and COM port stay disabled, even for a user with
    // rights.
    const bool connection = editable && !m_deviceMode;
    m_tcp->setEnabled(connection);
    m_ipAddress->setEnabled(connection);
    m_comPort->setEnabled(connection);
    // Text fields become read-only rather than disabled.
    for (QLineEdit* field : {m_address, m_ipPort, m_timeout})
        field->setReadOnly(!editable);
    m_baud->setEnabled(editable);
    m_lineFormat->setEnabled(editable);
    m_ignoreMesswerkNr->setEnabled(editable);
}

void CDeviceSettingsPage::Fill()
{
    m_address->setText(QString::number(m_copy.modbusAddress));
    m_tcp->setChecked(m_copy.isTcp);
    m_ipAddress->setText(m_copy.ipAddress);
    m_ipPort->setText(QString::number(m_copy.ipPort));
    // Stays -1 when the saved port is not among the listed ones, and HelpText then names it as
    // gone; with two entries of the same name, the later one wins.
    int comIndex = -1;
    for (int i = 0; i < int(m_comPorts.size()); ++i) {
        if (CComPortMap::PortName(m_comPorts[size_t(i)].number) == m_copy.comPort)
            comIndex = i;
    }
    m_comPort->setCurrentIndex(comIndex);
    // A rate or format not in the list falls back to the first item. A saved 115200 shows 2400,
    // which is below the minimum rate the help line asks for.
    m_baud->setCurrentIndex(std::max(0, m_baud->findText(QString::number(m_copy.baud), Qt::MatchExactly)));
    m_lineFormat->setCurrentIndex(std::max(0, m_lineFormat->findText(m_copy.lineFormat, Qt::MatchExactly)));
    m_timeout->setText(QString::number(m_copy.timeoutMs));
    m_ignoreMesswerkNr->setChecked(m_copy.ignoreMesswerkNr);
    // Setting a widget to the value it already has fires no signal, so this call covers a Fill
    // that changed nothing.
    RefreshHelp();
}

QString CDeviceSettingsPage::HelpText() const
{
    // A TCP connection needs only a valid address; the COM port and baud rate are not checked.
    if (m_tcp->isChecked()) {
        if (!IsValidIpAddress(m_ipAddress->text()))
            return LoadUiText(TXT_UI_HELP_CHOOSE_IP_ADDRESS);
        return {};
    }
    if (m_comPort->currentIndex() < 0) {
        QString text = LoadUiText(TXT_UI_HELP_CHOOSE_COM_PORT);
        // The saved port is named when it no longer appears among the ports offered.
        if (!m_copy.comPort.isEmpty())
            text += QStringLiteral(" (") + FormatText(LoadUiText(TXT_UI_HELP_PORT_GONE), m_copy.comPort) + QLatin1Char(')');
        return text;
    }
    // currentData is the rate stored with the item; no selection gives 0, which is also below the
    // minimum.
    if (m_baud->currentData().toInt() < kMinimumSensibleBaud)
        return LoadUiText(TXT_UI_HELP_MINIMUM_BAUD_RATE);
    return {};
}

void CDeviceSettingsPage::RefreshHelp()
{
    m_help->setText(HelpText());
}

QString CDeviceSettingsPage::ModbusStateText() const
{
    // With no device (a new item, or after ForgetDevice) the label is empty, and
    // RefreshModbusState sets no tooltip.
    if (!m_device)
        return {};
    return LoadUiText(TXT_UI_MODBUS) + QLatin1Char(' ')
         + LoadUiText(m_device->Master().ErrorState() ? int(TXT_UI_STATE_ERROR) : int(TXT_OK));
}

void CDeviceSettingsPage::RefreshModbusState()
{
    m_modbusState->setText(ModbusStateText());
    // The figures of the communication since the device started, for whoever looks closer.
    m_modbusState->setToolTip(m_device ? m_device->Master().Reporter().Statistics().Snapshot().Text().replace(QStringLiteral(", "), QStringLiteral("\n"))
                                       : QString());
}

// Starts from the working copy, so fields the page does not show keep their values. A failure
// returns its message while read is only partly filled.
QString CDeviceSettingsPage::ReadFields(const std::vector<sOtherDeviceConnection>& others, sDeviceSettings* read)
{
    *read = m_copy;
    uint address = 0;
    // Valid addresses are 1 to 255; focus moves to the field so the user can correct it after the
    // message.
    if (!ReadUnsigned(m_address->text(), &address) || address < 1 || address > 255) {
        m_address->setFocus();
        return LoadUiText(TXT_UI_MODBUS_ADDRESS_INVALID);
    }
    read->modbusAddress = quint8(address);
    read->isTcp = m_tcp->isChecked();

    read->ipAddress = m_ipAddress->text();
    // A valid address is checked against every other TCP device even when this device uses a
    // serial port; an invalid one fails only for TCP.
    if (IsValidIpAddress(read->ipAddress)) {
        for (const sOtherDeviceConnection& other : others) {
            if (other.settings.isTcp && other.settings.ipAddress == read->ipAddress)
                return LoadUiText(TXT_UI_IP_ADDRESS_DUPLICATE) + FormatText(QStringLiteral("\n(%s)"), other.name);
        }
    } else if (read->isTcp) {
        return LoadUiText(TXT_UI_IP_ADDRESS_INVALID);
    }

    uint port = 0;
    // The port range is 0 to 65535. For a serial device an unreadable port is replaced by the
    // default instead of being refused.
    if (ReadUnsigned(m_ipPort->text(), &port) && port <= 65535)
        read->ipPort = int(port);
    else if (read->isTcp)
        return LoadUiText(TXT_UI_IP_PORT_INVALID);
    else
        read->ipPort = kDefaultIpPort;

    // A missing COM port is an error only for a serial device; a TCP device then stores no port
    // name.
    if (m_comPort->currentIndex() < 0) {
        if (!read->isTcp)
            return LoadUiText(TXT_UI_COM_PORT_MISSING);
        read->comPort.clear();
    } else {
        read->comPort = CComPortMap::PortName(m_comPort->currentData().toInt());
        // Two serial devices may not share a port; TCP devices are skipped in this comparison.
        if (!read->isTcp) {
            for (const sOtherDeviceConnection& other : others) {
                if (!other.settings.isTcp && other.settings.comPort == read->comPort)
                    return LoadUiText(TXT_UI_COM_PORT_DUPLICATE);
            }
        }
    }

    // The fallbacks apply only when a combo box has no selection.
    read->baud = m_baud->currentIndex() >= 0 ? m_baud->currentData().toInt() : kDefaultBaud;
    read->lineFormat = m_lineFormat->currentIndex() >= 0 ? m_lineFormat->currentText() : QString::fromLatin1(kLineFormats[0]);

    uint timeout = 0;
    // On failure timeout stays 0, so the message shows 0 beside the allowed range.
    const bool timeoutRead = ReadUnsigned(m_timeout->text(), &timeout);
    if (!timeoutRead || !CSerialTransport::IsTimeoutValid(int(timeout)))
        return FormatText(LoadUiText(TXT_UI_TIMEOUT_INVALID), int(timeout), CSerialTransport::kMinTimeoutMs,
                          CSerialTransport::kMaxTimeoutMs);
    read->timeoutMs = int(timeout);
    read->ignoreMesswerkNr = m_ignoreMesswerkNr->isChecked();
    return {};
}

ePageCheck CDeviceSettingsPage::Check(bool confirm, const std::vector<sOtherDeviceConnection>& others)
{
    sDeviceSettings read;
    // An empty text means every field passed.
    const QString failure = ReadFields(others, &read);
    if (!failure.isEmpty()) {
        const QString question = failure + QStringLiteral("\n\n") + LoadUiText(TXT_UI_DISCARD_CHANGES) + QLatin1Char('?');
        if (ShowMessage(question, eMsgButtons::YesNo) != eMsgAnswer::Yes)
            return ePageCheck::Refused;
        // Yes drops the changes: Fill rewrites the widgets from the unchanged working copy.
        Fill();
        return ePageCheck::Unchanged;
    }
    // Only the connection fields, as ConnectionDiffers compares them, and the flag count; an equal
    // read leaves the copy as it was.
    const bool differs = read.ConnectionDiffers(m_copy) || read.ignoreMesswerkNr != m_copy.ignoreMesswerkNr;
    if (!differs)
        return ePageCheck::Unchanged;
    // Without confirm (OK, Apply) a differing page is taken at once; with confirm, a No discards
    // the edits just as a dropped failure does.
    if (confirm
        && ShowMessage(LoadUiText(TXT_UI_SAVE_CHANGES) + QLatin1Char('?'), eMsgButtons::YesNo) != eMsgAnswer::Yes) {
        Fill();
        return ePageCheck::Unchanged;
    }
    // The working copy becomes the read values, which callers take from WorkingCopy.
    m_copy = read;
    return ePageCheck::Changed;
}
