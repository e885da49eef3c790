#pragma once

#include "devices/DeviceJob.h"
#include "devices/DeviceSettings.h"
#include "matrix/ConversionLibrary.h"
#include "matrix/ValueConversion.h"
#include "modbus/ModbusDevice.h"
#include "modbus/ModbusMaster.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class CBitState;
class CBitsCfgBase;
class CDeviceMonitor;
class CDeviceReference;
class CDeviceValue;
class CDeviceWerte;
class CMbId;
class CSite;

// One configured device of the site: its name and connection, its own Modbus master, the
// matrix version that describes it, and what the program keeps while it is connected
// (measuring-unit number, visibility, counter factor, status word, identification and the
// monitor with the standard values). Everything runs on the UI thread except the calls of the
// master's worker and of other consumers' threads into the IModbusDevice operations, which
// read atomic fields only.
class CDevice final : public IModbusDevice
{
public:
    // Measuring-unit states.
    enum eMesswerkState : int {
        MESSWERK_UNKNOWN = 0,
        MESSWERK_CONFIRMED = 1,
        MESSWERK_MISMATCH = 2, // the user declared the new number impossible: check the connection
    };

    // Creates the master, the monitor and the reference data and loads the conversion library.
    // The site then applies the connection settings and starts the device.
    CDevice(CSite& site, const QString& name, quint32 visibility, quint32 messwerkNr, int messwerkState);
    // Stops the device if it still runs.
    ~CDevice() override;
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    // IModbusDevice
    CModbusMaster& Master() override { return *m_master; }
    // The online test: the master reports no connection fault, the monitor exists and the
    // device is not marked as not identified.
    bool IsOnline() const override;
    int BlockEndRegister(int registerNumber) const override;
    QString Name() const override { return m_name; }

    CSite& Site() const { return m_site; }

    // A new name: the master logs under it and the reference file moves to it.
    void SetName(const QString& name);

    // Values stored in the site file, taken as they are (loading a site).
    void AssignStoredValues(quint32 visibility, quint32 messwerkNr, int messwerkState);

    quint32 Visibility() const { return m_visibility; }
    // When the value changes: stores it, saves the site and, below level Expert, broadcasts the
    // visibility change.
    void SetVisibility(quint32 visibility);
    float CounterFactor() const { return m_counterFactor; }
    // When the factor changes: stores it and broadcasts the change.
    void SetCounterFactor(float factor);

    // Measuring-unit check data.
    quint32 MesswerkNr() const { return m_messwerkNr; }
    int MesswerkState() const { return m_messwerkState; }
    bool IgnoreMesswerkNr() const { return m_ignoreMesswerkNr; }
    void SetMesswerk(quint32 expected, int state);

    // The matrix version in use (the newest installed one until identified) and the version
    // number the device reported (-1 until then).
    CDeviceWerte* Werte() const { return m_werte.load(); }
    void SetWerte(CDeviceWerte* werte) { m_werte = werte; }
    int MatrixVersionRead() const { return m_matrixVersionRead; }
    void SetMatrixVersionRead(int number) { m_matrixVersionRead = number; }
    // What conversions need: version bit, counter factor and conversion library.
    sConversionDevice ConversionDevice() const;

    // The latest "StatusRegister0" sample: bit 2 the calibration switch, bit 1 code-word access.
    quint16 StatusWord() const { return m_statusWord; }
    void SetStatusWord(quint16 word) { m_statusWord = word; }
    bool CalibrationSwitchOpen() const { return (m_statusWord & 0x4) != 0; }
    bool CodeWordFree() const { return (m_statusWord & 0x2) != 0; }
    // "Eichschalter offen"/"geschlossen", "Codewort: Zugriff frei"/"gesperrt".
    QString CalibrationSwitchText() const;
    QString CodeWordText() const;

    // Identification: a device marked not identified fails the online test, so every read of
    // its values fails. otherKind: marked because it reported another device type.
    bool MarkedNotIdentified() const { return m_notIdentified.load(); }
    void MarkIdentified(bool identified, bool otherKind = false);
    bool IsOtherKind() const { return m_otherKind; }
    // Consecutive identification reads that failed; see CDeviceIdentification.
    int IdentificationFailures() const { return m_identificationFailures; }
    void SetIdentificationFailures(int count) { m_identificationFailures = count; }

