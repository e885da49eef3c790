/*
 * Implements the archive command, which lists the archives of the installed catalogue or reads one
 * archive from a device and writes it as CSV or as a PDF report. RunArchive splits the command
 * line into device options and words, starts a CCliDeviceSession, and hands over to RunList or
 * RunExport. RunExport connects, drives a CArchiveReader by pumping the Qt event loop until its
 * Finished signal arrives, and turns the reader's Progress signal into lines through
 * CProgressPrinter. It then builds a listing from the data and writes it through WriteOutput.
 * Every path ends in one of the eArchiveExit codes that the usage text lists.
 */
#include "cli/CliDeviceSession.h"

#include "base/Language.h"
#include "devices/Device.h"
#include "devices/Site.h"
#include "matrix/ArchiveCfg.h"
#include "matrix/ArchiveListing.h"
#include "matrix/ArchiveReader.h"
#include "matrix/DeviceWerte.h"
#include "matrix/MatrixCatalog.h"
#include "views/LogReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSaveFile>

namespace {
const char* const kArchiveUsage =
    "archive list\n"
    "       the archives of the installed archive description: name, title, ring size\n"
    "       archive export (--site NAME [--device NAME] | --ip ADDR [--ipport N] | --port COMn [--baud N] [--format 8N1])\n"
    "       [--addr N] [--devicename NAME] [--timeout S] NAME FILE.csv|FILE.pdf\n"
    "       read the archive NAME from the device and write it as CSV or as a PDF report;\n"
    "       progress goes to standard error\n"
    "       exit codes: 0 written completely; 1 device not reached or not identified; 2 wrong command line;\n"
    "       3 no such archive, or it cannot be read from this device; 4 the device did not answer or stopped\n"
    "       answering (nothing written); 5 the file cannot be written; 6 written, but some requests failed";

enum eArchiveExit : int {
    EXIT_OK = 0,
    EXIT_DEVICE = 1,
    EXIT_USAGE = 2,
    EXIT_ARCHIVE = 3,
    EXIT_NO_ANSWER = 4,
    EXIT_FILE = 5,
    EXIT_INCOMPLETE = 6,
};

// Prints the error with the full usage text and always yields exit code 2, so callers can simply
// return its result.
int Usage(sCliContext& context, const QString& error)
{
    context.err << "kalmeda-cli archive: " << error << "\nusage: kalmeda-cli " << kArchiveUsage << '\n';
    return EXIT_USAGE;
}

int RunList(sCliContext& context, CCliDeviceSession& session)
{
    const CMatrixCatalog& catalog = session.Catalog();
    const CArchivesCfg& archives = catalog.Archives();
    for (int i = 0; i < archives.Count(); ++i) {
        const CArchiveCfg& archive = *archives.At(i);
        // Archives without a data record get -1 here; the register count is printed only when it
        // is above zero, so those lines end after the record count.
        const int length = archive.dataRecord ? archive.dataRecord->Length(catalog.NewestVersion()) : -1;
        // The name and title are padded to 18 and 20 characters; leftJustified does not cut longer
        // texts, so these only push the later columns to the right.
        context.out << archive.name.leftJustified(18) << ' ' << archive.Title(catalog.Languages()).leftJustified(20) << ' '
                    << archive.dataCount << " records";
        if (length > 0)
            context.out << " of " << length << " registers";
        context.out << (archive.IsInterval() ? ", interval" : "") << '\n';
    }
    context.out.flush();
    return EXIT_OK;
}

// Progress lines on standard error: the phase and every further tenth.
class CProgressPrinter
{
public:
    explicit CProgressPrinter(QTextStream& err, const QString& name)
        : m_err(err), m_name(name)
    {
    }
    void Phase(const QString& phase)
    {
        // Resetting the shown tenth to -1 makes the first percentage of the new phase print, even
        // 0.
        m_phase = phase;
        m_shown = -1;
    }
    // Prints only when the tenth changes. Example: 3, 7, 12, 19, 20 prints 3 (tenth 0), skips 7,
    // prints 12 (tenth 1), skips 19, and prints 20.
    void Show(int percent)
    {
        if (percent / 10 == m_shown)
            return;
        m_shown = percent / 10;
        m_err << "reading " << m_name << ", " << m_phase << ": " << percent << " %\n";
        m_err.flush();
    }

private:
    QTextStream& m_err;
    QString m_name;
    QString m_phase;
    int m_shown = -1;
};

bool WriteOutput(const QString& path, const sArchiveListing& listing, const CSite& site, QString& error)
{
    // The suffix check ignores case, so "A.PDF" also gives a report. Any other name is written as
    // CSV.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        if (WriteLogReportPdf(ArchiveReport(listing), ReportPicture(site.Info().imageForReports), path, &error))
            return true;
        error = QStringLiteral("PDF Error: \n %1").arg(error);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    const QByteArray csv = ArchiveCsv(listing);
    if (file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size() && file.commit())
        return true;
    error = file.errorString();
    return false;
}

int RunExport(sCliContext& context, CCliDeviceSession& session, const QString& name, const QString& path)
{
    // The suffix and the archive name are checked before connecting, so these mistakes cost no
    // device traffic.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) && !path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        return Usage(context, QStringLiteral("the file must end in .csv or .pdf"));
    const CArchiveCfg* archive = session.Catalog().Archives().Find(name);
    if (!archive) {
        session.Error(QStringLiteral("no archive \"%1\" (see kalmeda-cli archive list)").arg(name));
        return EXIT_ARCHIVE;
    }
    if (session.Connect() != 0)
        return EXIT_DEVICE;
    CDevice& device = session.Device();

    CArchiveReader reader;
    CProgressPrinter progress(context.err, name);
    bool finished = false;
    eArchiveReadEnd end = eArchiveReadEnd::Complete;
    bool dataPhase = false;
    // The label switches from "header" to the record count once, at the first progress report
    // after the reader has started reading data.
    QObject::connect(&reader, &CArchiveReader::Progress, [&](int percent) {
        if (!dataPhase && reader.ReadingData()) {
            dataPhase = true;
            progress.Phase(QStringLiteral("%1 records").arg(reader.RecordsToRead()));
        }
        progress.Show(percent);
    });
    QObject::connect(&reader, &CArchiveReader::Finished, [&](eArchiveReadEnd how) {
        finished = true;
        end = how;
    });
    progress.Phase(QStringLiteral("header"));
    // A refused start returns exit 3, because the archive exists but cannot be read from this
    // device.
    if (!reader.Start(device.Master(), *archive, device.Werte())) {
        session.Error(QStringLiteral("archive %1 cannot be read from %2: %3").arg(name, session.Where(), reader.Reason()));
        return EXIT_ARCHIVE;
    }
    QElapsedTimer tick;
    tick.start();
    // Waits up to 100 ms per round for events. Every second or so, Pass with no pause runs the
    // session's event round and site tick once more.
    while (!finished) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // The device's monitor keeps its once-a-second rhythm while the archive is read.
        if (tick.elapsed() >= 1000) {
            session.Pass(std::chrono::milliseconds(0));
            tick.restart();
        }
    }
    if (end == eArchiveReadEnd::NoAnswer) {
        // "did not answer" when every request failed, for example 5 of 5, and "stopped answering"
        // otherwise, for example 2 of 40. Nothing is written in this case.
        session.Error(QStringLiteral("%1 %2 while archive %3 was read (%4 of %5 requests failed)%6")
                          .arg(session.Where(), reader.FailedRequests() == reader.Requests() ? QStringLiteral("did not answer")
                                                                                               : QStringLiteral("stopped answering"),
                               name)
                          .arg(reader.FailedRequests())
                          .arg(reader.Requests())
                          .arg(session.LastMessage()));
        return EXIT_NO_ANSWER;
    }
    const sArchiveContext archiveContext{&session.Catalog(), device.Werte(), device.ConversionDevice()};
    const sArchiveListing listing = ListArchive(archiveContext, reader.Data());
    // An invalid header only prints a warning; the listing is still written, with no records.
    if (!listing.headerValid)
        context.err << "kalmeda-cli: the header of archive " << name << " is invalid: no records\n";
    QString error;
    if (!WriteOutput(path, listing, device.Site(), error)) {
        session.Error(QStringLiteral("%1 cannot be written: %2").arg(path, error));
        return EXIT_FILE;
    }
    context.out << listing.RowCount() << " records of " << name << " written to " << path << '\n';
    context.out.flush();
    // A partial read still writes the file and reports the count on standard output before the
    // failure message and exit 6.
    if (end == eArchiveReadEnd::Partial) {
        session.Error(QStringLiteral("%1 of %2 requests failed%3").arg(reader.FailedRequests()).arg(reader.Requests()).arg(session.LastMessage()));
        return EXIT_INCOMPLETE;
    }
    return EXIT_OK;
}

