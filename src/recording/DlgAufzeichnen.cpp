/*
 * Builds the recording dialog: a file field seeded with ProposedFileName, a browse button that
 * opens a save chooser, and an interval field. OK runs accept, which turns the typed name into a
 * full path with CheckedPath and parses the interval. It asks before overwriting a file that the
 * chooser has not already confirmed. Then it stores the path and interval and remembers the folder
 * for the next proposal.
 */
#include "recording/DlgAufzeichnen.h"

#include "app/FileDialogStart.h"
#include "base/Folders.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UniqueFileName.h"
#include "base/UserPrompt.h"
#include "devices/SiteFile.h"
#include "recording/RecordingTexts.h"
#include "ui/DialogButtons.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

CDlgAufzeichnen::CDlgAufzeichnen(const QString& deviceName, int interval, QWidget* parent)
    : QDialog(parent)
    , m_file(new QLineEdit(ProposedFileName(deviceName), this))
    , m_intervalField(new QLineEdit(QString::number(interval), this))
    , m_interval(interval)
{
    setWindowTitle(LoadUiText(TXT_REC_DIALOG_TITLE));
    m_file->setObjectName(QStringLiteral("file"));
    m_file->setMinimumWidth(360);
    m_intervalField->setObjectName(QStringLiteral("interval"));
    m_intervalField->setMaximumWidth(80);
    auto* browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(LoadUiText(TXT_REC_FILE), this), 0, 0);
    grid->addWidget(m_file, 0, 1, 1, 2);
    grid->addWidget(browse, 0, 3);
    grid->addWidget(new QLabel(LoadUiText(TXT_REC_INTERVAL), this), 1, 0);
    grid->addWidget(m_intervalField, 1, 1);
    grid->addWidget(new QLabel(LoadUiText(TXT_REC_SECONDS), this), 1, 2);
    grid->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(AddOkCancelButtons(this));
    connect(browse, &QToolButton::clicked, this, &CDlgAufzeichnen::ChooseFile);
}

QString CDlgAufzeichnen::ProposedFileName(const QString& deviceName, const QDate& date)
{
    // The device name has unusable characters replaced. The name is the first free one in the
    // folder last remembered under kFolderKey.
    return MakeUniqueFileName(FileDialogStartFolder(QString::fromLatin1(kFolderKey)), QString(),
                              ReplaceFileNameCharacters(deviceName), QString(), QStringLiteral("csv"),
                              eUniqueName::FirstFree, date);
}

void CDlgAufzeichnen::ChooseFile()
{
    QFileDialog chooser(this, LoadUiText(TXT_REC_DIALOG_TITLE), m_file->text(),
                        QStringLiteral("csv-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.csv)"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QStringLiteral("csv"));
    // A cancelled chooser, or one with no selection, leaves the field and m_confirmedPath
    // unchanged.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return;
    // The save chooser has already asked about overwriting this path. accept therefore skips its
    // own question as long as the field still yields exactly this path.
    m_confirmedPath = chooser.selectedFiles().first();
    m_file->setText(m_confirmedPath);
}

QString CDlgAufzeichnen::CheckedPath() const
{
    // Both separators count, as in the names users bring from Windows; a name without a folder
    // (or with a relative one) lies in the user data folder.
    QString path = m_file->text().trimmed();
    path.replace(u'\\', u'/');
    if (QDir::isRelativePath(path))
        path = CFolders::Instance().UserDataFolder() + u'/' + path;
    const qsizetype slash = path.lastIndexOf(u'/');
    // For "/a.csv" the slash is at 0, so the folder is "/" rather than an empty string. For
    // "C:/rec/a.csv" the folder is "C:/rec" and the name is "a.csv".
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString name = path.mid(slash + 1);
    // A name that ReplaceFileNameCharacters would change holds a character a file name cannot
    // have. The folder must already exist, because the recording only opens the file in it.
    if (name.isEmpty() || ReplaceFileNameCharacters(name) != name || !QFileInfo(folder).isDir())
        return QString();
    return path;
}

void CDlgAufzeichnen::accept()
{
    const QString path = CheckedPath();
    if (path.isEmpty()) {
        m_file->setFocus();
        return;
    }
    bool isNumber = false;
    // " 10 " is accepted after trimming. An empty text, "1.5" or "abc" sets isNumber to false.
    const int interval = m_intervalField->text().trimmed().toInt(&isNumber);
    // An interval of 0 would have the recording divide by zero.
    if (!isNumber || interval < 1) {
        ShowMessage(LoadUiText(TXT_REC_INTERVAL_INVALID));
        m_intervalField->setFocus();
        return;
    }
    // The comparison is with the normalized path, so any text typed after choosing brings the
    // question back for an existing file.
    if (path != m_confirmedPath && QFileInfo::exists(path)
        && ShowMessage(FormatText(LoadUiText(TXT_REC_ASK_OVERWRITE), path), eMsgButtons::YesNo) != eMsgAnswer::Yes) {
        m_file->setFocus();
        return;
    }
    m_filePath = path;
    m_interval = interval;
    // The folder is remembered before the dialog closes, so the next ProposedFileName starts
    // there.
    RememberFileDialogFolder(QString::fromLatin1(kFolderKey), path);
    QDialog::accept();
}
