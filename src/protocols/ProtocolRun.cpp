/*
 * Produces PDF protocols from a protocol layout, either from a saved layout file for a device or
 * from the editor's unsaved lines as a test. Both entry points fill a CParProt::sInput and hand it
 * to Produce. Produce reads the device values the layout needs, asks the layout's ASK fields, gets
 * a target path from a callback and renders. The two entry points differ in that callback:
 * RunLayoutProtocol asks with a save dialog and remembers the folder, while RunLayoutTest always
 * writes one fixed file in the user data folder and opens it afterwards. A step that is cancelled
 * or fails ends the run with false.
 */
#include "protocols/ProtocolRun.h"

#include "app/FileDialogStart.h"
#include "app/KalmedaApp.h"
#include "base/Folders.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "devices/Device.h"
#include "matrix/MatrixCatalog.h"
#include "protocols/ConfigFile.h"
#include "protocols/DlgAskFields.h"
#include "protocols/DlgParReaderProgress.h"
#include "protocols/LayoutCatalog.h"
#include "protocols/ParProt.h"
#include "protocols/ParameterReader.h"
#include "protocols/ProtocolsTexts.h"
#include "protocols/StandardProtocol.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <optional>

namespace {
// The file the editor's test writes, in the user data folder; each test replaces it.
const QString kTestFileName = QStringLiteral("rpr_test.pdf");

// The values the layout's fields need, read from the device with progress. Nothing when the
// read was cancelled, or failed (then with a message): the protocol is not produced.
std::optional<ParameterSet> ReadLayoutValues(QWidget* parent, CDevice& device, const QStringList& macros)
{
    // A layout without macros needs nothing from the device, so an empty set is returned and no
    // progress dialog opens.
    if (macros.isEmpty())
        return ParameterSet();
    CParameterReader reader(device, macros);
    CDlgParReaderProgress progress(reader, parent);
    // A device without matrix version data counts as a failed read; the || short-circuit means the
    // dialog is not shown at all then.
    if (!device.Werte() || progress.exec() != QDialog::Accepted) {
        // Only cancelling is silent; every other way to end without acceptance, including a
        // missing version, shows the message.
        if (reader.State() != CParameterReader::eState::Cancelled)
            ShowMessage(LoadUiText(TXT_PROT_CANNOT_READ_PARAMETERS));
        return std::nullopt;
    }
    // The values are converted for the user's configuration file form.
    return reader.Result(UserConfigFileForm());
}

// The answers to the layout's ASK fields; false when the user cancelled.
bool AskFields(QWidget* parent, const CParProt& layout, QMap<QString, QString>* answers)
{
    // A layout without prompts has nothing to ask and counts as answered, leaving answers
    // untouched.
    const QStringList prompts = layout.AskPrompts();
    if (prompts.isEmpty())
        return true;
    CDlgAskFields dialog(prompts, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *answers = dialog.Answers();
    return true;
}

QString ChoosePdfPath(QWidget* parent, const QString& suggested)
{
    const QString filter = QStringLiteral("PDF-") + LoadUiText(TXT_FILES_WORD) + QStringLiteral(" (*.pdf)");
    QFileDialog chooser(parent, QString(), suggested, filter);
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setDefaultSuffix(QStringLiteral("pdf"));
    // A closed dialog and an empty selection both give an empty path, which Produce takes as a
    // cancel.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return {};
    return chooser.selectedFiles().constFirst();
}

// Reads, asks and renders; the rest is the caller's. False when nothing was written.
bool Produce(QWidget* parent, CDevice* device, const CParProt& layout, CParProt::sInput input,
             const std::function<QString()>& choosePath, QString* writtenPath)
{
    // values must outlive rendering, because input.values points into it below.
    std::optional<ParameterSet> values;
    // Without a device no values are read and the layout renders without them.
    if (device) {
        values = ReadLayoutValues(parent, *device, layout.NeededMacros());
        if (!values)
            return false;
        input.values = &*values;
    }
    if (!AskFields(parent, layout, &input.askAnswers))
        return false;
    // The path is asked only after values and answers exist, so cancelling an earlier step never
    // opens a file dialog.
    const QString path = choosePath();
    if (path.isEmpty())
        return false;
    // The time stamp is taken just before rendering, after all the dialogs.
    input.when = QDateTime::currentDateTime();
    QString message;
    if (!layout.RenderPdf(path, input, &message)) {
        ShowMessage(message);
        return false;
    }
    *writtenPath = path;
    return true;
}
} // namespace

bool RunLayoutProtocol(QWidget* parent, CDevice* device, const QString& rprPath, const IKkSource* kk)
{
    // A layout protocol from a window always needs a device; without one nothing is done.
    if (!device)
        return false;
    CParProt layout;
    QString message;
    if (!layout.Load(rprPath, &message)) {
        ShowMessage(message);
        return false;
    }
    CParProt::sInput input;
    input.version = device->Werte();
    input.kk = kk;
    const QString key = QString::fromLatin1(CLayoutCatalog::kPdfFolderKey);
    QString written;
    // The chooser suggests a free par_<device> name in the folder last used under the key, and
    // only a chosen path updates that folder.
    const bool done = Produce(parent, device, layout, input, [&] {
        const QString path = ChoosePdfPath(parent, DefaultProtocolFileName(FileDialogStartFolder(key), device->Name()));
        if (!path.isEmpty())
            RememberFileDialogFolder(key, path);
        return path;
    }, &written);
    if (done)
        ShowInformation(FormatText(LoadUiText(TXT_PROT_PROTOCOL_CREATED), written));
    return done;
}

bool RunLayoutTest(QWidget* parent, CDevice* device, const QStringList& lines, const QString& baseFolder,
                   const IKkSource* kk, int matrixVersion)
{
    CParProt layout;
    layout.SetLines(lines, baseFolder);
    CParProt::sInput input;
    input.kk = kk;
    input.editorTest = true;
    // The version is chosen in order: the catalog's entry for matrixVersion, then the device's
    // own, then the newest installed one; each later step runs only while none has been found.
    if (const CKalmedaApp* app = CKalmedaApp::Instance())
        input.version = app->Catalog().FindVersion(matrixVersion);
    if (!input.version && device)
        input.version = device->Werte();
    if (!input.version && CKalmedaApp::Instance())
        input.version = CKalmedaApp::Instance()->Catalog().NewestVersion();
    QString written;
    // Without the program's folders (a dialog on its own) the default user data folder.
    QString folder = CFolders::Instance().UserDataFolder();
    if (folder.isEmpty())
        folder = CFolders::DefaultUserDataFolder();
    QDir().mkpath(folder); // when it cannot be made, writing the PDF says why
    const QString target = QDir(folder).filePath(kTestFileName);
    // Every test writes the same target, replacing the previous result, and the written file is
    // then handed to the system's viewer.
    if (!Produce(parent, device, layout, input, [&] { return target; }, &written))
        return false;
    QDesktopServices::openUrl(QUrl::fromLocalFile(written));
    return true;
}
