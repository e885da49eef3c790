#pragma once

#include "ui/Screen.h"

class CGridBits;
class CSite;

// A screen that shows one bit grid of the window's devices below its title bar. It shows all
// devices at once when "Alle <DEVICES_NAME>" is chosen.
class CScreenBits : public CScreen
{
    Q_OBJECT
public:
    CGridBits* Grid() const { return m_grid; }
    void Activate() override;

protected:
    // titleText: the number of the title bar's text.
    CScreenBits(int kind, int titleText, CGridBits* grid, QWidget* parent);
    void OnNotification(sNotification& notification) override;

private:
    void SetTitle();

    int m_titleText;
    CGridBits* m_grid;
};

// "Fehler": the active errors and warnings ("Fehler & Warnungen").
class CScreenErrors final : public CScreenBits
{
    Q_OBJECT
public:
    explicit CScreenErrors(CSite* site, QWidget* parent = nullptr);
};

// "Status": every status bit with its state.
class CScreenStatus final : public CScreenBits
{
    Q_OBJECT
public:
    explicit CScreenStatus(CSite* site, QWidget* parent = nullptr);
};
