#pragma once

#include "workflow/WorkflowBinding.h"
#include "workflow/WorkflowFile.h"
#include "workflow/WorkflowNavigator.h"

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <libxml/tree.h>

#include <map>
#include <memory>

class CDevice;
class CGridValues;
class CSite;
class CWorkflowPage;
class QPushButton;
class QWebEngineView;
struct sValueList;

// The workflow window: runs one workflow for one device of the site, screen by screen. Each
// screen shows its values in the value grid above and its page in the embedded browser below,
// whose elements show live values and whose write forms write into the device; "Zurück",
// "Weiter" (on a final screen "OK"), up to two extra buttons and "Abbrechen" move through the
// screens. The window closes itself when its device leaves the site.
class CDlgWorkflow : public QDialog
{
    Q_OBJECT
public:
    // Opens a workflow file for a device in a window of its own (deleted when closed). A file
    // that cannot be read gives a window without screens.
    static CDlgWorkflow* Open(const QString& path, CDevice& device, QWidget* parent = nullptr);
    // Opens the window a saved window configuration describes ("dlgworkflow"): the stored
    // device, or the site's first one when it is gone; nullptr when the workflow file or every
    // device is missing.
    static CDlgWorkflow* Restore(xmlNodePtr element, CSite& site, QWidget* parent = nullptr);

    CDlgWorkflow(sWorkflow workflow, CDevice& device, QWidget* parent = nullptr);
    ~CDlgWorkflow() override;

    // Writes the window's state into a "dlgworkflow" element: workflow, device (site index),
    // left, top, right, bottom and show (1 normal, 2 minimised, 3 maximised).
    void SaveState(xmlNodePtr element) const;

    const sWorkflow& Workflow() const { return m_workflow; }
    const CWorkflowNavigator& Navigator() const { return m_navigator; }
    CDevice& Device() const { return *m_device; }
    // The binding of the page shown (nullptr while a page loads).
    const CWorkflowBinding* Binding() const { return m_binding.get(); }
    CWorkflowPage* Page() const { return m_page; }
    CGridValues* Grid() const { return m_grid; }
    // The browser navigation that showed the current page completed and its elements are bound
    // (counts the pages bound since the window opened).
    int PagesBound() const { return m_pagesBound; }
    // The writes sent from pages since the window opened.
    int WritesSent() const { return m_writesSent; }

    // The update of every second: bound elements get their new texts.
    void UpdatePage();

signals:
    // The page of a screen was bound to the device.
    void PageBound();

protected:
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    void ApplySize();
    void ShowCurrentScreen();
    void UpdateButtons();
    void UpdateTitle();
    void LoadPage(const sWorkflowScreen& screen);
    void PageLoaded(bool ok);
    void BindPage(const QVariant& scanned, int generation);
    void SendChanges(const std::vector<sPageChange>& changes);
    bool CheckNavigation(const QUrl& url, bool isMainFrame);
    void WritePosted(const QByteArray& data);
    void WriteEnded(qintptr cookie, int status);
    void NextClicked();
    void BackClicked();
    void GoTo(const QString& id);
    void DevicesChanged();

    sWorkflow m_workflow;
    CWorkflowNavigator m_navigator;
    CDevice* m_device;
    std::unique_ptr<sValueList> m_list;
    std::unique_ptr<CWorkflowBinding> m_binding;
    CGridValues* m_grid = nullptr;
    QWebEngineView* m_view = nullptr;
    CWorkflowPage* m_page = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_extra[2] = {nullptr, nullptr};
    QPushButton* m_cancel = nullptr;
    QTimer m_timer;
    QUrl m_screenPage;   // the page the current screen loads (empty for inline HTML)
    int m_generation = 0; // counts page loads; answers of the page for an older load are dropped
    bool m_loadExpected = false; // the next completed load is a page the program loaded or let the page go to
    int m_pagesBound = 0;
    int m_writesSent = 0;
    qintptr m_lastCookie = 0;
    std::map<qintptr, QString> m_pendingWrites; // cookie: the written value's text
};
