/*
 * Shows the user's own settings on one tab and copies the controls back into the sSettings
 * reference on OK. The constructor fills each control from the settings and maps stored values
 * outside the known range to defaults. accept normalises and creates the user data folder, then
 * stores the other values. It calls the optional applyLanguage and enableDdeServer callbacks and
 * broadcasts SettingsChanged. UpdateTitle keeps the window title in step with the current tab.
 */
#include "ui/DlgUserSettings.h"

#include "base/Folders.h"
#include "base/Language.h"
#include "base/Notifications.h"
#include "base/Settings.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "ui/DialogButtons.h"
#include "ui/UiTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Screen values run from 0 to SCREEN_STATUS, so the count is one more. The choice's item i shows
// text TXT_UI_SCREEN_SITE + i, which relies on the screen texts having consecutive ids in screen
// order.
constexpr int kScreenCount = SCREEN_STATUS + 1;

// The stored language, or the one in use where the store names none.
int ConfiguredLanguage(const sSettings& settings)
{
    // Only values from LANG_GERMAN to LANG_RUSSIAN count as stored; any other value falls back to
    // the language in use. The language box's index is stored directly as the language, so its
    // three items follow the numeric order of those constants.
    const bool known = settings.sprache >= LANG_GERMAN && settings.sprache <= LANG_RUSSIAN;
    return known ? settings.sprache : CLanguage::Instance().Current();
}

QCheckBox* CheckBox(int textId, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(LoadUiText(textId), parent);
    box->setChecked(checked);
    return box;
}

QComboBox* Choice(const QStringList& items, int current, QWidget* parent)
{
    auto* choice = new QComboBox(parent);
    choice->addItems(items);
    choice->setCurrentIndex(current);
    return choice;
}
} // namespace

