/*
 * Keeps one device's state and sends its reads and writes through its own Modbus master. The
 * constructor builds the master, the monitor and the reference data and loads the conversion
 * library; Start and Stop then manage the master and the monitor's lifetime. Every value
 * definition is first resolved against the matrix version in m_werte, and only then are ranges
 * registered or writes sent. A write turns text into host bytes, swaps them to wire order, queues
 * them at the master and may add a history entry. IsOnline reads only the atomics m_monitorAlive
 * and m_notIdentified, and Stop clears m_monitorAlive before the monitor is deleted.
 */
#include "devices/Device.h"

#include "base/LoginLevel.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "devices/DeviceHistory.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceReference.h"
#include "devices/DevicesTexts.h"
#include "devices/PolledRegisters.h"
#include "devices/Site.h"
#include "matrix/BitState.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "matrix/ValueBytes.h"
#include "modbus/MbId.h"

#include <cstring>
#include <optional>

namespace {
// Maps the device's connection fields onto the master's settings; Settings() maps them back.
// ignoreMesswerkNr is not part of this mapping because the device keeps it itself, so a new
// connection field must be added in both places.
sModbusSettings ModbusSettings(const sDeviceSettings& settings)
{
    sModbusSettings modbus;
    modbus.address = settings.modbusAddress;
    modbus.useTcp = settings.isTcp;
    modbus.ipAddress = settings.ipAddress;
    modbus.ipPort = settings.ipPort;
    modbus.serial.portName = settings.comPort;
    modbus.serial.baudRate = settings.baud;
    modbus.serial.lineFormat = settings.lineFormat;
    modbus.serial.timeoutMs = settings.timeoutMs;
    return modbus;
}
} // namespace

// Any stored state other than confirmed starts as unknown, so a stored 2 (mismatch) becomes 0. The
// matrix version starts as the newest installed one until identification sets the version the
// device reports, and m_monitorAlive is set only once the monitor exists.
CDevice::CDevice(CSite& site, const QString& name, quint32 visibility, quint32 messwerkNr, int messwerkState)
    : m_site(site)
    , m_name(name)
    , m_visibility(visibility)
    , m_messwerkNr(messwerkNr)
    , m_messwerkState(messwerkState == MESSWERK_CONFIRMED ? MESSWERK_CONFIRMED : MESSWERK_UNKNOWN)
    , m_werte(site.Catalog().NewestVersion())
{
    m_library.Load();
    m_master = std::make_unique<CModbusMaster>(*this, site.Environment().portMapFile,
                                               site.Environment().backgroundMessages);
    m_monitor = std::make_unique<CDeviceMonitor>(*this);
    m_monitorAlive = true;
    m_reference = std::make_unique<CDeviceReference>(*this);
}

// Stop ends the parameter job and deletes the monitor first. The job and the bit states are reset
// before the master, because they use it.
CDevice::~CDevice()
{
    Stop();
    m_parameterJob.reset();
    m_errorBits.reset();
    m_statusBits.reset();
    m_master.reset();
    m_library.Unload();
}

// The null check on the master covers a device whose master has already been reset.
bool CDevice::IsOnline() const
{
    return m_master && !m_master->ErrorState() && m_monitorAlive.load() && !m_notIdentified.load();
}

// 0 when no matrix version is set.
int CDevice::BlockEndRegister(int registerNumber) const
{
    const CDeviceWerte* werte = m_werte.load();
    return werte ? werte->BlockEndRegister(registerNumber) : 0;
}

void CDevice::SetName(const QString& name)
{
    if (name == m_name)
        return;
    // The old name is kept so the reference data can move away from it.
    const QString oldName = m_name;
    m_name = name;
    m_master->UpdateDeviceName();
    m_reference->NewName(oldName);
}

// Unlike the setters, this neither saves the site nor broadcasts, and it clamps the state the same
// way the constructor does.
void CDevice::AssignStoredValues(quint32 visibility, quint32 messwerkNr, int messwerkState)
{
    m_visibility = visibility;
    m_messwerkNr = messwerkNr;
    m_messwerkState = messwerkState == MESSWERK_CONFIRMED ? MESSWERK_CONFIRMED : MESSWERK_UNKNOWN;
}

// The site is saved before the broadcast. At level Expert the change is stored and saved but not
// broadcast.
void CDevice::SetVisibility(quint32 visibility)
{
    if (visibility == m_visibility)
        return;
    m_visibility = visibility;
    m_site.Save();
    if (m_site.LoginLevel() != LEVEL_EXPERT)
        CNotifier::Instance().Broadcast(eNotification::VisibilityChanged, this);
}

