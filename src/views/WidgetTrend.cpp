/*
 * Shows a chart of one trend set's channels over a selectable time window, one point per second.
 * SetDevice chooses a CTrendSource (log player or live monitor) and refills the window list.
 * Rebuild recreates the x and y arrays for the current window and fills them from the source. The
 * one-second timer calls Refresh, which either rebuilds (the source, the window or the play
 * position changed) or appends newly available seconds with FillUpTo and pushes them with
 * SendData. m_filledTo marks how far the points are filled. m_y has one vector per channel,
 * index-aligned with the chart's series.
 */
#include "views/WidgetTrend.h"

#include "devices/Device.h"
#include "recording/DlgLogPlayer.h"
#include "base/UiText.h"
#include "ui/WindowDevice.h"
#include "views/Chart.h"
#include "views/PEPrint.h"
#include "views/PlotCatalog.h"
#include "views/PlotList.h"
#include "views/TrendExport.h"
#include "views/ViewsTexts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>

#include <cmath>
#include <memory>

namespace {
constexpr int kChartHeight = 260;
constexpr int kLineWeight = 1;
// -1 is never a window length, so it can tag the extra entry's user data.
constexpr int kWholeLogEntry = -1; // the window entry's data for "Alle Log Daten"

sSettings* Settings()
{
    return CPlotCatalog::Instance().Environment().settings;
}
} // namespace

// The initial set is clamped into the list: 9 with seven sets gives 6.
CWidgetTrend::CWidgetTrend(int initialSet, QWidget* parent)
    : CWidget(parent)
    , m_set(std::clamp(initialSet, 0, int(CTrendSet::All().size()) - 1))
    , m_sets(new QListWidget(this))
    , m_windows(new QListWidget(this))
    , m_chart(new CChart(this))
{
    int longest = 0;
    for (const CTrendSet& set : CTrendSet::All()) {
        m_sets->addItem(set.Name());
        longest = std::max(longest, m_sets->fontMetrics().horizontalAdvance(set.Name()));
    }
    // Wide enough for the longest set name plus 10 pixels, and at least kMinSetListWidth.
    m_sets->setFixedWidth(std::max(kMinSetListWidth, longest + 10));
    // Both lists show all their entries (at most seven) without scrolling.
    const int listHeight = m_sets->sizeHintForRow(0) * int(CTrendSet::All().size()) + 2 * m_sets->frameWidth();
    m_sets->setFixedHeight(listHeight);
    m_sets->setCurrentRow(m_set);
    m_windows->setFixedHeight(listHeight);
    m_chart->SetColours({});
    m_chart->SetDateTimeAxis(true);
    m_chart->SetYAutoscale(true);
    m_chart->SetLegendVisible(true);
    m_chart->setMinimumHeight(kChartHeight);
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);
    FillWindowList();

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_sets, 0, 0);
    layout->addWidget(m_windows, 0, 1);
    layout->addWidget(m_chart, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    connect(m_sets, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            SelectSet(row);
    });
    connect(m_windows, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Each entry's user data holds its length in seconds, or kWholeLogEntry.
        const int seconds = item->data(Qt::UserRole).toInt();
        seconds == kWholeLogEntry ? SelectWholeLog() : SelectWindow(seconds);
    });
    connect(m_chart, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // The menu is built anew for each request, so "undo zoom" appears only while zoomed. The
        // unique_ptr deletes the menu after exec returns.
        std::unique_ptr<QMenu> menu(BuildContextMenu());
        menu->exec(m_chart->mapToGlobal(position));
    });
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &CWidgetTrend::Refresh);
    m_timer.start();
}

CTrendSource CWidgetTrend::SourceOf(CDevice* device) const
{
    // A null device gives a default source, which later checks treat through IsValid. A device fed
    // by the log player gets a log source; any other device gets a live source.
    if (!device)
        return {};
    if (const CDlgLogPlayer* player = CDlgLogPlayer::Of(*device))
        return CTrendSource::Log(device->Monitor(), &player->Data());
    return CTrendSource::Live(device->Monitor());
}

void CWidgetTrend::FillWindowList()
{
    m_windows->clear();
    for (int seconds : TrendWindowLengths()) {
        auto* item = new QListWidgetItem(TrendWindowLabel(seconds), m_windows);
        item->setData(Qt::UserRole, seconds);
    }
    // The whole-log entry exists only for a log source.
    if (m_source.IsLog()) {
        auto* item = new QListWidgetItem(LoadUiText(TXT_VIEW_ALL_LOG_DATA), m_windows);
        item->setData(Qt::UserRole, kWholeLogEntry);
    }
    SyncWindowList();
}

void CWidgetTrend::SyncWindowList()
{
    // The row whose data matches is selected. If no row matches, the current row stays as it is.
    const int wanted = m_wholeLog ? kWholeLogEntry : m_length;
    for (int row = 0; row < m_windows->count(); ++row) {
        if (m_windows->item(row)->data(Qt::UserRole).toInt() == wanted)
            m_windows->setCurrentRow(row);
    }
}

void CWidgetTrend::SetDevice(CDevice* device)
{
    m_device = device;
    m_source = SourceOf(device);
    // Without a log, whole-log mode ends. m_length keeps the chosen length for the live window.
    if (!m_source.IsLog())
        m_wholeLog = false;
    FillWindowList();
    Rebuild();
}

