#pragma once

#include "recording/LogData.h"

#include <QDialog>
#include <QTimer>

#include <array>

class CDevice;
class QLabel;
class QProgressBar;
class QPushButton;

// The log player: a small modeless window that replays a device log file for one device of the
// site. While it is open the device counts as replayed: its bit states follow the log at the
// play position and its widgets show the log. At most one player exists at a time.
class CDlgLogPlayer final : public QDialog
{
    Q_OBJECT
public:
    enum eButton : int { BUTTON_REW, BUTTON_FR, BUTTON_PAUSE, BUTTON_PLAY, BUTTON_FF, BUTTON_COUNT };
    enum eMode : int { MODE_PLAYING = 1, MODE_FAST_BACKWARD = 2, MODE_PAUSED = 3 };
    static constexpr int kTickMs = 1000;
    static constexpr int kFastStep = 5;

    // The open player, or nullptr.
    static CDlgLogPlayer* Instance();
    // The player of this device, or nullptr when none plays it.
    static CDlgLogPlayer* Of(const CDevice& device);
    // Asks for a log file and opens the player for the device; nothing when a player exists.
    static void Open(CDevice& device, QWidget* parent);
    // Loads the file and opens the player; a file that does not load is reported to the user.
    // nullptr when a player exists already or the file does not load. The player closes with
    // the window.
    static CDlgLogPlayer* OpenFile(CDevice& device, const QString& path, QWidget* parent);

    ~CDlgLogPlayer() override;

    CDevice* Device() const { return m_device; }
    const CLogData& Data() const { return m_data; }
    int Step() const { return m_step; }
    int Mode() const { return m_mode; }
    QPushButton* Button(int button) const { return m_buttons[size_t(button)]; }
    QProgressBar* Progress() const { return m_progress; }
    QString PositionText() const;

    // One step of the play timer: the position moves by the step, within the span.
    void Advance();

private:
    CDlgLogPlayer(CDevice& device, CLogData data);
    void Press(int button);
    void ShowPosition();
    // Lets the device's bit states follow the log at the play position.
    void FeedBits();
    // The device is about to go: the player lets it go and closes.
    void LetGoOfDevice();

    CDevice* m_device;
    CLogData m_data;
    int m_step = 1;
    int m_mode = MODE_PLAYING;
    std::array<QPushButton*, BUTTON_COUNT> m_buttons{};
    QProgressBar* m_progress;
    QLabel* m_deviceLine;
    QLabel* m_fileLine;
    QLabel* m_positionLine;
    QTimer m_timer;
    int m_notifierId = 0;
};
