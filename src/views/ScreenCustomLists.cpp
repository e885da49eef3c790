/*
 * Runs the stored-lists screen. It adds four icon buttons to its panels and sends their clicks,
 * along with the list panel's edit, delete and context-menu requests, to the member actions. It
 * keeps the buttons in step with the selected list and with recording. New, edited and deleted
 * lists all go to the catalogue through ReplaceList, and the panel refills when the ListChanged
 * notification comes back through OnNotification. EditContext gives the list editor the site,
 * device, matrix catalogue and device version it draws values from.
 */
#include "views/ScreenCustomLists.h"

#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/MatrixCatalog.h"
#include "ui/Skin.h"
#include "views/DlgAddCustomList.h"
#include "views/DlgEditList.h"
#include "views/GridValues.h"
#include "views/ListCustomLists.h"
#include "views/ValueListCatalog.h"
#include "views/ViewsTexts.h"

#include <QMenu>
#include <QToolButton>

namespace {
// A new list of a kind: site lists for kind 2, user lists otherwise, with the first free title;
// a list of new parameters starts with the parameters the newer version brings.
std::unique_ptr<sValueList> MakeNewList(int kind, const CDeviceWerte* older, const CDeviceWerte* newer)
{
    auto list = std::make_unique<sValueList>();
    // Only the site-specific kind becomes a site list; every other kind is stored as a user list.
    list->origin = kind == KIND_SITE_SPECIFIC ? LIST_SITE : LIST_USER;
    list->kind = kind;
    list->title = CValueListCatalog::Instance().NewListTitle();
    if (kind == KIND_NEW_PARAMETERS && older && newer)
        list->entries = NewParameterEntries(*older, *newer);
    return list;
}
} // namespace

CScreenCustomLists::CScreenCustomLists(CSite* site, QWidget* parent)
    : CScreenValues(SCREEN_LISTS, site, new CListCustomLists, TXT_VIEW_PANEL_LISTS, parent)
{
    LeftPanel()->AddIconButton(BUTTON_DELETE_LIST, Skin::Icon(QStringLiteral("list_delete")), QString());
    LeftPanel()->AddIconButton(BUTTON_NEW_LIST, Skin::Icon(QStringLiteral("list_new")), QString());
    LeftPanel()->AddIconButton(BUTTON_DEFAULT_LIST, Skin::Icon(QStringLiteral("list_default")), QString());
    RightPanel()->AddIconButton(BUTTON_EDIT_LIST, Skin::Icon(QStringLiteral("list_edit")), QString());
    // One handler serves both panels, because the button ids differ between them.
    const auto run = [this](int button) {
        switch (button) {
        case BUTTON_DELETE_LIST:
            DeleteList(Lists()->SelectedList());
            break;
        case BUTTON_NEW_LIST:
            NewList();
            break;
        case BUTTON_DEFAULT_LIST:
            ToggleDefaultList();
            break;
        case BUTTON_EDIT_LIST:
            EditList(Lists()->SelectedList());
            break;
        default:
            break;
        }
    };
    connect(LeftPanel(), &CScreenPanel::IconButtonClicked, this, run);
    connect(RightPanel(), &CScreenPanel::IconButtonClicked, this, run);
    connect(Lists(), &CListCustomLists::EditRequested, this, &CScreenCustomLists::EditList);
    connect(Lists(), &CListCustomLists::DeleteRequested, this, &CScreenCustomLists::DeleteList);
    connect(Lists(), &CSparkHoverList::ContextMenuRequested, this, &CScreenCustomLists::ShowContextMenu);
    // Sets the buttons' initial enabled state, icons and tooltips for the starting selection.
    UpdateCommands();
}

CListCustomLists* CScreenCustomLists::Lists() const
{
    // The panel given to the base constructor is a CListCustomLists, and this cast relies on that.
    return static_cast<CListCustomLists*>(Panel());
}

sValueSource CScreenCustomLists::EditContext(const CDeviceWerte* version) const
{
    sValueSource context;
    context.site = Site();
    context.device = Device();
    context.catalog = CValueListCatalog::Instance().Environment().catalog;
    // With no version given, the editor uses the shown device's own version, or none when no
    // device is shown.
    context.version = version ? version : (Device() ? Device()->Werte() : nullptr);
    context.useMacro = CurrentFilter().useMacro;
    return context;
}

