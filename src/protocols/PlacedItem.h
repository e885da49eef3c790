#pragma once

#include <QImage>
#include <QString>

#include <vector>

class CPdfDocument;

// One thing a protocol puts on a page, in points from the top left corner of an A4 portrait
// page: a text with its baseline's left end at (x, y) in a font of size points, or a picture
// with its top left corner at (x, y) scaled to a height of size points. Laying out first and
// drawing afterwards keeps the layout testable without reading PDF files back.
struct sPlacedItem
{
    enum class eKind { Text, Picture };
    eKind kind = eKind::Text;
    int page = 0; // 0-based
    double x = 0;
    double y = 0;
    double size = 0;
    QString text;
    QImage picture;
};

// Places a text whose line starts at top (points from the top edge): the baseline lies one text
// height lower. x and the text height in centimetres; an empty text places nothing.
void PlaceTextLine(std::vector<sPlacedItem>& items, int page, double xCm, double top, double textHeightCm,
                   const QString& text);

// Draws the items onto an open document, adding pages up to pageCount.
void DrawPlacedItems(CPdfDocument& pdf, const std::vector<sPlacedItem>& items, int pageCount);

// Writes the items as an A4 portrait PDF document: into a temporary file beside the target that
// then replaces it, so that a failure keeps an older file whole. False with the writer's or the
// file system's reason in *reason.
bool WritePlacedItemsPdf(const QString& path, const std::vector<sPlacedItem>& items, int pageCount, const QString& title,
                         QString* reason);