    // nullptr once the device is stopped.
    CDeviceMonitor* Monitor() const { return m_monitor.get(); }
    CDeviceReference& Reference() const { return *m_reference; }
    // The parameter job, attached by its subsystem when first needed; nullptr before.
    IDeviceJob* ParameterJob() const { return m_parameterJob.get(); }
    void SetParameterJob(std::unique_ptr<IDeviceJob> job) { m_parameterJob = std::move(job); }
    const CConversionLibrary& Library() const { return m_library; }
    // nullptr until the site creates them after loading.
    CBitState* ErrorBits() const { return m_errorBits.get(); }
    CBitState* StatusBits() const { return m_statusBits.get(); }
    void CreateBitStates(const CBitsCfgBase& errorTable, const CBitsCfgBase& statusTable);
    // While the log player feeds the device, its bit states follow the log, not the live samples.
    bool IsReplayed() const { return m_replayed; }
    void SetReplayed(bool replayed) { m_replayed = replayed; }

    // Copies the connection settings into the master and the ignore flag into the device; with
    // restart set, a changed connection field reconnects.
    void ApplySettings(const sDeviceSettings& settings, bool restart);
    sDeviceSettings Settings() const;
    // The connection's address as the user knows it: the IP address or the COM port.
    QString ConnectionAddress() const;
    bool IsTcp() const;

    // Starts the master and resets the monitor (identification from scratch).
    bool Start();
    // Ends the parameter job, stops the master's worker and deletes the monitor.
    void Stop();
    // Monitor back to state 0 and one tick at once: fresh standard values, identification.
    void ResetMonitor();

    // A consumer shows a value: registers the range of the definition valid for the device's
    // version and those of its helper values. False when the version lacks the value.
    bool AddValueRanges(CMbId& handle, const CDeviceValue* value);
    void RemoveValueRanges(CMbId& handle, const CDeviceValue* value);
    // The values whose registers a value's text needs as well, for the device's version: its
    // variable unit and its conversion references (read by the conversion library).
    std::vector<const CDeviceValue*> HelperValues(const CDeviceValue& resolved) const;

    // The choice of protocols and configuration files: every value passes, or with
    // parametersOnly the settable parameters (access category other than display value) of
    // the device's version.
    static bool ParameterSelected(const CDeviceValue* value, const CDevice& device, bool parametersOnly);

    // Writes a typed text: converts it (false when it does not convert; nothing is sent) and
    // queues the write at the master. With a consumer handle the current display text is the
    // old value of the history entry; with history set the write is entered in the device
    // history, its new value being the written bytes as the screen shows them (a counter with
    // its decimals). window/cookie: UM_MODBUS_RESULT at the end of the job.
    bool WriteValue(CDeviceValue* value, const QString& text, const CMbId* consumer, bool history,
                    QObject* window = nullptr, qintptr cookie = 0);
    // Writes raw bytes in host order (the register count of the definition valid for the
    // device's version); false when the version lacks the value or the size does not fit.
    bool WriteRaw(CDeviceValue* value, QByteArrayView hostBytes, QObject* window = nullptr, qintptr cookie = 0);

private:
    // The definition valid for the device's version.
    const CDeviceValue* Resolve(const CDeviceValue* value) const;
    // The new value of a write's history entry.
    QString WrittenText(CDeviceValue& resolved, const QString& typed, QByteArrayView hostBytes, const CMbId* consumer);

    CSite& m_site;
    QString m_name;
    quint32 m_visibility = 0;
    float m_counterFactor = 1.0f;
    quint32 m_messwerkNr = 0;
    bool m_ignoreMesswerkNr = false;
    int m_messwerkState = MESSWERK_UNKNOWN;
    std::atomic<CDeviceWerte*> m_werte{nullptr};
    int m_matrixVersionRead = -1;
    quint16 m_statusWord = 0;
    bool m_replayed = false;
    std::atomic<bool> m_notIdentified{false};
    bool m_otherKind = false;
    int m_identificationFailures = 0;
    CConversionLibrary m_library;
    // The master outlives the monitor and the bit states that use it.
    std::unique_ptr<CModbusMaster> m_master;
    std::unique_ptr<CDeviceMonitor> m_monitor;
    std::atomic<bool> m_monitorAlive{false};
    std::unique_ptr<CDeviceReference> m_reference;
    std::unique_ptr<CBitState> m_errorBits;
    std::unique_ptr<CBitState> m_statusBits;
    // Last, so that it goes before the master whose ranges it may hold.
    std::unique_ptr<IDeviceJob> m_parameterJob;
};
