// Saves a picture of the whole screen (X display) as PNG: screenshots of the program under a
// virtual display for documentation and reviews, where no other capture tool is installed.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: screen-grab FILE.png\n";
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        err << "screen-grab: cannot grab the screen into " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
