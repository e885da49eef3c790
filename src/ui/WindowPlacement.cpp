/*
 * Converts the "Winpos" record to and from sWindowPlacement and chooses where a main window
 * starts. Decode splits the record into eleven little-endian fields and turns the exclusive right
 * and bottom edges into QRect's inclusive ones; Encode reverses both steps. Initial keeps a
 * decoded placement only when its normal rectangle is valid and touches a screen; otherwise it
 * uses the default size centred on the primary screen. Both paths go through FitToScreen.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

// 44 bytes divided into 4-byte integers gives 11 fields.
constexpr int kFieldCount = sWindowPlacement::kRecordSize / 4;

std::array<qint32, kFieldCount> Fields(const QByteArray& record)
{
    std::array<qint32, kFieldCount> fields{};
    for (int i = 0; i < kFieldCount; ++i)
        fields[i] = qFromLittleEndian<qint32>(record.constData() + 4 * i);
    return fields;
}

} // namespace

std::optional<sWindowPlacement> sWindowPlacement::Decode(const QByteArray& record)
{
    if (record.size() != kRecordSize)
        return std::nullopt;
    const std::array<qint32, kFieldCount> f = Fields(record);
    // The first field must repeat the record size, or the record is rejected.
    if (f[0] != kRecordSize)
        return std::nullopt;
    sWindowPlacement placement;
    placement.flags = f[1];
    placement.showState = f[2];
    placement.minimisedPosition = QPoint(f[3], f[4]);
    placement.maximisedPosition = QPoint(f[5], f[6]);
    // QRect's right and bottom are inclusive: a stored right of 900 becomes 899, so the width
    // stays 900 minus left.
    placement.normal = QRect(QPoint(f[7], f[8]), QPoint(f[9] - 1, f[10] - 1));
    return placement;
}

QByteArray sWindowPlacement::Encode() const
{
    const std::array<qint32, kFieldCount> fields{
        kRecordSize,
        flags,
        showState,
        minimisedPosition.x(),
        minimisedPosition.y(),
        maximisedPosition.x(),
        maximisedPosition.y(),
        normal.left(),
        normal.top(),
        normal.right() + 1,
        normal.bottom() + 1,
    };
    // The buffer is zero-filled, then each field is written at offset 4 times its index.
    QByteArray record(kRecordSize, '\0');
    for (int i = 0; i < kFieldCount; ++i)
        qToLittleEndian<qint32>(fields[i], record.data() + 4 * i);
    return record;
}

QRect FitToScreen(const QRect& rect, const QRect& screen)
{
    // The lower bound is capped at the screen size so that clamp's minimum never exceeds its
    // maximum. On a 1000-wide screen, a width of 300 becomes 440 and a width of 1200 becomes 1000.
    const int width = std::clamp(rect.width(), std::min(sWindowPlacement::kMinimumWidth, screen.width()), screen.width());
    const int height =
        std::clamp(rect.height(), std::min(sWindowPlacement::kMinimumHeight, screen.height()), screen.height());
    // Keeps the right edge on the screen: with screen left 0, width 1000 and window width 440, a
    // left of 800 becomes 560.
    const int left = std::clamp(rect.left(), screen.left(), screen.left() + screen.width() - width);
    const int top = std::clamp(rect.top(), screen.top(), screen.top() + screen.height() - height);
    return QRect(left, top, width, height);
}

sWindowPlacement sWindowPlacement::Initial(const QByteArray& stored, const QList<QRect>& screens, const QRect& primary)
{
    if (const std::optional<sWindowPlacement> decoded = Decode(stored); decoded && decoded->normal.isValid()) {
        // The first listed screen that the rectangle touches wins, even if another screen holds
        // more of it.
        for (const QRect& screen : screens) {
            if (screen.intersects(decoded->normal)) {
                sWindowPlacement placement = *decoded;
                placement.normal = FitToScreen(placement.normal, screen);
                return placement;
            }
        }
    }
    // A default placement starts with flags 0 and the normal show state.
    sWindowPlacement placement;
    // The default size is fitted first so that centring uses the final size; the second fit keeps
    // the centred rectangle within the bounds.
    QRect rect = FitToScreen(QRect(0, 0, kDefaultWidth, kDefaultHeight), primary);
    rect.moveCenter(primary.center());
    placement.normal = FitToScreen(rect, primary);
    return placement;
}

sWindowPlacement sWindowPlacement::InitialOnScreens(const QByteArray& stored)
{
    QList<QRect> screens;
    // Available geometry is used, so reserved areas such as taskbars are left out.
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append(screen->availableGeometry());
    return Initial(stored, screens, PrimaryScreenRect());
}

QRect PrimaryScreenRect()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->availableGeometry() : QRect(0, 0, 1920, 1080);
}
