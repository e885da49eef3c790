/*
 * Saves the open windows into a "winconf" XML document and opens them again from one. Build walks
 * the window lists: WriteMainFrame gives each main window a "mainframe" element, and
 * curve-correction and workflow windows write their own elements. Read accepts a file only when
 * its root is "winconf" with the current version. Open walks the root's children in file order,
 * creating main windows through OpenMainFrame. RestoreByUser chains the steps: a close query to
 * every window, the file chooser, Read, closing the other windows, Open, and closing the calling
 * window only when a main window opened. Rectangles are stored with right and bottom exclusive, so
 * WriteMainFrame writes left plus width and StoredRect subtracts it back.
 */
#include "ui/WindowConfig.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "curvecorr/DlgKennKorr.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "ui/MainForm.h"
#include "ui/MainFrame.h"
#include "ui/UiTexts.h"
#include "ui/WindowConfigTexts.h"
#include "ui/Screen.h"
#include "ui/WindowLists.h"
#include "ui/WindowPlacement.h"
#include "workflow/DlgWorkflow.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QScreen>

#include <array>

namespace {
// The screens' elements, in screen order.
constexpr std::array<const char*, SCREEN_STATUS + 1> kScreenElements = {
    "CScreenSite",   "CScreenDashboard", "CScreenDeviceValues", "CScreenCustomLists",
    "CScreenPlots",  "CScreenLogs",      "CScreenErrors",       "CScreenStatus"};

// A missing child is passed on as an empty string, so an absent element and an empty value are
// parsed alike.
std::optional<int> ChildInt(xmlNodePtr element, const char* name)
{
    return ParseXmlInt(XmlValue(element, name).value_or(QString()));
}

CDevice* NamedDevice(const CSite* site, xmlNodePtr element, const char* name)
{
    const QString device = XmlValue(element, name).value_or(QString());
    // Without a site, or when the element names no device, the result is nullptr; otherwise it is
    // whatever FindDevice finds for the name.
    return site && !device.isEmpty() ? site->FindDevice(device) : nullptr;
}

// The stored rectangle (right and bottom exclusive, as in the placement record), when complete.
std::optional<QRect> StoredRect(xmlNodePtr element)
{
    const std::optional<int> left = ChildInt(element, "left");
    const std::optional<int> top = ChildInt(element, "top");
    const std::optional<int> right = ChildInt(element, "right");
    const std::optional<int> bottom = ChildInt(element, "bottom");
    // All four coordinates must parse, or no rectangle is used and the window keeps the geometry
    // it was created with.
    if (!left || !top || !right || !bottom)
        return std::nullopt;
    // With exclusive edges, left 100 and right 900 give a width of 800, with no off-by-one
    // correction.
    return QRect(*left, *top, *right - *left, *bottom - *top);
}

const QString& FileFilter()
{
    // The function-local static is built on the first call and shared by every dialog after that.
    static const QString filter = QStringLiteral("OrbiskDEVICE Windows Configuration (*.dmw)");
    return filter;
}

// The chosen file, or nothing when the user cancels.
QString ChooseFile(QWidget* parent, QFileDialog::AcceptMode mode)
{
    QFileDialog chooser(parent, LoadUiText(TXT_UI_CHOOSE_DMW_FILE), FileDialogStartFolder(), FileFilter());
    chooser.setAcceptMode(mode);
    // Opening demands an existing file, while saving accepts any name, including a new one.
    chooser.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // A name typed without an extension gets ".dmw" appended.
    chooser.setDefaultSuffix(QStringLiteral("dmw"));
    // An empty string is the cancel signal that both callers test for.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    const QString path = chooser.selectedFiles().constFirst();
    // Remembers the folder of the chosen path so that the next chooser starts there.
    RememberFileDialogFolder({}, path);
    return path;
}

QRect ScreenAround(const QRect& rect)
{
    // The screen holding the rectangle's centre, else the primary one. With no screen at all, the
    // rectangle is its own bound and FitToScreen returns it unchanged.
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : rect;
}
} // namespace

