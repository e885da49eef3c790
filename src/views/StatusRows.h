#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class CBitState;
class CBitsCfgBase;
class CDevice;

// What the error and status screens read of one device.
struct sStatusSource
{
    QString name;
    // Communicating and identified, or fed by the log player (whose bits count then).
    bool communicating = false;
    // Fed by the log player: the device cell is shown pink.
    bool replayed = false;
    quint32 visibility = 0;
    // The device's bit state of the screen's table; nullptr: no bits yet.
    const CBitState* bits = nullptr;

    static sStatusSource ErrorsOf(const CDevice& device);
    static sStatusSource StatusOf(const CDevice& device);
};

// One row of the error or status grid.
struct sStatusRow
{
    enum eIcon { ICON_NONE, ICON_ERROR, ICON_COMMUNICATION, ICON_BIT_SET, ICON_BIT_CLEAR };
    enum eTone { TONE_NORMAL, TONE_ALARM, TONE_PLAIN };

    QString device;
    eIcon icon = ICON_NONE;
    QString text;
    eTone tone = TONE_NORMAL;
    bool replayed = false;

    bool operator==(const sStatusRow&) const = default;
};

// The texts the rows need: a bit's text by its macro name, and the fixed lines.
struct sStatusTexts
{
    std::function<QString(const QString& macro)> bitText;
    QString communicationError;
    QString noErrors;
};

// The rows of "Fehler": per device the communication line, or one row per set error flag that
// has a visible record, in ascending bit order; "keine Fehler" when nothing was added.
std::vector<sStatusRow> ErrorRows(const std::vector<sStatusSource>& devices, const CBitsCfgBase& table, bool expert,
                                  const sStatusTexts& texts);
// The rows of "Status": per device the communication line, or one row per visible record of
// the table in ascending bit order, set or clear; "keine Fehler" when nothing was added.
std::vector<sStatusRow> StatusRows(const std::vector<sStatusSource>& devices, const CBitsCfgBase& table, bool expert,
                                   const sStatusTexts& texts);
