/*
 * Helpers shared by the plot and trend export dialogs: reading a whole number from a field, a
 * pixel field with its unit label, and a save dialog that suggests a file name and remembers the
 * folder per extension.
 */
#include "views/ExportChoices.h"

#include "app/FileDialogStart.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UniqueFileName.h"
#include "views/ViewsTexts.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

int FieldNumber(const QLineEdit* field)
{
    bool ok = false;
    // The text is trimmed, so " 640 " gives 640. A failed parse and a typed "0" both give 0, which
    // callers treat as invalid.
    const int number = field->text().trimmed().toInt(&ok);
    return ok ? number : 0;
}

QWidget* PixelRow(QLineEdit* field, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // Zero margins keep the field aligned with the other form rows.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    layout->addWidget(new QLabel(LoadUiText(TXT_VIEW_PIXEL), row));
    return row;
}

QString ChooseExportPath(const QString& extension, const QString& namePart, QWidget* parent)
{
    // The suggestion comes from MakeUniqueFileName, applied to namePart in the folder last used
    // for this extension.
    const QString suggested =
        MakeUniqueFileName(FileDialogStartFolder(extension), QString(), namePart, QString(), extension);
    // For extension "jpg" the filter reads "jpg-" plus the files word, followed by " (*.jpg)".
    QFileDialog chooser(parent, LoadUiText(TXT_VIEW_SAVE_AS), suggested,
                        extension + u'-' + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.") + extension + u')');
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    // The extension is appended when the typed name has none.
    chooser.setDefaultSuffix(extension);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    const QString path = chooser.selectedFiles().constFirst();
    // The folder is stored only after a successful choice; a cancel returns empty and stores
    // nothing.
    RememberFileDialogFolder(extension, path);
    return path;
}
