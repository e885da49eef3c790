/*
 * Fills a single-selection list with two fixed log types and one entry per archive. Row changes
 * made by the user emit LogTypeChosen; the changes made inside Rebuild do not, because m_filling
 * is set.
 */
#include "views/ListLogs.h"

#include "base/UiText.h"
#include "matrix/ArchiveCfg.h"
#include "views/ViewsTexts.h"

CListLogs::CListLogs(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_filling && row >= 0)
            emit LogTypeChosen(row);
    });
}

void CListLogs::Rebuild(const CArchivesCfg& archives, const CLanguageTable& texts, int logType)
{
    m_filling = true;
    clear();
    addItem(LoadUiText(TXT_VIEW_DEVICE_HISTORY));
    addItem(LoadUiText(TXT_VIEW_MODBUS_MESSAGES));
    for (int i = 0; i < archives.Count(); ++i)
        addItem(archives.At(i)->Title(texts));
    // An out-of-range type falls back to the history. For example, two archives give four rows, so
    // logType 5 selects row 0.
    setCurrentRow(logType >= 0 && logType < count() ? logType : kHistory);
    m_filling = false;
}

QString CListLogs::LogTypeText() const
{
    return currentItem() ? currentItem()->text() : QString();
}
