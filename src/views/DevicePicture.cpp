/*
 * Computes the geometry of the dashboard's device picture and paints it. Layout places every part
 * inside the given area: the head with display, lamp and label in the upper two fifths, the neck,
 * and the pipe with its two flanges in the lower half. It also cuts the body into one band per
 * measuring path, with a diagonal chord in each band. PaintDevicePicture draws those rectangles
 * and chords with the caption, colours and labels of a content record, so Layout must run for the
 * current area before painting.
 */
#include "views/DevicePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Fixed colours of the picture; only the caption colour, the lamp colour and the texts come from
// the content.
const QColor kHousing(0x4a, 0x5b, 0x6c);
const QColor kHousingEdge(0x2f, 0x3e, 0x4c);
const QColor kDisplay(0xdc, 0xe9, 0xd5);
const QColor kDisplayEdge(0x8a, 0x9a, 0x86);
const QColor kMetalLight(0xe4, 0xe8, 0xec);
const QColor kMetalDark(0x9a, 0xa3, 0xab);
const QColor kMetalEdge(0x6b, 0x74, 0x7c);
const QColor kPath(0x1f, 0x6f, 0xb2);
const QColor kLabelText(0x33, 0x3f, 0x48);
// kMargin is kept free around the area; kTransducer is how far the chord ends stay from the body's
// top and bottom edges, and it also sets the size of the dots drawn at those ends.
constexpr int kMargin = 8;
constexpr int kTransducer = 7;

// A vertical dark-light-dark gradient with the light band a third of the way down, so the metal
// looks rounded; its stops follow the given rect, so each part gets its own gradient.
QLinearGradient MetalGradient(const QRect& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, kMetalDark);
    gradient.setColorAt(0.35, kMetalLight);
    gradient.setColorAt(1.0, kMetalDark);
    return gradient;
}
} // namespace

sDevicePicture sDevicePicture::Layout(const QRect& area, int pathCount)
{
    sDevicePicture picture;
    const QRect inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // The head takes the upper two fifths, the body the lower half, the neck joins them.
    const int headHeight = inner.height() * 2 / 5;
    // Three fifths of the inner width, at least 160 and never wider than the inner width. Example:
    // an area of 400 x 300 gives an inner rect of 384 x 284, so the head is 113 high and 230 wide,
    // the label 22 high and the lamp 28.
    const int headWidth = std::min(inner.width(), std::max(160, inner.width() * 3 / 5));
    picture.head = QRect(inner.center().x() - headWidth / 2, inner.top(), headWidth, headHeight);
    const int labelHeight = std::max(14, headHeight / 5);
    picture.label = QRect(picture.head.left(), picture.head.bottom() - labelHeight - 2, headWidth, labelHeight);
    const int lampSize = std::max(10, headHeight / 4);
    // The display starts 10 px inside the head, leaves room for the lamp at its right and ends 16
    // px above the label, but is at least 16 px high even when the head is too small for that.
    picture.display = QRect(picture.head.left() + 10, picture.head.top() + 10, headWidth - lampSize - 30,
                            std::max(16, picture.label.top() - picture.head.top() - 16));
    picture.lamp = QRect(picture.head.right() - lampSize - 9, picture.display.center().y() - lampSize / 2, lampSize,
                         lampSize);

    const int bodyTop = inner.top() + inner.height() / 2;
    const int neckWidth = std::max(20, headWidth / 5);
    // Reaches from just below the head down to the body top and is at least 1 px high, so it is
    // never an empty rect.
    picture.neck = QRect(inner.center().x() - neckWidth / 2, picture.head.bottom() + 1, neckWidth,
                         std::max(1, bodyTop - picture.head.bottom() - 1));
    const int flangeWidth = std::max(10, inner.width() / 18);
    const QRect pipe(inner.left(), bodyTop, inner.width(), inner.bottom() + 1 - bodyTop);
    picture.inlet = QRect(pipe.left(), pipe.top(), flangeWidth, pipe.height());
    // QRect::right() is left + width - 1, hence the +1: the outlet ends flush with the pipe, and
    // the body exactly fills the gap between the two flanges.
    picture.outlet = QRect(pipe.right() + 1 - flangeWidth, pipe.top(), flangeWidth, pipe.height());
    const int bodyInset = pipe.height() / 8;
    picture.body = QRect(picture.inlet.right() + 1, pipe.top() + bodyInset,
                         picture.outlet.left() - picture.inlet.right() - 1, pipe.height() - 2 * bodyInset);

    // A count of zero or less gives no bands. Each band edge comes from the same integer division,
    // so the bands tile the body without gap or overlap; a body 10 wide with 3 paths gives the
    // offsets 0-2, 3-5 and 6-9.
    const int paths = std::max(0, pathCount);
    for (int path = 0; path < paths; ++path) {
        const int left = picture.body.left() + picture.body.width() * path / paths;
        const int right = picture.body.left() + picture.body.width() * (path + 1) / paths - 1;
        const QRect band(left, picture.body.top(), right - left + 1, picture.body.height());
        picture.pathAreas.append(band);
        // Each chord runs from the upper left to the lower right of its band, inset by a fifth of
        // the band width but at most 24 px.
        const int inset = std::min(band.width() / 5, 24);
        picture.paths.append(QLineF(band.left() + inset, band.top() + kTransducer, band.right() - inset,
                                    band.bottom() - kTransducer));
    }
    return picture;
}

