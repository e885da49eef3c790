#pragma once

#include <QColor>
#include <QLineF>
#include <QList>
#include <QRect>
#include <QString>

class QPainter;

// The device picture of the dashboard, drawn by the program itself: the electronics head with
// its display (the caption) and state lamp on top, and below it the meter body, a pipe between
// two flanges, crossed by one diagonal chord per measuring path.
struct sDevicePicture
{
    QRect head;
    QRect display;
    QRect lamp;
    QRect label;
    QRect neck;
    QRect body;
    QRect inlet;
    QRect outlet;
    // Per measuring path, in path order: its chord and the band of the body around it, which is
    // the path's hot region (the bands do not overlap).
    QList<QLineF> paths;
    QList<QRect> pathAreas;

    // The parts placed in the area, the body divided among pathCount paths.
    static sDevicePicture Layout(const QRect& area, int pathCount);
};

// What the picture shows.
struct sDevicePictureContent
{
    QString caption;
    QColor captionColour;
    QString label; // below the head ("Elektronik")
    QColor lamp;
    QStringList pathLabels; // one per path, written at its chord
};

void PaintDevicePicture(QPainter& painter, const sDevicePicture& picture, const sDevicePictureContent& content);