void CScreenCustomLists::NewList()
{
    if (Recording())
        return;
    const CMatrixCatalog* catalog = CValueListCatalog::Instance().Environment().catalog;
    // Without a matrix catalogue, the kind dialog gets an empty version list.
    CDlgAddCustomList choice(catalog ? catalog->Versions() : QList<CDeviceWerte*>{}, this);
    if (choice.exec() != QDialog::Accepted)
        return;
    const std::unique_ptr<sValueList> draft = MakeNewList(choice.Kind(), choice.OlderVersion(), choice.NewerVersion());
    // For a new-parameters list, the editor draws from the newer version chosen in the dialog; for
    // other kinds it uses the device's version.
    CDlgEditList editor(*draft, true, EditContext(draft->kind == KIND_NEW_PARAMETERS ? choice.NewerVersion() : nullptr),
                        this);
    if (editor.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<sValueList> result = editor.TakeResult();
    if (!result)
        return;
    // The raw pointer is taken before the move, so the new list can still be selected once the
    // catalogue owns it.
    const sValueList* added = result.get();
    // A null old list makes ReplaceList add the result rather than replace a list.
    CValueListCatalog::Instance().ReplaceList(nullptr, std::move(result));
    Lists()->SelectList(added);
    ShowList(added);
}

void CScreenCustomLists::EditList(const sValueList* list)
{
    // Variable-units lists are refused here as well as having their edit button disabled, so a
    // double-click or context-menu request cannot open them.
    if (!list || !list->IsEditable() || list->kind == KIND_VARIABLE_UNITS || Recording())
        return;
    CDlgEditList editor(*list, false, EditContext(nullptr), this);
    if (editor.exec() == QDialog::Accepted)
        CValueListCatalog::Instance().ReplaceList(list, editor.TakeResult());
}

void CScreenCustomLists::DeleteList(const sValueList* list)
{
    if (!list || !list->IsEditable() || Recording())
        return;
    if (ShowMessage(FormatText(LoadUiText(TXT_VIEW_ASK_DELETE_LIST), list->DisplayTitle()), eMsgButtons::YesNo) ==
        eMsgAnswer::Yes)
        CValueListCatalog::Instance().ReplaceList(list, nullptr);
}

void CScreenCustomLists::ToggleDefaultList()
{
    CValueListCatalog& catalog = CValueListCatalog::Instance();
    const sValueList* chosen = Lists()->SelectedList();
    if (!chosen)
        return;
    // Choosing the current default again passes an empty title, which clears the default.
    catalog.SetDefaultListTitle(chosen == catalog.DefaultList(false) ? QString() : chosen->title);
    // Called directly so the toggle's icon and tooltip change at once.
    UpdateCommands();
}

void CScreenCustomLists::ShowContextMenu(int row, const QPoint& globalPosition)
{
    // Menu actions are built with editing allowed only when not recording. The unique_ptr deletes
    // the menu after the modal exec returns.
    std::unique_ptr<QMenu> menu(Lists()->BuildContextMenu(row, !Recording()));
    if (menu)
        menu->exec(globalPosition);
}

void CScreenCustomLists::UpdateCommands()
{
    // The base updates its own commands first; this screen then adjusts only its four buttons.
    CScreenValues::UpdateCommands();
    const CValueListCatalog& catalog = CValueListCatalog::Instance();
    const sValueList* chosen = Lists()->SelectedList();
    const bool recording = Recording();
    const bool editable = chosen && chosen->IsEditable();
    LeftPanel()->SetIconButtonEnabled(BUTTON_DELETE_LIST, editable && !recording);
    LeftPanel()->IconButton(BUTTON_DELETE_LIST)->setToolTip(LoadUiText(TXT_VIEW_DELETE_SELECTED_LIST));
    LeftPanel()->SetIconButtonEnabled(BUTTON_NEW_LIST, !recording);
    LeftPanel()->IconButton(BUTTON_NEW_LIST)->setToolTip(LoadUiText(TXT_VIEW_NEW_LIST));
    const bool isDefault = chosen && chosen == catalog.DefaultList(false);
    QToolButton* toggle = LeftPanel()->IconButton(BUTTON_DEFAULT_LIST);
    toggle->setIcon(Skin::Icon(isDefault ? QStringLiteral("list_is_default") : QStringLiteral("list_default")));
    toggle->setToolTip(LoadUiText(isDefault ? TXT_VIEW_LIST_IS_DEFAULT : TXT_VIEW_SET_DEFAULT_LIST));
    // The default toggle works for any chosen list, built-in ones included.
    toggle->setEnabled(chosen != nullptr);
    QToolButton* edit = RightPanel()->IconButton(BUTTON_EDIT_LIST);
    // The edit button is hidden, not just disabled, for lists that cannot be edited.
    edit->setVisible(editable);
    // chosen is non-null here, because editable is false without it.
    edit->setEnabled(editable && chosen->kind != KIND_VARIABLE_UNITS && !recording);
    edit->setToolTip(LoadUiText(TXT_VIEW_EDIT_LIST));
}

void CScreenCustomLists::OnNotification(sNotification& notification)
{
    CScreenValues::OnNotification(notification);
    switch (notification.kind) {
    case eNotification::ListChanging:
        // The grid lets the old list go itself (it takes the new one in its place).
        Lists()->ListChanging(*static_cast<const sListChange*>(notification.subject));
        break;
    case eNotification::ListChanged:
        // A grid with no list after the change, for example because its list was deleted, shows
        // the selected list instead; otherwise only the buttons are refreshed.
        RefillPanel(true);
        if (!Grid()->List())
            ShowList(Lists()->SelectedList());
        else
            UpdateCommands();
        break;
    default:
        break;
    }
}
