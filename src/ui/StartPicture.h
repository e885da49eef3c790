#pragma once

#include <QDialog>
#include <QPixmap>
#include <QSize>

// The program's start picture, drawn by the program itself at the screen's pixel density.
QPixmap StartPicture(qreal devicePixelRatio);
inline constexpr QSize kStartPictureSize{520, 300};

// The modal start window: the program name as title, sized to the picture and centred; it
// closes after four seconds or when the user clicks or presses a key in it.
class CStartPictureDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CStartPictureDialog(QWidget* parent = nullptr);
    static constexpr int kShowMilliseconds = 4000;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The about dialog "über <APP_NAME>": the start picture and the MD5 digest of the program file.
class CAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDialog(QWidget* parent = nullptr);
    // "MD5: " and the lower-case hexadecimal digest of the file (empty digest if unreadable).
    static QString Md5Text(const QString& programFile);
};
