#pragma once

#include "ui/Widget.h"
#include "views/TrendSet.h"

#include <QTimer>
#include <QVector>

class CChart;
class CDevice;
class QListWidget;
class QMenu;

// A trend area of the dashboard: the list of trend sets, the list of time windows and below them
// a chart of the chosen set's channels over the window, one point per second. It follows the
// window's device, appends the newest seconds every second and moves its window on by fifths;
// while the log player feeds the device it shows the log up to the play position, or the whole
// recording ("Alle Log Daten").
class CWidgetTrend final : public CWidget
{
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;
    static constexpr int kMinSetListWidth = 160;
    // The dashboard has this many trend areas.
    static constexpr int kDashboardAreaCount = 4;

    explicit CWidgetTrend(int initialSet, QWidget* parent = nullptr);

    void SetDevice(CDevice* device);
    CDevice* Device() const { return m_device; }

    // The set by its position in CTrendSet::All().
    void SelectSet(int set);
    int SelectedSet() const { return m_set; }
    // A window length of TrendWindowLengths(), or the whole recording while a log feeds the device.
    void SelectWindow(int seconds);
    void SelectWholeLog();
    int WindowLength() const { return m_window.length; }
    bool ShowsWholeLog() const { return m_wholeLog; }
    sTrendWindow Window() const { return m_window; }
    bool ShowsLog() const { return m_source.IsLog(); }

    // Takes the newest seconds (or everything anew when the source or the window changed).
    void Refresh();

    CChart* Chart() const { return m_chart; }
    QListWidget* SetList() const { return m_sets; }
    QListWidget* WindowList() const { return m_windows; }
    // The chart's context menu as offered now.
    QMenu* BuildContextMenu();

protected:
    void OnNotification(sNotification& notification) override;
    void showEvent(QShowEvent* event) override;

private:
    CTrendSource SourceOf(CDevice* device) const;
    void FillWindowList();
    void SyncWindowList();
    void Rebuild();
    void ApplyStyles();
    // Reads the seconds from the filled ones up to before `to` into the points; false when none.
    bool FillUpTo(qint64 to);
    void SendData();

    CDevice* m_device = nullptr;
    CTrendSource m_source;
    int m_set = 0;
    int m_length = kDefaultTrendWindow; // the chosen length, kept while the whole log is shown
    bool m_wholeLog = false;
    sTrendWindow m_window;
    qint64 m_filledTo = 0; // seconds before this are in the points
    QVector<double> m_x;
    std::vector<QVector<double>> m_y;
    QListWidget* m_sets;
    QListWidget* m_windows;
    CChart* m_chart;
    QTimer m_timer{this};
};
