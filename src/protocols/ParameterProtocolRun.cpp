/*
 * Runs the parameter protocol command: it reads the device's parameters in a progress dialog, asks
 * for an output file and type, and writes the standard protocol. ChooseProtocolTarget is the
 * default chooser; RunParameterProtocol accepts any chooser with the same signature. The chosen
 * type and folder are stored, so the next run starts from them.
 */
#include "protocols/ParameterProtocolRun.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "base/UiText.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "protocols/DlgParReaderProgress.h"
#include "protocols/ParameterReader.h"
#include "protocols/ProtocolsTexts.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {
// Last-used folder of protocol outputs.
const QString kFolderKey = QStringLiteral("ParProtDir");
} // namespace

std::optional<sProtocolTarget> ChooseProtocolTarget(QWidget* parent, const QString& suggested, eProtTyp preselected)
{
    const QList<sProtocolFileType> types = ProtocolFileTypes();
    QStringList filters;
    for (const sProtocolFileType& type : types)
        filters.append(type.filter);
    // An unknown filter text falls back to CSV.
    const auto typeOfFilter = [&types](const QString& filter) {
        for (const sProtocolFileType& type : types)
            if (type.filter == filter)
                return type.type;
        return eProtTyp::Csv;
    };

    QFileDialog chooser(parent, LoadUiText(TXT_PROT_PARAMETER_PROTOCOL), suggested);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setNameFilters(filters);
    for (const sProtocolFileType& type : types)
        if (type.type == preselected)
            chooser.selectNameFilter(type.filter);
    // The default suffix matches the preselected filter, so a name typed without an extension gets
    // that type's extension.
    chooser.setDefaultSuffix(ProtTypExtension(preselected));
    // Another type chosen: the suggested name follows it, unless the user typed another extension.
    QObject::connect(&chooser, &QFileDialog::filterSelected, &chooser, [&chooser, &typeOfFilter](const QString& filter) {
        const QString extension = ProtTypExtension(typeOfFilter(filter));
        chooser.setDefaultSuffix(extension);
        const QStringList typed = chooser.selectedFiles();
        // Only a typed name whose extension is a known protocol type is renamed to the new type's
        // extension, keeping its complete base name; a name with any other extension is left as
        // typed.
        if (typed.size() == 1 && ProtTypFromExtension(typed.constFirst()))
            chooser.selectFile(QFileInfo(typed.constFirst()).completeBaseName() + u'.' + extension);
    });
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = chooser.selectedFiles().constFirst();
    // The path's extension decides the type; only a path without a known extension takes the type
    // of the chosen filter.
    return sProtocolTarget{path, ProtTypFromExtension(path).value_or(typeOfFilter(chooser.selectedNameFilter()))};
}

void RunParameterProtocol(QWidget* parent, CDevice* device, const ProtocolTargetChooser& chooser)
{
    if (!device)
        return;
    // The reader selects parameters only; the progress dialog runs it and shows its progress.
    CParameterReader reader(*device, true);
    CDlgParReaderProgress progress(reader, parent);
    // A device without a matrix version has no parameters to read.
    if (!device->Werte() || progress.exec() != QDialog::Accepted) {
        if (reader.State() != CParameterReader::eState::Cancelled)
            ShowMessage(LoadUiText(TXT_PROT_CANNOT_READ_PARAMETERS));
        return;
    }
    // Result gives an empty set unless the reader finished.
    const ParameterSet set = reader.Result(UserConfigFileForm());

    CKalmedaApp* app = CKalmedaApp::Instance();
    // Without an application instance, CSV is preselected and the chosen type is not stored.
    const eProtTyp preselected = ProtTypFromSetting(app ? app->Settings().protTyp : int(eProtTyp::Csv));
    const QString suggested =
        DefaultProtocolFileName(FileDialogStartFolder(kFolderKey), device->Name(), ProtTypExtension(preselected));
    const std::optional<sProtocolTarget> target = chooser(parent, suggested, preselected);
    if (!target)
        return;
    // The folder and type are stored as soon as a target is chosen, even if writing fails below.
    RememberFileDialogFolder(kFolderKey, target->path);
    if (app)
        app->Settings().protTyp = int(target->type);

    sStandardProtocolSource source;
    source.werte = device->Werte();
    source.conversion = device->ConversionDevice();
    source.reportPicturePath = device->Site().Info().imageForReports;
    QString message;
    if (!WriteStandardProtocol(target->path, target->type, source, set, &message)) {
        ShowMessage(message);
        return;
    }
    ShowInformation(FormatText(LoadUiText(TXT_PROT_PROTOCOL_CREATED), target->path));
}
