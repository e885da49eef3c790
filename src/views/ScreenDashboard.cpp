/*
 * Builds the dashboard's scrolled content: a top row with the device picture and the status
 * display, and the trend widgets in a grid beneath them. It saves and restores each trend area's
 * chosen set and window length as the screen's state, reading the elements back in the same order
 * they were written.
 */
#include "views/ScreenDashboard.h"

#include "base/Settings.h"
#include "protocols/WidgetStatusDisplay.h"
#include "views/TrendSet.h"
#include "views/WidGetDeviceElectronics.h"
#include "views/WidgetTrend.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

// The member array and the two-by-two grid both assume this count, so a change to it breaks the
// build here rather than the layout.
static_assert(CWidgetTrend::kDashboardAreaCount == 4, "the dashboard lays out four trend areas");

CScreenDashboard::CScreenDashboard(QWidget* parent)
    : CScreenScrollable(SCREEN_DASHBOARD, parent)
{
    QWidget* content = ScrolledContent();
    m_electronics = new CWidGetDeviceElectronics(content);
    m_statusDisplay = new CWidgetStatusDisplay(content);
    auto* top = new QHBoxLayout;
    top->addWidget(m_electronics, 0, Qt::AlignTop);
    top->addWidget(m_statusDisplay, 0, Qt::AlignLeft | Qt::AlignTop);
    // The stretch keeps both top widgets packed at the left.
    top->addStretch();

    // The trend areas start with the first four trend sets.
    auto* trends = new QGridLayout;
    for (int area = 0; area < int(m_trends.size()); ++area) {
        m_trends[size_t(area)] = new CWidgetTrend(area, content);
        // Row is area / 2 and column is area % 2; for example, area 3 goes to row 1, column 1.
        trends->addWidget(m_trends[size_t(area)], area / 2, area % 2);
    }

    auto* layout = new QVBoxLayout(content);
    layout->addLayout(top);
    layout->addLayout(trends);
    layout->addStretch();
}

void CScreenDashboard::SaveState(xmlNodePtr element) const
{
    CScreenScrollable::SaveState(element);
    // Writes one trend element per area in array order; RestoreState assigns them back by that
    // same order.
    for (const CWidgetTrend* trend : m_trends) {
        xmlNodePtr area = AddXmlChild(element, "trend");
        AddXmlChild(area, "set", QString::number(trend->SelectedSet()));
        AddXmlChild(area, "window", QString::number(trend->WindowLength()));
    }
}

void CScreenDashboard::RestoreState(xmlNodePtr element)
{
    CScreenScrollable::RestoreState(element);
    const int setCount = int(CTrendSet::All().size());
    const std::vector<int>& lengths = TrendWindowLengths();
    size_t area = 0;
    // Only trend elements advance the area index; other children are skipped, and trend elements
    // beyond the fourth are ignored.
    for (xmlNodePtr child = element ? element->children : nullptr; child && area < m_trends.size();
         child = child->next) {
        if (!IsXmlElement(child, "trend"))
            continue;
        CWidgetTrend* trend = m_trends[area++];
        const std::optional<int> set = ParseXmlInt(XmlValue(child, "set").value_or(QString()));
        // With five trend sets, only indexes 0 to 4 are taken.
        if (set && *set >= 0 && *set < setCount)
            trend->SelectSet(*set);
        const std::optional<int> window = ParseXmlInt(XmlValue(child, "window").value_or(QString()));
        // The window must match one of the offered lengths exactly.
        if (window && std::find(lengths.begin(), lengths.end(), *window) != lengths.end())
            trend->SelectWindow(*window);
    }
}
