#pragma once

#include <QPrintDialog>

class CChart;
class QLineEdit;
class QPrinter;
struct sSettings;

// Where a chart goes on the page, in millimetres from the paper's top left corner.
struct sPrintArea
{
    int width = 200;
    int height = 100;
    int marginTop = 0;
    int marginLeft = 0;
};

// The print dialog of the charts: the platform's print dialog with the group "Druckbereich"
// (width, height, top and left margin in mm). Width and height must be whole numbers of at least
// 1, the margins of at least 0; an invalid field gets the focus and the dialog stays open.
class CPEPrint : public QPrintDialog
{
    Q_OBJECT
public:
    CPEPrint(QPrinter* printer, const sPrintArea& preset, QWidget* parent = nullptr);

    sPrintArea Area() const;
    QLineEdit* Field(int index) const { return m_fields[index]; } // width, height, top, left

    void accept() override;

    // The area and orientation remembered in the settings ("PEPrint*"), and storing them back.
    static sPrintArea StoredArea(const sSettings& settings);
    static void StoreArea(sSettings& settings, const sPrintArea& area, int orientation);

    // Prints the chart as one page named title at the area; false (with nothing printed) when
    // the printer cannot start the document or the page.
    static bool PrintChart(CChart& chart, QPrinter& printer, const sPrintArea& area, const QString& title);
    // The whole print command: the dialog preset from the settings (which may be null), the
    // area stored back, the chart printed, a failure reported. Without a printer the page goes
    // into a PDF file named after fileNamePart in the user data folder.
    static void Run(CChart& chart, const QString& title, const QString& fileNamePart, sSettings* settings,
                    QWidget* parent);

private:
    QLineEdit* m_fields[4] = {};
};
