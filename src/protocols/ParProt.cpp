/*
 * Lays out protocol layout lines onto A4 pages and writes them as a PDF. CParProt keeps the
 * cleaned lines and the folder for relative picture paths. Layout feeds each line to a fresh
 * CLayouter, which tokenises it and places text, pictures and messages as sPlacedItems while
 * tracking the running vertical position and the page. Lines between KK_STARTTAB and KK_DOTAB are
 * collected and replayed once per curve-correction row. RenderPdf hands the placed items and the
 * page count to WritePlacedItemsPdf; AskPrompts and NeededMacros scan the same lines, so callers
 * can gather answers and values before a rendering.
 */
#include "protocols/ParProt.h"

#include "base/PdfDocument.h"
#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueTime.h"
#include "protocols/KkSource.h"
#include "protocols/LayoutFile.h"
#include "protocols/ProtocolLayout.h"
#include "protocols/ProtocolLines.h"
#include "protocols/ProtocolsTexts.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {
// A4 portrait in points; y options are centimetres upward from the bottom edge.
constexpr double kPageHeight = 841.89;

// The KK picture: pixels per centimetre asked of the graph, its aspect ratio, its size when the
// line gives no height (placed as points, as a JPG without height), and the largest request.
constexpr double kKkPixelsPerCm = 150.0 / 2.54;
// Width over height: a request 300 pixels high asks for int(300 × 1.5) = 450 pixels wide.
constexpr double kKkAspect = 1.5;
constexpr int kKkDefaultHeightPixels = 300;
// The upper limit of the clamp: h = 200 cm would ask for 11811 pixels and is cut to 4000.
constexpr int kKkLargestHeightPixels = 4000;

// Stand-in curve-correction data of an editor test without such data: ten rows, each item the
// row index × 1.2345.
class CSampleKk : public IKkSource
{
public:
    // Ten rows make a KK table visible in an editor test; each field shows row × 1.2345 (row 3
    // gives "3.7035"), and outside a table the row counts as 0.
    int RowCount() const override { return 10; }
    QString Field(const QString&, std::optional<int> row) const override
    {
        return QString::number(row.value_or(0) * 1.2345, 'g', 6);
    }
    // A null image, so a KK picture in an editor test prints the image error message.
    QImage Picture(QSize) const override { return {}; }
};

// Lays out the lines of one layout, one after the other.
class CLayouter
{
public:
    CLayouter(const CParProt::sInput& input, const QString& baseFolder)
        : m_input(input)
        , m_baseFolder(baseFolder)
        , m_kk(input.kk ? input.kk : input.editorTest ? &m_sampleKk : nullptr)
    {
        if (input.values) {
            for (const sParWert& record : *input.values) {
                // The first record of a macro wins, and records without a value definition are
                // skipped.
                if (record.value && !m_records.contains(record.value->macro))
                    m_records.insert(record.value->macro, &record);
            }
        }
        // Without a given time, the protocol date is the moment of layout.
        const QDateTime when = input.when.isValid() ? input.when : QDateTime::currentDateTime();
        // The local UTC offset is added to the epoch seconds before UnixTimeText formats them.
        m_dateText = UnixTimeText(when.toSecsSinceEpoch() + when.offsetFromUtc(), false);
    }

    void Add(const QString& text)
    {
        const sLayoutLine line = TokeniseLayoutLine(text);
        // While a table is being collected, every line except KK_DOTAB is kept as raw text, page
        // breaks and a second KK_STARTTAB included, and is tokenised again for each row.
        if (m_collecting) {
            if (line.keyword == eLayoutKeyword::KkDoTable)
                RenderBlock();
            else
                m_block.append(text);
            return;
        }
        Render(text, line, std::nullopt);
    }