void CDevice::SetCounterFactor(float factor)
{
    // Compared bit for bit: a factor that is not a number would otherwise differ every time.
    if (std::memcmp(&factor, &m_counterFactor, sizeof factor) == 0)
        return;
    m_counterFactor = factor;
    CNotifier::Instance().Broadcast(eNotification::CounterFactorChanged, this);
}

// Takes the state as given, including mismatch, with no clamping and no save; the caller saves the
// site.
void CDevice::SetMesswerk(quint32 expected, int state)
{
    m_messwerkNr = expected;
    m_messwerkState = state;
}

// The version bit is 0 while no matrix version is set. The library pointer refers to this device's
// member, so it is valid only while the device exists.
sConversionDevice CDevice::ConversionDevice() const
{
    const CDeviceWerte* werte = m_werte.load();
    return {werte ? werte->VersionBit() : 0u, m_counterFactor, &m_library};
}

QString CDevice::CalibrationSwitchText() const
{
    return LoadUiText(CalibrationSwitchOpen() ? TXT_DEV_CALIBRATION_SWITCH_OPEN : TXT_DEV_CALIBRATION_SWITCH_CLOSED);
}

QString CDevice::CodeWordText() const
{
    return LoadUiText(CodeWordFree() ? TXT_DEV_CODE_WORD_FREE : TXT_DEV_CODE_WORD_LOCKED);
}

// otherKind is kept only for a device that is not identified; marking it identified always clears
// it, even when otherKind is passed as true.
void CDevice::MarkIdentified(bool identified, bool otherKind)
{
    m_notIdentified = !identified;
    m_otherKind = !identified && otherKind;
}

// Replaces any bit states created earlier.
void CDevice::CreateBitStates(const CBitsCfgBase& errorTable, const CBitsCfgBase& statusTable)
{
    m_errorBits = std::make_unique<CBitState>(errorTable);
    m_statusBits = std::make_unique<CBitState>(statusTable);
}

void CDevice::ApplySettings(const sDeviceSettings& settings, bool restart)
{
    // The comparison must run before SetSettings, because afterwards Settings() would already
    // return the new values and never differ. With restart false, the settings are only stored.
    const bool differs = Settings().ConnectionDiffers(settings);
    m_master->SetSettings(ModbusSettings(settings));
    m_ignoreMesswerkNr = settings.ignoreMesswerkNr;
    if (differs && restart)
        m_master->ApplySettings();
}

sDeviceSettings CDevice::Settings() const
{
    const sModbusSettings modbus = m_master->Settings();
    sDeviceSettings settings;
    settings.isTcp = modbus.useTcp;
    settings.modbusAddress = modbus.address;
    settings.ipAddress = modbus.ipAddress;
    settings.ipPort = modbus.ipPort;
    settings.comPort = modbus.serial.portName;
    settings.baud = modbus.serial.baudRate;
    settings.lineFormat = modbus.serial.lineFormat;
    settings.timeoutMs = modbus.serial.timeoutMs;
    settings.ignoreMesswerkNr = m_ignoreMesswerkNr;
    return settings;
}

// Which field is used follows the master's stored useTcp, not the settings last passed in.
QString CDevice::ConnectionAddress() const
{
    const sModbusSettings modbus = m_master->Settings();
    return modbus.useTcp ? modbus.ipAddress : modbus.serial.portName;
}

bool CDevice::IsTcp() const
{
    return m_master->Settings().useTcp;
}

// A Stop deletes the monitor, so a restart creates it again. The monitor is reset even when the
// master fails to start, and the result returned is the master's.
bool CDevice::Start()
{
    if (!m_monitor) {
        m_monitor = std::make_unique<CDeviceMonitor>(*this);
        m_monitorAlive = true;
    }
    const bool started = m_master->Start();
    ResetMonitor();
    return started;
}

void CDevice::Stop()
{
    // The job is asked to stop and waited for, so it has finished before the master's worker
    // stops.
    if (m_parameterJob) {
        m_parameterJob->RequestStop();
        m_parameterJob->Wait();
    }
    if (m_master)
        m_master->Stop();
    // The monitor's ranges go before the monitor; readers on other threads see it gone first.
    m_monitorAlive = false;
    m_monitor.reset();
}

void CDevice::ResetMonitor()
{
    if (m_monitor)
        m_monitor->Reset();
}

// nullptr when the device's version lacks the value.
const CDeviceValue* CDevice::Resolve(const CDeviceValue* value) const
{
    return CMatrixCatalog::Resolve(value, m_werte.load());
}

