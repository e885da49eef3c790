/*
 * Reads a chosen list of a device's values through the device's polling and turns them into a
 * ParameterSet. The values come either from a parameter selection or from a macro list; headings
 * and values with register counts a block cannot hold are dropped. Start registers the values'
 * register ranges in m_handle and a timer calls Check every kPollMs. Check reports progress and
 * ends the read through End as Finished, Failed or Cancelled, emitting Ended. Result returns
 * values only after Finished, while the handle still holds the bytes.
 */
#include "protocols/ParameterReader.h"

#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueBytes.h"

#include <algorithm>

namespace {
// Values that the handle can read: no heading, a register count a block can hold.
bool Readable(const CDeviceValue* value)
{
    // The register count must lie in 1..kMaxBlockRegisters; a value with zero registers, or more
    // than one block holds, is skipped.
    return !value->IsHeading() && value->registerCount >= 1 && value->registerCount <= CModbusMaster::kMaxBlockRegisters;
}

std::vector<CDeviceValue*> SelectedValues(const CDevice& device, bool parametersOnly)
{
    std::vector<CDeviceValue*> values;
    if (const CDeviceWerte* werte = device.Werte()) {
        for (CDeviceValue* value : werte->Values()) {
            // The order follows the value table.
            if (Readable(value) && CDevice::ParameterSelected(value, device, parametersOnly))
                values.push_back(value);
        }
    }
    return values;
}

std::vector<CDeviceValue*> NamedValues(const CDevice& device, const QStringList& macros)
{
    std::vector<CDeviceValue*> values;
    if (const CDeviceWerte* werte = device.Werte()) {
        for (const QString& macro : macros) {
            CDeviceValue* value = werte->Find(macro);
            // Unknown macros, unreadable values and repeats are skipped; a macro listed twice
            // keeps the place of its first occurrence.
            if (value && Readable(value) && std::find(values.begin(), values.end(), value) == values.end())
                values.push_back(value);
        }
    }
    return values;
}
} // namespace

CParameterReader::CParameterReader(CDevice& device, bool parametersOnly, QObject* parent)
    : CParameterReader(device, SelectedValues(device, parametersOnly), parent)
{
}

CParameterReader::CParameterReader(CDevice& device, const QStringList& macros, QObject* parent)
    : CParameterReader(device, NamedValues(device, macros), parent)
{
}

CParameterReader::CParameterReader(CDevice& device, std::vector<CDeviceValue*> values, QObject* parent)
    : QObject(parent)
    , m_device(device)
    , m_values(std::move(values))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &CParameterReader::Check);
}

CParameterReader::~CParameterReader() = default;

void CParameterReader::SetLimits(int stallMs, int offlineMs)
{
    m_stallMs = stallMs;
    m_offlineMs = offlineMs;
}

void CParameterReader::Start()
{
    // Ranges from an earlier run are cleared, so Start can be called again.
    m_handle.RemoveAll();
    for (const CDeviceValue* value : m_values)
        m_device.AddValueRanges(m_handle, value);
    // -1 is never a done count, so the first Check always emits Progress.
    m_lastDone = -1;
    m_sinceProgress.start();
    m_sinceOnline.start();
    m_state = eState::Running;
    m_timer.start();
    // Checking at once lets a handle that is already complete finish without waiting for the
    // timer.
    Check();
}

void CParameterReader::Cancel()
{
    if (m_state == eState::Running)
        End(eState::Cancelled);
}

void CParameterReader::Check()
{
    if (m_state != eState::Running)
        return;
    const int done = Done();
    // Any change in the done count counts as progress and restarts the stall clock.
    if (done != m_lastDone) {
        m_lastDone = done;
        m_sinceProgress.restart();
        emit Progress(done, Total());
    }
    const bool online = m_device.IsOnline();
    if (online)
        m_sinceOnline.restart();
    // Finished needs the device online and every range valid; otherwise the read fails after more
    // than m_offlineMs offline or more than m_stallMs without progress.
    if (online && m_handle.AllValid())
        End(eState::Finished);
    else if (m_sinceOnline.elapsed() > m_offlineMs || m_sinceProgress.elapsed() > m_stallMs)
        End(eState::Failed);
}

void CParameterReader::End(eState state)
{
    m_timer.stop();
    m_state = state;
    // The bytes of a finished read stay in the handle for Result; the others are not needed.
    if (state != eState::Finished)
        m_handle.RemoveAll();
    // Ended is emitted after the state is set, so receivers that ask State or Result see the final
    // state.
    emit Ended(state);
}

ParameterSet CParameterReader::Result(const sConfigFileForm& form) const
{
    ParameterSet set;
    // The set is empty unless the read finished.
    if (m_state != eState::Finished)
        return set;
    const sConversionDevice conversion = m_device.ConversionDevice();
    const CPolledRegisters source(m_device, m_handle);
    set.reserve(m_values.size());
    for (CDeviceValue* value : m_values) {
        QByteArray wire(2 * value->registerCount, '\0');
        // A value whose registers cannot be read from the handle is left out, and the rest of the
        // set is still built.
        if (!m_handle.Read(m_device, value->registerNumber, value->registerCount, reinterpret_cast<quint8*>(wire.data())))
            continue;
        // The wire bytes are reordered according to the value's type before they are converted.
        set.push_back(MakeParWert(conversion, value, SwapWireOrder(value->type, wire), source, form));
    }
    return set;
}
