#pragma once

#include "curvecorr/CurveFit.h"

#include <QRect>
#include <QString>

#include <libxml/tree.h>

// What a saved window configuration keeps of a curve-correction window ("dlgkennkorr"): its
// normal rectangle and show state, the device's name and the choices of the window.
struct sKkWindowState
{
    // The show numbers of window configurations.
    enum eShow : int { SHOW_NORMAL = 1, SHOW_MINIMISED = 2, SHOW_MAXIMISED = 3 };

    QRect rect; // invalid: none stored
    int show = SHOW_NORMAL;
    QString device;
    bool methodPwl = false;
    bool inputAcfh = false;
    KkTermFlags use{false, true, true, true, false};
    bool nurFkorr = false;
    bool bisQmax1p4 = false;

    // Written as the attributes left, top, right, bottom, show, device, method_pwl, input_acfh,
    // use_a_0 .. use_a_4, nur_fkorr and bis_qmax_1p4 ("%d"; right and bottom exclusive).
    void Write(xmlNodePtr element) const;
    // Reads over the values it holds: each name as an attribute or as a child element with
    // text; a missing or unreadable value keeps the one held. The rectangle is taken only
    // when all four sides read and it is not empty.
    void Read(xmlNodePtr element);
};
