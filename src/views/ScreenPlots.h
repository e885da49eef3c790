#pragma once

#include "ui/Screen.h"

#include <QSize>
#include <QTimer>

class CDevice;
class CListPlots;
class CSite;
class CWidgetPEPlot;
class QLabel;
class QLineEdit;
struct sValueSource;
struct sPlotList;

// "Plots": the plot list with its search field on the left, the live chart of the chosen plot on
// the right. The left header deletes the chosen plot, defines a new one and makes the chosen plot
// the default (or forgets the default); the right header edits the plot, saves the chart as a
// JPEG image or its data as CSV, prints it and resets the zoom. Plots change only through the
// catalogue's ReplacePlot, whose notifications keep every plots screen of every window in step.
class CScreenPlots final : public CScreen
{
    Q_OBJECT
public:
    enum eButton : int {
        BUTTON_DELETE_PLOT, // left panel
        BUTTON_NEW_PLOT,
        BUTTON_DEFAULT_PLOT,
        BUTTON_EDIT_PLOT, // right area
        BUTTON_EXPORT_JPG,
        BUTTON_EXPORT_CSV,
        BUTTON_PRINT,
        BUTTON_UNDO_ZOOM,
    };
    static constexpr int kSearchDelayMs = 500;

    explicit CScreenPlots(CSite* site, QWidget* parent = nullptr);

    CListPlots* Plots() const { return m_list; }
    CWidgetPEPlot* Chart() const { return m_chart; }

    // The first activation fills the list for the window's device and shows the chosen plot.
    void Activate() override;
    // "selectedplot": the chosen plot's name; restored, it is chosen at the next fill.
    void SaveState(xmlNodePtr element) const override;
    void RestoreState(xmlNodePtr element) override;
    void SetDevice(CDevice* device);

    // The commands.
    void NewPlot();
    void EditPlot(const sPlotList* plot);
    void DeletePlot(const sPlotList* plot);
    void ToggleDefaultPlot();
    void ExportJpeg();
    void ExportCsv();
    void Print();
    // The outputs without their dialogs; false (after telling the user) when the file cannot be
    // written.
    bool ExportJpegTo(const QString& path, const QSize& size);
    bool ExportCsvTo(const QString& path);

protected:
    void OnNotification(sNotification& notification) override;

private:
    sValueSource EditContext() const;
    void Refill();
    void ShowChosenPlot();
    void UpdateCommands();
    void UpdateTexts();
    void ShowContextMenu(int row, const QPoint& globalPosition);
    QString ChooseSavePath(const QString& extension);

    CSite* m_site;
    CDevice* m_device = nullptr;
    CListPlots* m_list;
    CWidgetPEPlot* m_chart;
    QLabel* m_searchLabel;
    QLineEdit* m_search;
    QTimer m_searchTimer;
    bool m_filled = false;
};