// The variable unit comes first, then the references in their listed order; helpers missing from
// the device's version are skipped.
std::vector<const CDeviceValue*> CDevice::HelperValues(const CDeviceValue& resolved) const
{
    std::vector<const CDeviceValue*> helpers;
    if (resolved.IsVariableUnit())
        if (const CDeviceValue* unit = Resolve(resolved.variableUnit))
            helpers.push_back(unit);
    for (const CDeviceValue::sReference& reference : resolved.references)
        if (const CDeviceValue* referenced = Resolve(reference.value))
            helpers.push_back(referenced);
    return helpers;
}

bool CDevice::AddValueRanges(CMbId& handle, const CDeviceValue* value)
{
    const CDeviceValue* resolved = Resolve(value);
    if (!resolved)
        return false;
    // Only the main range decides the result; the results of adding helper ranges are ignored.
    const bool added = handle.Add(*this, resolved->registerNumber, resolved->registerCount);
    for (const CDeviceValue* helper : HelperValues(*resolved))
        handle.Add(*this, helper->registerNumber, helper->registerCount);
    return added;
}

// Mirrors AddValueRanges, removing by register number the main range and the same helper ranges.
void CDevice::RemoveValueRanges(CMbId& handle, const CDeviceValue* value)
{
    const CDeviceValue* resolved = Resolve(value);
    if (!resolved)
        return;
    handle.Remove(*this, resolved->registerNumber);
    for (const CDeviceValue* helper : HelperValues(*resolved))
        handle.Remove(*this, helper->registerNumber);
}

bool CDevice::ParameterSelected(const CDeviceValue* value, const CDevice& device, bool parametersOnly)
{
    // Without parametersOnly, every value passes, even one the device's version lacks.
    if (!parametersOnly)
        return true;
    const CDeviceValue* resolved = device.Resolve(value);
    return resolved && resolved->access != ACCESS_ANZEIGEWERT;
}

bool CDevice::WriteValue(CDeviceValue* value, const QString& text, const CMbId* consumer, bool history, QObject* window,
                         qintptr cookie)
{
    const sConversionDevice conversion = ConversionDevice();
    QString oldText;
    // The old text is taken from the consumer's polled registers before the write is queued, so it
    // shows the value before the change.
    if (consumer)
        oldText = DisplayText(conversion, value, CPolledRegisters(*this, *consumer), sOutputForm::Screen());
    QByteArray hostBytes;
    // True means the write was queued, not that the device has taken it.
    if (!TextToRaw(conversion, value, text, hostBytes) || !WriteRaw(value, hostBytes, window, cookie))
        return false;
    const CDeviceHistory* deviceHistory = m_site.Environment().history;
    if (history && deviceHistory) {
        // Not null here, because WriteRaw succeeds only when the value resolves for this version.
        CDeviceValue* resolved = CMatrixCatalog::Resolve(value, m_werte.load());
        deviceHistory->Append(m_name, CDeviceHistory::ValueWrittenText(resolved->Text(), resolved->macro,
                                                                       resolved->type == T_CODE16, oldText,
                                                                       WrittenText(*resolved, text, hostBytes, consumer)));
    }
    return true;
}

QString CDevice::WrittenText(CDeviceValue& resolved, const QString& typed, QByteArrayView hostBytes,
                             const CMbId* consumer)
{
    // The written bytes in the form the screen shows them: a counter keeps the decimals of the
    // counter factor and a truncated digit is not claimed as written. A text only the conversion
    // library could make (which needs the references polled) stays as typed.
    std::optional<CPolledRegisters> references;
    // Without a consumer no references are polled, so a text that only the library can make comes
    // back unavailable and the typed text, trimmed, is recorded instead.
    if (consumer)
        references.emplace(*this, *consumer);
    const QString shown = DisplayTextFromRaw(ConversionDevice(), &resolved, hostBytes, sOutputForm::Screen(),
                                             references ? &*references : nullptr);
    return shown == kTextUnavailable ? typed.trimmed() : shown;
}

bool CDevice::WriteRaw(CDeviceValue* value, QByteArrayView hostBytes, QObject* window, qintptr cookie)
{
    const CDeviceValue* resolved = Resolve(value);
    // The byte count must be exactly two per register: a value with 2 registers needs 4 bytes, so
    // 3 or 6 bytes are refused before anything is queued.
    if (!resolved || resolved->registerCount < 1 || resolved->registerCount > CModbusMaster::kMaxBlockRegisters
        || hostBytes.size() != 2 * resolved->registerCount)
        return false;
    // The value's type decides how host bytes are ordered on the wire.
    const QByteArray wire = SwapWireOrder(resolved->type, hostBytes);
    CModbusMaster::sMbBuffer* buffer = CModbusMaster::sMbBuffer::Create();
    std::memcpy(buffer->data, wire.constData(), size_t(wire.size()));
    m_master->QueueWriteRegisters(resolved->registerNumber, resolved->registerCount, buffer, window, cookie);
    buffer->Release();
    return true;
}
