#pragma once

#include "base/Notifications.h"
#include "views/ValueList.h"

#include <QString>
#include <QTableView>
#include <QTimer>

#include <map>
#include <memory>

class CCsvRecorder;
class CDevice;
class CGridColumnWidths;
class CGridValuesModel;

// The value grid of the list screens: one row per shown value of a list (a fixed header row,
// columns device, coordinate, text, value, unit and Modbus address), refreshed every second,
// editable by Configurator and Expert, with the definition's tooltip on the coordinate cell. It
// subscribes its rows' values for polling and can record them into a CSV file. Its timer keeps
// running while its screen is hidden, since it drives a running recording.
//
// The grid answers the closing question (QueryClose) and the device-deletion question
// (QueryDeleteDevice, subject the device) itself: while recording it asks whether to stop and
// sets the veto on No. It also drops rows whose device has left the site (DevicesChanged).
class CGridValues : public QTableView
{
    Q_OBJECT
public:
    // Columns of the grid.
    enum eColumn : int {
        COLUMN_DEVICE = 0,     // only when the list shows several devices
        COLUMN_COORDINATE = 1,
        COLUMN_TEXT = 2,       // takes the width the others leave
        COLUMN_VALUE = 3,
        COLUMN_UNIT = 4,
        COLUMN_ADDRESS = 5,    // only with the "ModbusColumn" setting
        COLUMN_COUNT = 6,
    };
    // The part of a coordinate cell, from its left edge, where the pointer shows the tooltip.
    static constexpr int kToolTipZone = 20;

    explicit CGridValues(QWidget* parent = nullptr);
    // Closes a running recording's file.
    ~CGridValues() override;

    // Shows a list for the device the window shows (either may be nullptr: an empty grid).
    // While recording, the rows stay as they are and the list is applied when the recording
    // stops. The list pointer must stay valid until the next SetList (the screen forgets a list
    // on ListChanging).
    void SetList(CDevice* device, const sValueList* list);
    // The list and device last given to SetList (also while a recording holds the old rows).
    const sValueList* List() const { return m_list; }
    CDevice* Device() const { return m_device; }

    // "<device>: <list title>", or the list title alone when the list shows several devices;
    // empty without a list. Describes the rows shown (while recording, the recorded ones).
    QString Title() const;
    // True when the shown list shows several devices (the screen draws a marker for them).
    bool ShowsSeveralDevices() const { return m_shownSeveral; }
    int RowCount() const;

    // Recomputes the column widths from the grid's width, even after the user dragged borders.
    void ApplyColumnWidths();
    // The refresh of every timer tick: the value and unit texts of the rows on the screen are
    // converted again (when painted); the others only when they come into view.
    void RefreshValues();

    bool IsRecording() const;
    // Seconds since the recording started (0 when not recording).
    int ElapsedSeconds() const;
    // "Dauer hh:mm:ss" for the screen header.
    QString DurationText() const;
    // Shows the recording dialog and starts recording the current rows; false on Cancel, when
    // the file cannot be opened (after a message), without rows, or when already recording.
    bool StartRecording();
    // Stops without asking and closes the file.
    void StopRecording();
    // Asks the stop question while recording: true (recording stopped) on Yes or when not
    // recording, false on No.
    bool AskStopRecording();
    // The interval the next recording dialog proposes.
    int RecordingInterval() const { return m_interval; }

    // The tooltip at a point of the grid's viewport (empty: none).
    QString ToolTipAt(const QPoint& point) const;

signals:
    // A recording started or stopped.
    void RecordingChanged(bool recording);
    // The title (or the several-devices marker) changed.
    void TitleChanged(const QString& title);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    virtual void OnNotification(sNotification& notification);

private:
    struct sPendingWrite
    {
        QString valueText;
        QString deviceName;
    };

    void Tick();
    void Rebuild();
    void DevicesChanged();
    void ApplyColumnVisibility();
    void FitColumns();
    bool Write(int row, const QString& text);
    void WriteEnded(qintptr cookie, int status);

    CGridValuesModel* m_model;
    std::unique_ptr<CCsvRecorder> m_recorder;
    QTimer m_timer;
    // What SetList was given last.
    const sValueList* m_list = nullptr;
    CDevice* m_device = nullptr;
    bool m_pendingList = false; // SetList came while recording: apply it at the stop
    // What the rows show (kept apart from m_list, which the catalogue may free while recording).
    bool m_hasShownList = false;
    sValueList m_shown; // its titles and kind, without entries
    bool m_shownSeveral = false;
    CDevice* m_shownDevice = nullptr;

    CGridColumnWidths* m_widths = nullptr;
    int m_interval = 1;
    qintptr m_lastWrite = 0;
    std::map<qintptr, sPendingWrite> m_pendingWrites;
};
