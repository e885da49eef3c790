#pragma once

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

// A main window's placement as kept in the "Winpos" setting: a 44-byte record of eleven
// little-endian 32-bit integers:
//   offset  0  length (always 44)
//   offset  4  flags (0)
//   offset  8  show state: 1 normal, 2 minimised, 3 maximised
//   offset 12  minimised position x, y
//   offset 20  maximised position x, y
//   offset 28  normal rectangle left, top, right, bottom (right and bottom exclusive)
struct sWindowPlacement
{
    enum eShow : int { SHOW_NORMAL = 1, SHOW_MINIMISED = 2, SHOW_MAXIMISED = 3 };

    int flags = 0;
    int showState = SHOW_NORMAL;
    QPoint minimisedPosition;
    QPoint maximisedPosition;
    QRect normal;

    static constexpr int kRecordSize = 44;
    static constexpr int kMinimumWidth = 440;
    static constexpr int kMinimumHeight = 280;
    static constexpr int kDefaultWidth = 1306;
    static constexpr int kDefaultHeight = 1024;
    static constexpr int kNewWindowOffset = 10;

    // Nothing when the record is not exactly 44 bytes or names another length.
    static std::optional<sWindowPlacement> Decode(const QByteArray& record);
    QByteArray Encode() const;

    // The placement a main window starts with: the stored one when it decodes and its normal
    // rectangle lies on one of the screens (fitted to that screen), else the default size,
    // fitted to and centred on the primary screen.
    static sWindowPlacement Initial(const QByteArray& stored, const QList<QRect>& screens, const QRect& primary);
    // The same on the screens the application has now.
    static sWindowPlacement InitialOnScreens(const QByteArray& stored);
};

// The available area of the primary screen (a common default without one).
QRect PrimaryScreenRect();

// At least 440 x 280 but no larger than the screen, moved inside the screen's bounds.
QRect FitToScreen(const QRect& rect, const QRect& screen);