int RunArchive(sCliContext& context)
{
    sCliDeviceOptions device;
    QStringList words;
    QString error;
    if (!ParseCliOptions(context.arguments, {}, [&words](const QString& word) { words.append(word); },
                         [&device](const QString& option, const QString& value) { return device.Take(option, value); }, error))
        return Usage(context, error);
    const QString command = words.value(0);
    if (command == QStringLiteral("list")) {
        // list needs no connection option and never calls Check; it only starts the session to
        // load the catalogue.
        if (words.size() != 1)
            return Usage(context, QStringLiteral("list takes no further words"));
        CCliDeviceSession session(context, device);
        return session.Start() ? RunList(context, session) : EXIT_DEVICE;
    }
    if (command != QStringLiteral("export"))
        return Usage(context, QStringLiteral("list or export is needed"));
    if (words.size() != 3)
        return Usage(context, QStringLiteral("export needs the archive's name and the file"));
    // export needs exactly one way to the device, and Check's message is shown with the usage
    // text.
    if (!device.Check(error))
        return Usage(context, error);
    CCliDeviceSession session(context, device);
    if (!session.Start())
        return EXIT_DEVICE;
    return RunExport(context, session, words[1], words[2]);
}

// Registered with the painting runtime because export can produce a PDF report.
const CCliRegistration archiveRegistration("archive", kArchiveUsage, &RunArchive, eCliRuntime::Painting);
} // namespace
