/*
 * Draws the start picture in code at a given pixel density and builds two fixed-size dialogs
 * around it. The start dialog closes itself after kShowMilliseconds or on any click or key. The
 * about dialog adds a selectable MD5 line for the running program file. Both dialogs get the
 * picture through PictureLabel, which renders it for the dialog's screen. Both call CentreOnScreen
 * only after adjustSize, so the frame size is final when it is centred.
 */
#include "ui/StartPicture.h"

#include "base/UiText.h"
#include "base/UiTextIds.h"
#include "base/UserPrompt.h"
#include "ui/Skin.h"
#include "ui/UiTexts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

QPixmap StartPicture(qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels (ratio 2 gives 1040x600), and setting the ratio makes
    // the painter work in logical units, so all drawing below uses the 520x300 area at any
    // density.
    QPixmap picture(kStartPictureSize * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    const QRectF area(QPointF(0, 0), QSizeF(kStartPictureSize));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient background(area.topLeft(), area.bottomRight());
    background.setColorAt(0, Skin::kMenuBackground.lighter(130));
    background.setColorAt(1, Skin::kMenuBackground.darker(140));
    painter.fillRect(area, background);

    // A stylised gas meter dial with a flow line under it.
    const QPointF centre(area.width() * 0.22, area.height() * 0.48);
    painter.setPen(QPen(Skin::kMenuText, 6));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, 62, 62);
    painter.setPen(QPen(Skin::kMenuHoverBackground, 3));
    // Nine ticks spaced 33.75 degrees run from -135 to +135 degrees (8 x 33.75 = 270), symmetric
    // about straight up; save and restore keep each rotation from adding to the next.
    for (int tick = 0; tick < 9; ++tick) {
        painter.save();
        painter.translate(centre);
        painter.rotate(-135 + tick * 33.75);
        // Ticks run from radius 50 to 40, inside the ring of radius 62.
        painter.drawLine(QPointF(0, -50), QPointF(0, -40));
        painter.restore();
    }
    painter.setPen(QPen(QColor(0xe6, 0x7e, 0x22), 5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + QPointF(34, -30));
    QPainterPath flow;
    flow.moveTo(area.width() * 0.06, area.height() * 0.86);
    flow.cubicTo(area.width() * 0.35, area.height() * 0.70, area.width() * 0.65, area.height() * 0.98,
                 area.width() * 0.94, area.height() * 0.82);
    painter.setPen(QPen(QColor(0x5d, 0xad, 0xe2), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(flow);

    QFont title = painter.font();
    title.setPixelSize(58);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Skin::kMenuText);
    // The name sits right of the dial, from 42% to 97% of the width (about 218 to 504 of 520
    // pixels) and 22% to 52% of the height.
    const QRectF textArea(area.width() * 0.42, area.height() * 0.22, area.width() * 0.55, area.height() * 0.3);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, LoadUiText(TXT_APP_NAME));
    // Copies the title font so the family stays the same, then only size and weight change.
    QFont subtitle = painter.font();
    subtitle.setPixelSize(17);
    subtitle.setBold(false);
    painter.setFont(subtitle);
    painter.setPen(Skin::kMenuHoverBackground);
    // Under the name, clear of its glyphs at any font the system substitutes.
    painter.drawText(textArea.translated(0, textArea.height() - 4), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Varlix EVC · Modbus RTU/TCP"));
    return picture;
}

namespace {

QLabel* PictureLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Without a screen the picture is drawn at ratio 1.
    const QScreen* screen = parent->screen();
    label->setPixmap(StartPicture(screen ? screen->devicePixelRatio() : 1.0));
    label->setFixedSize(kStartPictureSize);
    return label;
}

void CentreOnScreen(QWidget* window)
{
    // frameGeometry includes the window decorations, and availableGeometry leaves out areas such
    // as task bars, so the whole frame is centred in the usable part of the screen.
    if (const QScreen* screen = window->screen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

} // namespace

CStartPictureDialog::CStartPictureDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(LoadUiText(TXT_APP_NAME));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PictureLabel(this));
    // SetFixedSize makes the dialog take the layout's size and keeps the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    CentreOnScreen(this);
    // With the dialog as context, the timer is dropped if the dialog is destroyed first.
    QTimer::singleShot(kShowMilliseconds, this, &QDialog::accept);
}

// Any mouse button and any key, Escape included, closes the dialog as accepted.
void CStartPictureDialog::mousePressEvent(QMouseEvent* /*event*/)
{
    accept();
}

void CStartPictureDialog::keyPressEvent(QKeyEvent* /*event*/)
{
    accept();
}

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(LoadUiText(TXT_UI_ABOUT));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(PictureLabel(this));
    auto* digest = new QLabel(Md5Text(QCoreApplication::applicationFilePath()), this);
    // Selectable so the digest can be copied.
    digest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    digest->setAlignment(Qt::AlignCenter);
    layout->addWidget(digest);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    CentreOnScreen(this);
}

QString CAboutDialog::Md5Text(const QString& programFile)
{
    QFile file(programFile);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The && skips hashing when the file cannot be opened, and addData returns false on a read
    // error; either way the line is built with an empty digest.
    const bool read = file.open(QIODevice::ReadOnly) && hash.addData(&file);
    return FormatText(QStringLiteral("MD5: %s"), read ? QString::fromLatin1(hash.result().toHex()) : QString());
}