void PaintDevicePicture(QPainter& painter, const sDevicePicture& picture, const sDevicePictureContent& content)
{
    // The painter's pen, brush, font and hints are restored at the end, so the caller's state is
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // Meter body: flanges and the pipe between them.
    painter.setPen(QPen(kMetalEdge, 1));
    // The body is drawn first, then the chords over it, then the head, so later parts cover
    // earlier ones.
    for (const QRect& flange : {picture.inlet, picture.outlet}) {
        painter.setBrush(MetalGradient(flange));
        painter.drawRoundedRect(flange, 3, 3);
    }
    painter.setBrush(MetalGradient(picture.body));
    painter.drawRect(picture.body);

    // Measuring paths: a chord between two transducers each.
    QFont pathFont = painter.font();
    pathFont.setBold(true);
    for (qsizetype path = 0; path < picture.paths.size(); ++path) {
        const QLineF& chord = picture.paths[path];
        // The pen is set again on each pass because the transducer dots switch it to NoPen.
        painter.setPen(QPen(kPath, 2, Qt::DashLine));
        painter.drawLine(chord);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPath);
        for (const QPointF& end : {chord.p1(), chord.p2()})
            painter.drawEllipse(end, kTransducer / 2.0 + 1, kTransducer / 2.0 + 1);
        // Only paths that have a label get one, in the upper half of their band; extra labels are
        // ignored.
        if (path < content.pathLabels.size()) {
            painter.setPen(kLabelText);
            painter.setFont(pathFont);
            const QRect area = picture.pathAreas[path];
            painter.drawText(QRect(area.left(), area.top(), area.width(), area.height() / 2).adjusted(4, 2, -4, 0),
                             Qt::AlignRight | Qt::AlignTop, content.pathLabels[path]);
        }
    }

    // Electronics head: neck, housing, display with the caption, state lamp, label.
    painter.setPen(QPen(kHousingEdge, 1));
    painter.setBrush(kHousing);
    painter.drawRect(picture.neck);
    painter.drawRoundedRect(picture.head, 8, 8);
    painter.setPen(QPen(kDisplayEdge, 1));
    painter.setBrush(kDisplay);
    painter.drawRoundedRect(picture.display, 3, 3);
    QFont captionFont = painter.font();
    captionFont.setBold(true);
    captionFont.setPixelSize(std::max(10, std::min(picture.display.height() / 2, 18)));
    painter.setFont(captionFont);
    painter.setPen(content.captionColour);
    painter.drawText(picture.display.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, content.caption);
    painter.setPen(QPen(kHousingEdge, 1));
    painter.setBrush(content.lamp);
    painter.drawEllipse(picture.lamp);
    // The painter still holds the bold caption font, hence the explicit setBold(false).
    QFont labelFont = painter.font();
    labelFont.setBold(false);
    labelFont.setPixelSize(std::max(9, picture.label.height() - 4));
    painter.setFont(labelFont);
    painter.setPen(Qt::white);
    painter.drawText(picture.label, Qt::AlignHCenter | Qt::AlignVCenter, content.label);
    painter.restore();
}