CDlgUserSettings::CDlgUserSettings(sSettings& settings, QString currentSite, sUserSettingsActions actions, QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_currentSite(std::move(currentSite))
    , m_actions(std::move(actions))
    , m_tabs(new QTabWidget(this))
{
    auto* page = new QWidget(m_tabs);
    m_folder = new QLineEdit(settings.userDataDir, page);
    auto* browse = new QToolButton(page);
    browse->setText(QStringLiteral("..."));
    auto* folder = new QHBoxLayout;
    folder->addWidget(m_folder, 1);
    folder->addWidget(browse);

    m_rememberLast = CheckBox(TXT_UI_REMEMBER_LAST_FOLDER, settings.rememberUdLast, page);
    // A nonzero stored separator selects the tab entry. On OK the index is stored back, so a
    // stored 5 becomes 1; the decimal point choice works the same way.
    m_separator = Choice({QStringLiteral(";"), LoadUiText(TXT_UI_SEPARATOR_TAB)}, settings.csvTrennzeichen != 0 ? 1 : 0, page);
    m_decimalPoint = Choice({QStringLiteral("."), QStringLiteral(",")}, settings.csvDezimalpunkt != 0 ? 1 : 0, page);
    QStringList screens;
    for (int screen = 0; screen < kScreenCount; ++screen)
        screens.append(LoadUiText(TXT_UI_SCREEN_SITE + screen));
    // A start screen outside 0 to SCREEN_STATUS, for example -1 or kScreenCount, is shown as the
    // dashboard and stored as that on OK.
    const bool knownScreen = settings.startmaske >= 0 && settings.startmaske < kScreenCount;
    m_startScreen = Choice(screens, knownScreen ? settings.startmaske : SCREEN_DASHBOARD, page);
    // Each language by its own name, the same in every language. The configured one is shown
    // even when its module could not be loaded (the program then runs in German), so that OK
    // keeps the user's choice.
    m_language = Choice({QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("русский")},
                        ConfiguredLanguage(settings), page);
    m_tooltips = CheckBox(TXT_UI_LIST_TOOLTIPS, settings.tooltips, page);
    m_modbusColumn = CheckBox(TXT_UI_MODBUS_COLUMN, settings.modbusColumn, page);
    m_advancedMode = CheckBox(TXT_UI_ADVANCED_MODE, settings.advancedMode, page);
    m_macroFilter = CheckBox(TXT_UI_FILTER_BY_MACRO, settings.useMacroForFiltering, page);
    m_ddeServer = CheckBox(TXT_UI_ENABLE_DDE_SERVER, settings.enableDdeServer, page);
    // Checked whenever any default site is stored. On OK a checked box stores the current site,
    // replacing any other one, and an unchecked box clears it.
    m_alwaysThisSite = CheckBox(TXT_UI_ALWAYS_USE_SITE, !settings.defaultSite.isEmpty(), page);

    auto* form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(LoadUiText(TXT_UI_USER_DATA_FOLDER), folder);
    form->addRow(m_rememberLast);
    form->addRow(LoadUiText(TXT_UI_CSV_SEPARATOR), m_separator);
    form->addRow(LoadUiText(TXT_UI_CSV_DECIMAL_POINT), m_decimalPoint);
    form->addRow(LoadUiText(TXT_UI_START_WITH), m_startScreen);
    form->addRow(LoadUiText(TXT_UI_LANGUAGE), m_language);
    for (QCheckBox* box : {m_tooltips, m_modbusColumn, m_advancedMode, m_macroFilter, m_ddeServer, m_alwaysThisSite})
        form->addRow(box);
    m_tabs->addTab(page, LoadUiText(TXT_UI_USER_INTERFACE_TAB));

    QDialogButtonBox* buttons = AddOkCancelButtons(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    connect(browse, &QToolButton::clicked, this, &CDlgUserSettings::ChooseFolder);
    connect(m_tabs, &QTabWidget::currentChanged, this, &CDlgUserSettings::UpdateTitle);
    // The connection is made after the tab was added, so the first title is set here directly.
    UpdateTitle();
    setSizeGripEnabled(true);
}

void CDlgUserSettings::UpdateTitle()
{
    setWindowTitle(LoadUiText(TXT_UI_USER_SETTINGS) + QStringLiteral(" : ") + m_tabs->tabText(m_tabs->currentIndex()));
}

void CDlgUserSettings::ChooseFolder()
{
    // An empty field starts the folder choice at the file system root.
    const QString start = m_folder->text().isEmpty() ? QDir::rootPath() : m_folder->text();
    QString chosen = UserPrompt().ChooseFolder(LoadUiText(TXT_CHOOSE_USER_DATA_DIR), start);
    // Trailing slashes are cut but a lone "/" is kept, so "/data/" becomes "/data". A cancelled
    // choice returns an empty string, and the field stays unchanged.
    while (chosen.size() > 1 && chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    if (!chosen.isEmpty())
        m_folder->setText(chosen);
}

void CDlgUserSettings::accept()
{
    const QString typed = m_folder->text().trimmed();
    // Stored absolute and without a trailing separator, whatever was typed.
    const QString folder = typed.isEmpty() ? typed : QDir::cleanPath(QFileInfo(typed).absoluteFilePath());
    const QFileInfo info(folder);
    // An empty folder, or a path that exists as a file, keeps the dialog open with the field
    // focused, and no setting is stored.
    if (folder.isEmpty() || (info.exists() && !info.isDir())) {
        m_folder->setFocus();
        return;
    }
    // mkpath also succeeds for a folder that already exists. When creation fails, the old folder
    // stays in the settings but every other value below is still stored.
    if (QDir().mkpath(folder)) {
        m_settings.userDataDir = folder;
        CFolders::Instance().SetUserDataFolder(folder);
    }

    m_settings.startmaske = m_startScreen->currentIndex();
    // The comparison uses the stored language before sprache is overwritten on the next line, so
    // the order of these two lines matters. applyLanguage runs only on a real change and only when
    // it is supplied.
    const bool languageChanged = m_language->currentIndex() != ConfiguredLanguage(m_settings);
    m_settings.sprache = m_language->currentIndex();
    if (languageChanged && m_actions.applyLanguage)
        m_actions.applyLanguage(m_settings.sprache);

    m_settings.rememberUdLast = m_rememberLast->isChecked();
    m_settings.tooltips = m_tooltips->isChecked();
    m_settings.modbusColumn = m_modbusColumn->isChecked();
    m_settings.advancedMode = m_advancedMode->isChecked();
    m_settings.useMacroForFiltering = m_macroFilter->isChecked();
    m_settings.csvTrennzeichen = m_separator->currentIndex();
    m_settings.csvDezimalpunkt = m_decimalPoint->currentIndex();

    m_settings.enableDdeServer = m_ddeServer->isChecked();
    // When the callback is supplied it is called on each OK with the box's state, changed or not.
    if (m_actions.enableDdeServer)
        m_actions.enableDdeServer(m_settings.enableDdeServer);

    m_settings.defaultSite = m_alwaysThisSite->isChecked() ? m_currentSite : QString();
    // The broadcast comes after every value is stored, so it follows the complete update.
    CNotifier::Instance().Broadcast(eNotification::SettingsChanged);
    QDialog::accept();
}