    CParProt::sLayout Finish()
    {
        if (m_collecting)
            RenderBlock(); // a table that is never closed still prints
        // Pages are counted from 0, so the count is the last index plus one; a layout without page
        // breaks gives 1.
        m_result.pageCount = m_page + 1;
        return std::move(m_result);
    }

private:
    void Render(const QString& text, const sLayoutLine& line, std::optional<int> row)
    {
        switch (line.keyword) {
        case eLayoutKeyword::Text: RenderText(line, row); break;
        case eLayoutKeyword::Picture: RenderPicture(line); break;
        case eLayoutKeyword::KkPicture: RenderKkPicture(line); break;
        case eLayoutKeyword::PageBreak:
            // A page break starts the next page at its top edge.
            ++m_page;
            m_y = 0;
            break;
        case eLayoutKeyword::KkStartTable:
            // A KK_STARTTAB replayed from a block comes with a row and is skipped.
            if (!row) { // tables do not nest
                m_block.clear();
                m_collecting = true;
            }
            break;
        case eLayoutKeyword::KkDoTable: break; // a table end without its start: nothing collected
        case eLayoutKeyword::Invalid:
            // The raw line text is printed with the invalid-token note, at the default x.
            PlaceMessage(LayoutGeometry::kDefaultX, text + u' ' + LoadUiText(TXT_PROT_INVALID_TOKEN));
            break;
        }
    }

    void RenderBlock()
    {
        m_collecting = false;
        // Exchanging empties m_block before the replay, so the block's lines are rendered from a
        // local copy.
        const QStringList block = std::exchange(m_block, {});
        // A negative row count counts as zero; without a source the collected block is dropped.
        const int rows = m_kk ? std::max(0, m_kk->RowCount()) : 0;
        for (int row = 0; row < rows; ++row) {
            for (const QString& text : block)
                Render(text, TokeniseLayoutLine(text), row);
        }
    }

    void StartAt(const sLayoutLine& line)
    {
        if (line.y)
            m_y = kPageHeight - CPdfDocument::Cm(*line.y);
    }

    void PlaceText(double x, double textHeight, const QString& text)
    {
        PlaceTextLine(m_result.items, m_page, x, m_y, textHeight, text);
    }

    // What is printed in place of a line or picture that cannot be produced.
    void PlaceMessage(double x, const QString& text)
    {
        PlaceText(x, LayoutGeometry::kMessageTextHeight, text);
        // A message moves down by its own fixed advance, not by the line's h option.
        m_y += CPdfDocument::Cm(LayoutGeometry::kMessageAdvance);
    }

    void PlacePicture(double x, double height, const QImage& picture)
    {
        sPlacedItem item;
        item.kind = sPlacedItem::eKind::Picture;
        item.page = m_page;
        item.x = CPdfDocument::Cm(x);
        item.y = m_y;
        item.size = height;
        item.picture = picture;
        m_result.items.push_back(std::move(item));
        // The running position moves down by the placed height, in points.
        m_y += height;
    }

    void RenderText(const sLayoutLine& line, std::optional<int> row)
    {
        StartAt(line);
        QString text;
        bool ownLines = false; // Z and U place their own lines and move down by themselves
        for (const sLayoutField& field : SplitLayoutFields(line.payload)) {
            switch (field.kind) {
            case eFieldKind::Literal: text += field.text; break;
            case eFieldKind::Coordinate:
            case eFieldKind::Name:
            case eFieldKind::Value:
            case eFieldKind::Unit: text += ValueField(field.kind, field.text); break;
            case eFieldKind::StandardLine:
                ownLines = true;
                PlaceStandardLineOf(field.text);
                break;
            case eFieldKind::ColumnHeading:
                ownLines = true;
                PlaceColumnHeadingOf(field.text);
                break;
            case eFieldKind::Page: text += QString::number(m_page + 1); break;
            case eFieldKind::Date: text += m_dateText; break;
            case eFieldKind::Ask: text += m_input.askAnswers.value(field.text); break;
            case eFieldKind::Kk: text += KkField(field.text, row); break;
            }
        }
        // The gathered literal and value text is discarded and the line advance below is skipped,
        // because PlaceStandardLine and PlaceColumnHeading already returned the new position.
        if (ownLines)
            return;
        // An empty text still moves down by the line height, so a TEXT line holding only an
        // unanswered ASK leaves a blank gap.
        if (!text.isEmpty())
            PlaceText(line.x.value_or(LayoutGeometry::kDefaultX), line.t.value_or(LayoutGeometry::kDefaultTextHeight), text);
        m_y += CPdfDocument::Cm(EffectiveLineHeight(line));
    }