namespace WindowConfig {

void WriteMainFrame(const CMainFrame& frame, xmlNodePtr element)
{
    // normalGeometry is used when valid, so a maximised window stores its restored size rather
    // than the full screen.
    const QRect normal = frame.normalGeometry().isValid() ? frame.normalGeometry() : frame.geometry();
    AddXmlChild(element, "left", QString::number(normal.left()));
    AddXmlChild(element, "top", QString::number(normal.top()));
    // Right and bottom are written as left plus width and top plus height (exclusive), as
    // StoredRect reads them.
    AddXmlChild(element, "right", QString::number(normal.left() + normal.width()));
    AddXmlChild(element, "bottom", QString::number(normal.top() + normal.height()));
    // Maximised is tested before minimised, so only one state is written even if both flags are
    // set.
    const int show = frame.isMaximized()   ? sWindowPlacement::SHOW_MAXIMISED
                     : frame.isMinimized() ? sWindowPlacement::SHOW_MINIMISED
                                           : sWindowPlacement::SHOW_NORMAL;
    AddXmlChild(element, "show", QString::number(show));
    // An empty name is written when no device is current; OpenMainFrame then falls back to the
    // site's first device.
    AddXmlChild(element, "device", frame.CurrentDevice() ? frame.CurrentDevice()->Name() : QString());
    AddXmlChild(element, "deviceall", frame.AllDevicesSelection() ? frame.AllDevicesSelection()->Name() : QString());
    AddXmlChild(element, "tab", QString::number(frame.Form()->CurrentKind()));
    // The loop index is both the screen kind passed to Screen() and the index of the element name,
    // so kScreenElements must stay in screen order.
    for (int kind = 0; kind < int(kScreenElements.size()); ++kind)
        frame.Form()->Screen(kind)->SaveState(AddXmlChild(element, kScreenElements[size_t(kind)]));
}

CMainFrame* OpenMainFrame(xmlNodePtr element, const sContext& context)
{
    CDevice* device = NamedDevice(context.site, element, "device");
    // Falls back to the first device when the named one is missing or gone from the site.
    if (!device && context.site && context.site->DeviceCount() > 0)
        device = context.site->Device(0);
    // Used when "tab" is missing or does not parse; without settings the dashboard is shown.
    const int startScreen = context.settings ? context.settings->startmaske : SCREEN_DASHBOARD;
    CMainFrame* frame = CMainFrame::Open(device, NamedDevice(context.site, element, "deviceall"),
                                         ChildInt(element, "tab").value_or(startScreen));
    if (!frame)
        return nullptr;
    // The stored rectangle is fitted into the screen it lies on, so a window saved on a screen
    // that is now smaller or absent still opens fully visible.
    if (const std::optional<QRect> rect = StoredRect(element))
        frame->setGeometry(FitToScreen(*rect, ScreenAround(*rect)));
    // Of the show states only maximised matters: a window does not open minimised.
    if (ChildInt(element, "show") == sWindowPlacement::SHOW_MAXIMISED)
        frame->setWindowState(frame->windowState() | Qt::WindowMaximized);
    // Screens without an element keep the state the new window gave them.
    for (int kind = 0; kind < int(kScreenElements.size()); ++kind)
        if (xmlNodePtr screen = XmlChild(element, kScreenElements[size_t(kind)]))
            frame->Form()->Screen(kind)->RestoreState(screen);
    return frame;
}

XmlDoc Build()
{
    // Element order follows the lists: all main windows first, then curve-correction windows, then
    // workflow windows. Firmware windows are not written.
    XmlDoc doc = NewXmlDoc("winconf");
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    SetXmlAttribute(root, "version", kVersion);
    const CWindowLists& lists = CWindowLists::Instance();
    // The static_casts rely on each list holding only windows of its own type.
    for (QWidget* window : lists.Windows(CWindowLists::MAIN_WINDOWS))
        WriteMainFrame(*static_cast<CMainFrame*>(window), AddXmlChild(root, "mainframe"));
    for (QWidget* window : lists.Windows(CWindowLists::CURVE_CORRECTION_WINDOWS))
        static_cast<CDlgKennKorr*>(window)->SaveState(AddXmlChild(root, "dlgkennkorr"));
    for (QWidget* window : lists.Windows(CWindowLists::WORKFLOW_WINDOWS))
        static_cast<CDlgWorkflow*>(window)->SaveState(AddXmlChild(root, "dlgworkflow"));
    return doc;
}

bool Save(const QString& path)
{
    const XmlDoc doc = Build();
    return SaveXmlFile(doc.get(), path);
}

XmlDoc Read(const QString& path)
{
    // eXmlWarning::Show lets the reader report a file that does not parse; such a file gives a
    // null document here.
    XmlDoc doc = ReadXmlFile(path, eXmlWarning::Show);
    xmlNodePtr root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!doc)
        return nullptr;
    // A wrong root name or any version other than kVersion is reported with the root's line (0
    // without a root), and the document is dropped.
    if (!IsXmlElement(root, "winconf") || XmlIntAttribute(root, "version") != kVersion) {
        ShowXmlReadError(path, root ? int(xmlGetLineNo(root)) : 0,
                         QStringLiteral("a window configuration (\"winconf\", version %1) was expected").arg(kVersion));
        return nullptr;
    }
    return doc;
}

