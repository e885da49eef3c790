/*
 * Writes A4 PDF pages by drawing with a QPainter onto a QPdfWriter; Open creates both and Close
 * ends and releases them. Callers give every position and size in points, and each drawing call
 * multiplies by Scale to reach the writer's device units, while TextWidth divides back. Drawing
 * calls do nothing until Open has succeeded.
 */
#include "base/PdfDocument.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace {
// Device resolution of the writer: fine enough that text positions in points round to nothing.
constexpr int kResolution = 1200;
} // namespace

CPdfDocument::CPdfDocument() = default;

CPdfDocument::~CPdfDocument()
{
    // A document that was never closed explicitly is still finished here.
    Close();
}

bool CPdfDocument::Open(const QString& path, eOrientation orientation, const QString& title)
{
    Close();
    m_error.clear();
    m_pages = 0;
    // QPdfWriter reports nothing when it cannot create the file, so the file is tried first.
    QFile probe(path);
    if (!probe.open(QIODevice::WriteOnly)) {
        m_error = probe.errorString();
        return false;
    }
    probe.close();
    m_writer = std::make_unique<QPdfWriter>(path);
    m_writer->setResolution(kResolution);
    m_writer->setTitle(title);
    m_writer->setCreator(QStringLiteral("Kalmeda"));
    // Zero margins make point (0, 0) the top left corner of the paper itself.
    m_writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                        orientation == eOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                        QMarginsF(0, 0, 0, 0)));
    m_painter = std::make_unique<QPainter>();
    // Both objects are released on failure, so IsOpen is false and a later Close returns false
    // because of the stored message.
    if (!m_painter->begin(m_writer.get())) {
        m_painter.reset();
        m_writer.reset();
        m_error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    m_pages = 1;
    return true;
}

bool CPdfDocument::Close()
{
    // With nothing open, only an earlier failure counts: after a failed Open this returns false.
    if (!m_painter)
        return m_error.isEmpty();
    const bool ended = m_painter->end();
    m_painter.reset();
    m_writer.reset();
    if (!ended && m_error.isEmpty())
        m_error = QStringLiteral("the PDF could not be completed");
    return ended;
}

double CPdfDocument::Scale() const
{
    // 1200 / 72 is about 16.67 device units per point, so x = 72 points (one inch) lands at device
    // x 1200.
    return kResolution / 72.0;
}

double CPdfDocument::PageWidth() const
{
    return m_writer ? m_writer->pageLayout().fullRectPoints().width() : 0.0;
}

double CPdfDocument::PageHeight() const
{
    return m_writer ? m_writer->pageLayout().fullRectPoints().height() : 0.0;
}

void CPdfDocument::NewPage()
{
    // The count rises only when the writer has actually started a page.
    if (m_writer && m_writer->newPage())
        ++m_pages;
}

void CPdfDocument::ApplyFont(double sizePoints, bool bold)
{
    QFont font(m_family);
    font.setPointSizeF(sizePoints);
    font.setBold(bold);
    m_painter->setFont(font);
}

void CPdfDocument::Text(double x, double y, const QString& text, double sizePoints, bool bold)
{
    if (!m_painter)
        return;
    ApplyFont(sizePoints, bold);
    m_painter->drawText(QPointF(x * Scale(), y * Scale()), text);
}

void CPdfDocument::TextInWidth(double x, double y, double width, const QString& text, double sizePoints)
{
    if (!m_painter)
        return;
    ApplyFont(sizePoints, false);
    // Metrics are taken against the writer so they use its resolution; the width is converted to
    // device units before elision, and this text is always regular weight.
    const QFontMetricsF metrics(m_painter->font(), m_writer.get());
    m_painter->drawText(QPointF(x * Scale(), y * Scale()), metrics.elidedText(text, Qt::ElideRight, width * Scale()));
}

double CPdfDocument::TextWidth(const QString& text, double sizePoints) const
{
    if (!m_painter)
        return 0.0;
    // The font is never bold here, so the width is that of regular text.
    QFont font(m_family);
    font.setPointSizeF(sizePoints);
    return QFontMetricsF(font, m_writer.get()).horizontalAdvance(text) / Scale();
}

void CPdfDocument::Line(double x1, double y1, double x2, double y2, double widthPoints)
{
    if (!m_painter)
        return;
    m_painter->setPen(QPen(Qt::black, widthPoints * Scale()));
    m_painter->drawLine(QPointF(x1 * Scale(), y1 * Scale()), QPointF(x2 * Scale(), y2 * Scale()));
}

void CPdfDocument::ImageToHeight(double x, double y, double height, const QImage& image)
{
    if (!m_painter || image.isNull() || image.height() == 0)
        return;
    // A 100×50 pixel image drawn 20 points high becomes 40 points wide.
    const double width = height * image.width() / image.height();
    m_painter->drawImage(QRectF(x * Scale(), y * Scale(), width * Scale(), height * Scale()), image);
}

void CPdfDocument::ImageToWidth(double x, double y, double width, const QImage& image)
{
    if (!m_painter || image.isNull() || image.width() == 0)
        return;
    // For a 100×50 image and a width of 40 points this passes a height of 20, from which
    // ImageToHeight gets the 40 again.
    ImageToHeight(x, y, width * image.height() / image.width(), image);
}