    CDeviceValue* Definition(const QString& macro) const
    {
        // With a version, only the version decides which macros exist: a record whose macro the
        // version lacks still prints the not-found text.
        if (m_input.version)
            return m_input.version->Find(macro);
        const sParWert* record = m_records.value(macro);
        return record ? record->value : nullptr;
    }

    QString ValueField(eFieldKind kind, const QString& macro) const
    {
        CDeviceValue* definition = Definition(macro);
        if (!definition)
            return LoadUiText(TXT_PROT_MACRO_NOT_FOUND);
        const sParWert* record = m_records.value(macro);
        switch (kind) {
        case eFieldKind::Coordinate: return definition->CoordinateText();
        case eFieldKind::Name: return definition->Text();
        // A known macro without a read record gives an empty value.
        case eFieldKind::Value: return record ? record->valueText : QString();
        // The unit, and any other kind, is taken from the standard line built for the macro.
        default: return StandardLine(macro, definition).unit;
        }
    }

    sStandardLine StandardLine(const QString& macro, CDeviceValue* definition) const
    {
        if (const sParWert* record = m_records.value(macro))
            return StandardLineOf(*record);
        sParWert unread; // known but not read: no value, the unit only when it is fixed
        unread.value = definition;
        return StandardLineOf(unread);
    }

    void PlaceStandardLineOf(const QString& macro)
    {
        CDeviceValue* definition = Definition(macro);
        sStandardLine line;
        if (definition)
            line = StandardLine(macro, definition);
        else
            line.coordinate = LoadUiText(TXT_PROT_MACRO_NOT_FOUND);
        m_y = PlaceStandardLine(m_result.items, m_page, m_y, line);
    }

    void PlaceColumnHeadingOf(const QString& macro)
    {
        const CDeviceValue* definition = Definition(macro);
        // An unknown macro places the not-found text as the heading.
        const QString heading = definition ? ColumnHeadingText(m_input.version, definition->CoordinateText())
                                           : LoadUiText(TXT_PROT_MACRO_NOT_FOUND);
        m_y = PlaceColumnHeading(m_result.items, m_page, m_y, heading);
    }

    QString KkField(const QString& item, std::optional<int> row) const
    {
        return m_kk ? m_kk->Field(item, row) : LoadUiText(TXT_PROT_KK_ITEM_MISSING);
    }

    // Relative paths belong to the layout's folder; "\" separates folders as well, and a drive
    // letter makes a path absolute (a path of another system, which is not found here).
    QString PicturePath(const QString& payload) const
    {
        QString path = payload.trimmed();
        path.replace(u'\\', u'/');
        static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:/"));
        // For example, "img\logo.jpg" with base folder "/layouts" becomes "/layouts/img/logo.jpg",
        // while "C:\logo.jpg" becomes "C:/logo.jpg" and is kept as it is.
        if (path.isEmpty() || QDir::isAbsolutePath(path) || drive.match(path).hasMatch())
            return path;
        return QDir(m_baseFolder).filePath(path);
    }

    void RenderPicture(const sLayoutLine& line)
    {
        StartAt(line);
        const double x = line.x.value_or(LayoutGeometry::kDefaultX);
        const QString path = PicturePath(line.payload);
        // Only regular files: a device file named in a layout would never end.
        const QImage picture = QFileInfo(path).isFile() ? QImage(path) : QImage();
        if (picture.isNull()) {
            // The outer trim removes the leading space when the payload is empty, so only the
            // not-found text remains.
            PlaceMessage(x, (line.payload.trimmed() + u' ' + LoadUiText(TXT_PROT_FILE_NOT_FOUND)).trimmed());
            return;
        }
        // Without h, the picture's pixel height is used as its height in points.
        PlacePicture(x, line.h ? CPdfDocument::Cm(*line.h) : double(picture.height()), picture);
    }