void SaveByUser(CMainFrame& frame)
{
    const QString path = ChooseFile(&frame, QFileDialog::AcceptSave);
    // An empty path means the user cancelled, so nothing is saved and nothing is reported.
    if (!path.isEmpty() && !Save(path))
        ShowMessage(FormatText(LoadUiText(TXT_WINCONF_SAVE_FAILED), path));
}

void RestoreByUser(CMainFrame& frame)
{
    // Every window is asked before anything closes, so none is left half-closed by a refusal.
    sNotification question{eNotification::QueryClose};
    // DeliverToAll stops at the first window that sets the veto. The flag is read afterwards to
    // abort before the file chooser even opens.
    CWindowLists::Instance().DeliverToAll(question);
    if (question.veto)
        return;
    const QString path = ChooseFile(&frame, QFileDialog::AcceptOpen);
    if (path.isEmpty())
        return;
    // A file that cannot be used keeps the windows as they are.
    const XmlDoc doc = Read(path);
    if (!doc)
        return;
    const CWindowLists& lists = CWindowLists::Instance();
    // Windows returns a freshly built list, so a window that leaves its list while closing does
    // not disturb this loop. The calling frame is skipped and stays open until the file's windows
    // exist.
    for (CWindowLists::eList list : {CWindowLists::FIRMWARE_WINDOWS, CWindowLists::WORKFLOW_WINDOWS,
                                     CWindowLists::CURVE_CORRECTION_WINDOWS, CWindowLists::MAIN_WINDOWS})
        for (QWidget* window : lists.Windows(list))
            if (window != &frame)
                window->close();
    CKalmedaApp* app = CKalmedaApp::Instance();
    // Settings are passed only when the application object exists; OpenMainFrame and
    // CDlgKennKorr::Restore must cope with null settings.
    const int opened = Open(xmlDocGetRootElement(doc.get()), {CMainFrame::Site(), app ? &app->Settings() : nullptr});
    // Without a main window from the file this one stays, or the program would end.
    if (opened > 0)
        frame.close();
}

int Open(xmlNodePtr root, const sContext& context)
{
    int mainWindows = 0;
    // Children are visited in file order, and a null root yields 0. Elements with other names are
    // passed over.
    for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next) {
        if (IsXmlElement(child, "mainframe")) {
            // Only successfully created windows are counted: three "mainframe" elements with one
            // failing give 2.
            mainWindows += OpenMainFrame(child, context) ? 1 : 0;
        } else if (IsXmlElement(child, "dlgkennkorr")) {
            // Curve-correction and workflow windows need a site and are skipped without one.
            if (context.site)
                CDlgKennKorr::Restore(child, *context.site, context.settings);
        } else if (IsXmlElement(child, "dlgworkflow")) {
            if (context.site)
                CDlgWorkflow::Restore(child, *context.site);
        }
    }
    return mainWindows;
}

} // namespace WindowConfig
