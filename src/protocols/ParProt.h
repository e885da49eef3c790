#pragma once

#include "protocols/ParameterSet.h"
#include "protocols/PlacedItem.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class CDeviceWerte;
class IKkSource;

// The protocol layout engine: the lines of a layout file (".rpr") laid out onto A4 pages with the
// values read from a device, the answers to the ASK fields and curve-correction data, and written
// as a PDF document.
//
// Geometry: positions are kept in points from the top edge. A y option v (centimetres) is measured
// upward from the bottom edge of the page and sets the running position to 841.89 - v * 28.3465
// points; the running position is the top of the next line, whose text baseline lies one text
// height lower. Each line moves the running position down by its height.
//
// Fields: a macro the version does not know prints "Macro nicht gefunden"; a known value that was
// not read prints empty. A TEXT line with a Z or U field places only those lines, each moving
// down by itself. KK fields come from the curve-correction data ("KK Item missing" without it);
// a KK table repeats once per data row, ten times with sample numbers in an editor test, not at
// all without data. Pictures are taken relative to the layout's folder; one that cannot be loaded
// prints its path and "File nicht gefunden", lines of no known keyword print "invalid token".
class CParProt
{
public:
    // What a rendering needs besides the layout.
    struct sInput
    {
        const ParameterSet* values = nullptr;   // records read from the device (nullptr: no device)
        const CDeviceWerte* version = nullptr;  // the matrix version that knows the macros (names,
                                                // coordinates, units and headings); nullptr: only
                                                // the macros of the records are known
        QMap<QString, QString> askAnswers;      // prompt -> text typed
        const IKkSource* kk = nullptr;          // curve-correction data, nullptr when there is none
        bool editorTest = false;                // a test from the editor: KK tables show sample rows
        QDateTime when;                         // date and time of the protocol
    };

    // The laid-out pages.
    struct sLayout
    {
        std::vector<sPlacedItem> items;
        int pageCount = 1;
    };

    // Reads a layout file; false with "kann %s nicht öffnen" in *message.
    bool Load(const QString& rprPath, QString* message);
    // Lines not yet saved (the editor); relative picture paths are taken from baseFolder.
    void SetLines(const QStringList& lines, const QString& baseFolder);
    QStringList Lines() const { return m_lines; }
    QString BaseFolder() const { return m_baseFolder; }

    // Prompts of the ASK fields, each once, in the order of first use.
    QStringList AskPrompts() const;
    // Macros of the value fields (K, N, W, E, Z, U), each once, in the order of first use.
    QStringList NeededMacros() const;

    sLayout Layout(const sInput& input) const;
    // Lays out and writes the PDF through a temporary file and a rename, so a failure leaves an
    // older file as it was; false with "PDF Error: \n %s" in *message.
    bool RenderPdf(const QString& pdfPath, const sInput& input, QString* message) const;

private:
    QStringList m_lines;
    QString m_baseFolder;
};
