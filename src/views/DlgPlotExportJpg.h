#pragma once

#include <QDialog>
#include <QSize>

class QLineEdit;

// "Plot als jpg-Bild speichern": width and height of the image in pixels, preset to the chart's
// size. "Exportieren" accepts only whole numbers from 1 to 10000 for both; otherwise it says so
// and the dialog stays open.
class CDlgPlotExportJpg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMinPixels = 1;
    static constexpr int kMaxPixels = 10000;

    CDlgPlotExportJpg(const QSize& preset, QWidget* parent = nullptr);

    QSize PixelSize() const;
    QLineEdit* WidthField() const { return m_width; }
    QLineEdit* HeightField() const { return m_height; }

    void accept() override;

private:
    QLineEdit* m_width;
    QLineEdit* m_height;
};