void CWidgetTrend::SelectSet(int set)
{
    // Out-of-range sets are ignored. The row check keeps the list's own currentRowChanged from
    // setting the row again.
    if (set < 0 || set >= int(CTrendSet::All().size()))
        return;
    m_set = set;
    if (m_sets->currentRow() != set)
        m_sets->setCurrentRow(set);
    Rebuild();
}

void CWidgetTrend::SelectWindow(int seconds)
{
    m_length = seconds;
    m_wholeLog = false;
    SyncWindowList();
    // The zoom is dropped so that no zoom of the previous time range remains.
    m_chart->ResetZoom();
    Rebuild();
}

void CWidgetTrend::SelectWholeLog()
{
    if (!m_source.IsLog())
        return;
    m_wholeLog = true;
    SyncWindowList();
    Rebuild();
}

void CWidgetTrend::Rebuild()
{
    const std::vector<sTrendWert>& channels = CTrendSet::All()[size_t(m_set)].Channels();
    // The window is the whole recording, or a live window ending near the source's current second.
    m_window = m_wholeLog ? m_source.WholeLog() : LiveTrendWindow(m_source.Now(), m_source.Available(), m_length);
    m_x.resize(m_window.length);
    // One x per second: start 1000 and length 3 give 1000, 1001 and 1002.
    for (int point = 0; point < m_window.length; ++point)
        m_x[point] = double(m_window.start + point);
    // All points start as NaN and become values only as FillUpTo reaches them.
    m_y.assign(channels.size(), QVector<double>(m_window.length, std::nan("")));
    m_filledTo = m_window.start;
    // Seconds appear on the axis only for windows of 60 seconds or less.
    m_chart->SetDateTimeFormat(m_window.length <= 60 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    m_chart->SetXRange(double(m_window.start), double(m_window.End()));
    m_chart->SetSeriesCount(int(channels.size()));
    ApplyStyles();
    // The whole log is filled to its end. Live windows are filled to now + 1, so the current
    // second is included.
    FillUpTo(m_wholeLog ? m_window.End() : m_source.Now() + 1);
    SendData();
}

void CWidgetTrend::ApplyStyles()
{
    const std::vector<sTrendWert>& channels = CTrendSet::All()[size_t(m_set)].Channels();
    for (size_t series = 0; series < channels.size(); ++series)
        m_chart->SetSeriesStyle(int(series), QColor::fromRgb(PlotPalette()[series]), kLineWeight,
                                m_source.ChannelName(channels[series].channel));
}

void CWidgetTrend::Refresh()
{
    // Comparing sources catches the player starting or stopping. SetDevice then derives everything
    // anew.
    if (SourceOf(m_device) != m_source) {
        // The player started or stopped feeding the device.
        SetDevice(m_device);
        return;
    }
    // An invalid source, or the whole log, gets no new seconds.
    if (!m_source.IsValid() || m_wholeLog)
        return; // nothing new comes
    const qint64 now = m_source.Now();
    const sTrendWindow followed = FollowTrendWindow(m_window, now, m_source.Available());
    // A play position moved back leaves points that are no longer history.
    if (followed != m_window || now + 1 < m_filledTo)
        Rebuild();
    else if (FillUpTo(now + 1))
        SendData();
}

bool CWidgetTrend::FillUpTo(qint64 to)
{
    // Returns false when nothing new is asked, so Refresh skips SendData.
    if (!m_source.IsValid() || to <= m_filledTo)
        return false;
    const std::vector<sTrendWert>& channels = CTrendSet::All()[size_t(m_set)].Channels();
    for (size_t series = 0; series < channels.size(); ++series)
        FillTrendPoints(m_source, channels[series].channel, m_window, m_filledTo, to, m_y[series]);
    m_filledTo = to;
    return true;
}

void CWidgetTrend::SendData()
{
    for (size_t series = 0; series < m_y.size(); ++series)
        m_chart->SetSeriesData(int(series), m_x, m_y[series]);
    m_chart->Redraw();
}

QMenu* CWidgetTrend::BuildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(LoadUiText(TXT_VIEW_EXPORT), this, [this] { CTrendExport::Run(*m_chart, Settings(), this); });
    menu->addAction(LoadUiText(TXT_VIEW_PRINT), this, [this] {
        CPEPrint::Run(*m_chart, QString(), CTrendSet::All()[size_t(m_set)].Name(), Settings(), this);
    });
    if (m_chart->IsZoomed())
        menu->addAction(LoadUiText(TXT_VIEW_UNDO_ZOOM), m_chart, [this] { m_chart->ResetZoom(); });
    return menu;
}

void CWidgetTrend::showEvent(QShowEvent* event)
{
    CWidget::showEvent(event);
    if (!m_device)
        SetDevice(WindowDevice(this));
}

void CWidgetTrend::OnNotification(sNotification& notification)
{
    // Rows follow the order of CTrendSet::All(), as the constructor added them, so each row is
    // renamed by the set at the same index.
    if (notification.kind == eNotification::LanguageChanged)
        for (int row = 0; row < m_sets->count(); ++row)
            m_sets->item(row)->setText(CTrendSet::All()[size_t(row)].Name());
    if (const std::optional<CDevice*> device = FollowedDevice(this, m_device, notification))
        SetDevice(*device);
}