    void RenderKkPicture(const sLayoutLine& line)
    {
        StartAt(line);
        const double x = line.x.value_or(LayoutGeometry::kDefaultX);
        // h = 2 cm asks for int(118.11) = 118 pixels high and int(118 × 1.5) = 177 wide; without h
        // the request is 450 by 300.
        const int heightPixels = line.h ? std::clamp(int(*line.h * kKkPixelsPerCm), 1, kKkLargestHeightPixels)
                                        : kKkDefaultHeightPixels;
        const QImage picture =
            m_kk ? m_kk->Picture(QSize(int(heightPixels * kKkAspect), heightPixels)) : QImage();
        if (picture.isNull()) {
            PlaceMessage(x, LoadUiText(TXT_PROT_IMAGE_ERROR));
            return;
        }
        // With h the picture is placed at that height in points; otherwise the 300-pixel request
        // is taken as 300 points.
        PlacePicture(x, line.h ? CPdfDocument::Cm(*line.h) : double(heightPixels), picture);
    }

    const CParProt::sInput& m_input;
    QString m_baseFolder;
    CSampleKk m_sampleKk;
    const IKkSource* m_kk;
    QHash<QString, const sParWert*> m_records;
    QString m_dateText;

    CParProt::sLayout m_result;
    int m_page = 0;
    double m_y = 0; // running position: the top of the next line, points from the top edge
    bool m_collecting = false;
    QStringList m_block;
};

// The arguments of the fields of one kind in the layout's TEXT lines, each once, in order.
QStringList FieldArguments(const QStringList& lines, bool (*wanted)(eFieldKind))
{
    // Only TEXT lines are scanned, including those inside KK tables, and contains is checked
    // before each append, so the first use fixes the order.
    QStringList arguments;
    for (const QString& text : lines) {
        const sLayoutLine line = TokeniseLayoutLine(text);
        if (line.keyword != eLayoutKeyword::Text)
            continue;
        for (const sLayoutField& field : SplitLayoutFields(line.payload)) {
            if (wanted(field.kind) && !arguments.contains(field.text))
                arguments.append(field.text);
        }
    }
    return arguments;
}
} // namespace

bool CParProt::Load(const QString& rprPath, QString* message)
{
    sLayoutText text;
    if (!ReadLayoutFile(rprPath, &text)) {
        if (message)
            *message = FormatText(LoadUiText(TXT_CANNOT_OPEN_FILE), rprPath);
        return false;
    }
    // Relative picture paths resolve against the layout file's own folder.
    SetLines(text.lines, QFileInfo(rprPath).absolutePath());
    return true;
}

void CParProt::SetLines(const QStringList& lines, const QString& baseFolder)
{
    // The same cleaning as DecodeLayout (carriage returns removed, blank lines dropped), so editor
    // lines and loaded lines render alike.
    m_lines.clear();
    for (const QString& line : lines) {
        QString clean = line;
        clean.remove(u'\r');
        if (!clean.trimmed().isEmpty())
            m_lines.append(clean);
    }
    m_baseFolder = baseFolder;
}

QStringList CParProt::AskPrompts() const
{
    return FieldArguments(m_lines, [](eFieldKind kind) { return kind == eFieldKind::Ask; });
}

QStringList CParProt::NeededMacros() const
{
    return FieldArguments(m_lines, IsValueField);
}

CParProt::sLayout CParProt::Layout(const sInput& input) const
{
    // Each call builds a fresh layouter, so Layout keeps no state between calls and can be
    // repeated with other inputs.
    CLayouter layouter(input, m_baseFolder);
    for (const QString& line : m_lines)
        layouter.Add(line);
    return layouter.Finish();
}

bool CParProt::RenderPdf(const QString& pdfPath, const sInput& input, QString* message) const
{
    const sLayout layout = Layout(input);
    QString reason;
    // The name passed along is the output file name without its last suffix: "report.v2.pdf" gives
    // "report.v2".
    if (!WritePlacedItemsPdf(pdfPath, layout.items, layout.pageCount, QFileInfo(pdfPath).completeBaseName(), &reason)) {
        if (message)
            *message = FormatText(LoadUiText(TXT_PROT_PDF_ERROR), reason);
        return false;
    }
    return true;
}
