/*
 * Edits a site's name, client, location, country and report image in one dialog. The constructor
 * fills each field from the CSite reference and loads the country list from a text file in the
 * program folder. accept first checks a changed name and hands it to the rename callback. It then
 * writes the other fields with SetInfo, saves the site and broadcasts SiteInfoChanged. ChooseImage
 * changes only the image field's text.
 */
#include "ui/DlgSiteInfo.h"

#include "base/Folders.h"
#include "base/Notifications.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Site.h"
#include "devices/SiteNames.h"
#include "ui/DialogButtons.h"
#include "ui/UiTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Wraps a UI text as "-- text --" for use as a placeholder hint in an empty field.
QString Cue(int textId)
{
    return FormatText(QStringLiteral("-- %s --"), LoadUiText(textId));
}
} // namespace

QStringList CDlgSiteInfo::CountryNames()
{
    QStringList names;
    QFile file(CFolders::Instance().ProgramFolder() + QStringLiteral("/countries.txt"));
    // A missing or unreadable file gives an empty list, leaving the country box to take typed text
    // only.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        // Blank lines and lines beginning with '#' are skipped after trimming; for example "
        // Norway " is added as "Norway" and "# list" is dropped.
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

CDlgSiteInfo::CDlgSiteInfo(CSite& site, std::function<bool(const QString&)> renameSite, QWidget* parent)
    : QDialog(parent)
    , m_site(site)
    , m_renameSite(std::move(renameSite))
    , m_name(new QLineEdit(site.Name(), this))
    , m_client(new QLineEdit(site.Info().client, this))
    , m_location(new QLineEdit(site.Info().location, this))
    , m_country(new QComboBox(this))
    , m_image(new QLineEdit(site.Info().imageForReports, this))
{
    setWindowTitle(LoadUiText(TXT_UI_SITE_INFORMATION));
    setSizeGripEnabled(true);
    m_name->setObjectName(QStringLiteral("name"));
    m_client->setObjectName(QStringLiteral("client"));
    m_location->setObjectName(QStringLiteral("location"));
    m_country->setObjectName(QStringLiteral("country"));
    m_image->setObjectName(QStringLiteral("image"));

    m_location->setPlaceholderText(Cue(TXT_UI_TOWN_CUE));
    m_country->setEditable(true);
    // The box is editable but never adds typed text to its list. Index -1 together with
    // setEditText shows the stored country even when it is not one of the file's names.
    m_country->setInsertPolicy(QComboBox::NoInsert);
    m_country->addItems(CountryNames());
    m_country->setCurrentIndex(-1);
    m_country->setEditText(site.Info().country);
    m_country->lineEdit()->setPlaceholderText(Cue(TXT_UI_CHOOSE_COUNTRY_CUE));
    m_country->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_country->setMinimumContentsLength(14);
    auto* location = new QHBoxLayout;
    location->addWidget(m_location, 1);
    location->addWidget(m_country, 1);

    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    auto* image = new QHBoxLayout;
    image->addWidget(m_image, 1);
    image->addWidget(browse);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->addRow(LoadUiText(TXT_UI_NAME), m_name);
    form->addRow(LoadUiText(TXT_UI_CLIENT), m_client);
    form->addRow(LoadUiText(TXT_UI_LOCATION), location);
    form->addRow(LoadUiText(TXT_UI_REPORT_IMAGE), image);

    QDialogButtonBox* buttons = AddOkCancelButtons(this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons);

    connect(browse, &QToolButton::clicked, this, &CDlgSiteInfo::ChooseImage);
    // The width starts at 560 while the height follows the layout's hint.
    resize(560, sizeHint().height());
}

void CDlgSiteInfo::ChooseImage()
{
    const QString filter = QStringLiteral("jpg-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.jpg)");
    // The search starts from the current field text; a cancelled file dialog returns an empty
    // string, and the field then stays unchanged.
    const QString file = QFileDialog::getOpenFileName(this, LoadUiText(TXT_UI_REPORT_IMAGE), m_image->text(), filter);
    if (!file.isEmpty())
        m_image->setText(file);
}

void CDlgSiteInfo::accept()
{
    const QString name = m_name->text().trimmed();
    // Only a name that differs after trimming is checked and passed on; an unchanged name skips
    // both steps.
    if (name != m_site.Name()) {
        // A name that fails the site name rules keeps the dialog open, with the name field
        // focused, and nothing is saved.
        if (!CheckSiteName(name, m_site.Environment().matrixFolder)) {
            m_name->setFocus();
            return;
        }
        // A file that cannot be moved keeps the old name; the other fields are taken all the same.
        m_renameSite(name);
    }
    sSiteInfo info;
    info.location = m_location->text();
    info.client = m_client->text();
    info.country = m_country->currentText();
    info.imageForReports = m_image->text();
    // The fields are stored and saved before the broadcast, so the notification goes out only
    // after Save has run.
    m_site.SetInfo(info);
    m_site.Save();
    CNotifier::Instance().Broadcast(eNotification::SiteInfoChanged);
    QDialog::accept();
}
