#pragma once

#include <QImage>
#include <QString>

#include <memory>

class QPainter;
class QPdfWriter;

// The program's one PDF writer: A4 pages in portrait or landscape, positions and sizes in
// points (1/72 inch) from the top left corner of the page, with centimetre and millimetre
// helpers. Text is drawn at a baseline point in a font size; images are scaled to a height or
// width keeping their aspect ratio. Fonts come from the system (a font with umlauts and
// Cyrillic, "DejaVu Sans" by default), embedded by the writer.
class CPdfDocument
{
public:
    enum class eOrientation { Portrait, Landscape };

    static constexpr double kPointsPerMm = 72.0 / 25.4; // 2.83465
    static double Mm(double millimetres) { return millimetres * kPointsPerMm; }
    static double Cm(double centimetres) { return Mm(10.0 * centimetres); }

    CPdfDocument();
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // Opens the file with the first page; false with the writer's message in ErrorText.
    bool Open(const QString& path, eOrientation orientation, const QString& title = {});
    // Finishes the file; false when something could not be written.
    bool Close();
    bool IsOpen() const { return m_painter != nullptr; }
    QString ErrorText() const { return m_error; }

    // Page size in points.
    double PageWidth() const;
    double PageHeight() const;
    int PageCount() const { return m_pages; }
    void NewPage();

    void SetFontFamily(const QString& family) { m_family = family; }
    // Text with its baseline's left end at (x, y), in a font of sizePoints; bold on request.
    void Text(double x, double y, const QString& text, double sizePoints, bool bold = false);
    // Text cut with "…" to fit a width.
    void TextInWidth(double x, double y, double width, const QString& text, double sizePoints);
    double TextWidth(const QString& text, double sizePoints) const;
    // A line of a width in points.
    void Line(double x1, double y1, double x2, double y2, double widthPoints = 0.5);
    // The image with its top left corner at (x, y), scaled to a height, or to a width.
    void ImageToHeight(double x, double y, double height, const QImage& image);
    void ImageToWidth(double x, double y, double width, const QImage& image);

private:
    void ApplyFont(double sizePoints, bool bold);
    double Scale() const; // device units per point

    std::unique_ptr<QPdfWriter> m_writer;
    std::unique_ptr<QPainter> m_painter;
    QString m_family = QStringLiteral("DejaVu Sans");
    QString m_error;
    int m_pages = 0;
};
