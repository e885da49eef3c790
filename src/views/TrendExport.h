#pragma once

#include <QDialog>
#include <QSize>

class CChart;
class QLineEdit;
class QRadioButton;
struct sSettings;

// "TRENDEXPORT": the trend chart as a JPEG picture ("JPG -> Datei") in a pixel size, preset to
// the chart's size, or as a one-page A4 PDF ("PDF-Datei"). It opens with the choice of the
// previous export, which the setting plotExportTyp keeps.
class CTrendExport : public QDialog
{
    Q_OBJECT
public:
    enum eType : int { TYPE_JPEG = 0, TYPE_PDF = 2 };
    // The PDF's picture: the chart at this multiple of its size on the screen.
    static constexpr double kPdfPictureScale = 1.5;

    CTrendExport(int type, const QSize& preset, QWidget* parent = nullptr);

    int Type() const;
    QSize PixelSize() const;
    QRadioButton* Choice(int type) const;
    QLineEdit* WidthField() const { return m_width; }
    QLineEdit* HeightField() const { return m_height; }

    void accept() override;

    // The file outputs; false (with the reason for the user in error) when the file cannot be
    // written.
    static bool WriteJpeg(CChart& chart, const QString& path, const QSize& size, QString* error);
    // The picture 3 cm from the left and top edges of an A4 page, 15 cm wide.
    static bool WritePdf(CChart& chart, const QString& path, QString* error);

    // The export command: the dialog, the choice stored in the settings (may be null), the save
    // dialog and the file.
    static void Run(CChart& chart, sSettings* settings, QWidget* parent);

private:
    QRadioButton* m_jpeg;
    QRadioButton* m_pdf;
    QLineEdit* m_width;
    QLineEdit* m_height;
};
