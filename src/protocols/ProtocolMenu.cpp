/*
 * Fills the protocols menu: the parameter protocol, a submenu of user layouts with a file chooser
 * and the protocol editor, and a submenu of customer and test certificate layouts. Each action
 * captures the device getter rather than a device, so the device is looked up again when the
 * action is triggered; whether an action is enabled is decided once, while the menu is filled.
 */
#include "protocols/ProtocolMenu.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "app/Login.h"
#include "base/LoginLevel.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "devices/Site.h"
#include "protocols/DlgEditProt.h"
#include "protocols/LayoutCatalog.h"
#include "protocols/ParameterProtocolRun.h"
#include "protocols/ProtocolRun.h"
#include "ui/UiTexts.h"

#include <QFileDialog>
#include <QMenu>

namespace {
using DeviceGetter = std::function<CDevice*()>;

void AddLayouts(QMenu* menu, QWidget* parent, const QList<sRpr>& layouts, const DeviceGetter& currentDevice)
{
    const bool haveDevice = currentDevice() != nullptr;
    for (const sRpr& layout : layouts) {
        QAction* action = menu->addAction(layout.name);
        action->setEnabled(haveDevice);
        // The path is captured by value, so the action does not depend on the layout list
        // outliving the menu.
        QObject::connect(action, &QAction::triggered, parent, [parent, path = layout.path, currentDevice] {
            RunLayoutProtocol(parent, currentDevice(), path, nullptr);
        });
    }
}

void ChooseLayoutFile(QWidget* parent, const DeviceGetter& currentDevice)
{
    // The same key gives the start folder and stores the chosen one, so the next dialog opens
    // where the last file was chosen.
    const QString key = QString::fromLatin1(CLayoutCatalog::kUserFolderKey);
    const QString filter = QStringLiteral("rpr") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.rpr)");
    const QString path = QFileDialog::getOpenFileName(parent, LoadUiText(TXT_UI_MENU_CHOOSE_RPR_FILE),
                                                      FileDialogStartFolder(key), filter);
    // A cancelled dialog runs nothing and remembers no folder.
    if (path.isEmpty())
        return;
    RememberFileDialogFolder(key, path);
    RunLayoutProtocol(parent, currentDevice(), path, nullptr);
}
} // namespace

void FillProtocolsMenu(QMenu* menu, QWidget* parent, const std::function<CDevice*()>& currentDevice)
{
    CKalmedaApp* app = CKalmedaApp::Instance();
    const bool haveDevice = currentDevice() != nullptr;

    QAction* parameterProtocol = menu->addAction(LoadUiText(TXT_UI_MENU_PARAMETER_PROTOCOL));
    parameterProtocol->setEnabled(haveDevice);
    QObject::connect(parameterProtocol, &QAction::triggered, parent,
                     [parent, currentDevice] { RunParameterProtocol(parent, currentDevice()); });

    CLayoutCatalog& catalog = ProgramLayoutCatalog();
    QMenu* user = menu->addMenu(LoadUiText(TXT_UI_MENU_USER_PROTOCOLS));
    const QList<sRpr> userLayouts = catalog.Layouts(RPR_USER);
    AddLayouts(user, parent, userLayouts, currentDevice);
    // The separator only splits listed layouts from the chooser.
    if (!userLayouts.isEmpty())
        user->addSeparator();
    QAction* choose = user->addAction(LoadUiText(TXT_UI_MENU_CHOOSE_RPR_FILE));
    choose->setEnabled(haveDevice);
    QObject::connect(choose, &QAction::triggered, parent, [parent, currentDevice] { ChooseLayoutFile(parent, currentDevice); });
    QAction* editor = user->addAction(LoadUiText(TXT_UI_MENU_PROTOCOL_EDITOR));
    // The editor needs the application, a site and an expert login, but no device.
    editor->setEnabled(app && app->Site() && app->Login().Level() == LEVEL_EXPERT);
    QObject::connect(editor, &QAction::triggered, parent, [parent, currentDevice, app] {
        // The site is fetched again when triggered; the dialog runs modally.
        CDlgEditProt dialog(app->Site()->Environment(), currentDevice(), parent);
        dialog.exec();
    });

    // Customer layouts first, then test certificates; the submenu only appears when there is at
    // least one.
    const QList<sRpr> predefined = catalog.Layouts(RPR_CUSTOMER) + catalog.Layouts(RPR_TEST_CERTIFICATE);
    if (!predefined.isEmpty())
        AddLayouts(menu->addMenu(LoadUiText(TXT_UI_MENU_PREDEFINED_PROTOCOLS)), parent, predefined, currentDevice);
}
