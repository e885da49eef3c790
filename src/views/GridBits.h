#pragma once

#include "views/StatusRows.h"

#include <QIcon>
#include <QTableWidget>
#include <QTimer>

#include <array>
#include <vector>

class CBitsCfgBase;
class CGridColumnWidths;
class CDevice;
class CSite;

// The grid of the error or status screen: device name and message per row, rebuilt from the
// devices' bit states every second. The device set is the window's all-devices selection: one
// device, or every device of the site in site order.
class CGridBits : public QTableWidget
{
    Q_OBJECT
public:
    enum eColumn : int { COLUMN_DEVICE, COLUMN_MESSAGE, COLUMN_COUNT };
    static constexpr int kRefreshMs = 1000;
    static constexpr int kDeviceColumnWidth = 160;

    // The rows last shown.
    const std::vector<sStatusRow>& Rows() const { return m_rows; }
    // Rebuilds the rows now (the timer does it every second).
    void Refresh();
    // The column headers in the current language.
    void SetHeaderTexts();
    bool UserWidths() const;

protected:
    // icons: the grid's three small icons, by position.
    CGridBits(CSite* site, std::array<QIcon, 3> icons, QWidget* parent);

    virtual std::vector<sStatusRow> BuildRows(const std::vector<const CDevice*>& devices, const sStatusTexts& texts,
                                              bool expert) const = 0;
    // The position of a row icon in the grid's icon list, or -1 for none.
    virtual int IconIndex(sStatusRow::eIcon icon) const = 0;
    CSite* Site() const { return m_site; }

    bool viewportEvent(QEvent* event) override;

private:
    std::vector<const CDevice*> ShownDevices() const;
    void ShowRow(int row, const sStatusRow& content);
    void FitColumns();

    CSite* m_site;
    std::array<QIcon, 3> m_icons;
    std::vector<sStatusRow> m_rows;
    QTimer m_timer;
    CGridColumnWidths* m_widths = nullptr;
};

// "Fehler": the active, visible errors and warnings.
class CGridErrors final : public CGridBits
{
    Q_OBJECT
public:
    explicit CGridErrors(CSite* site, QWidget* parent = nullptr);

protected:
    std::vector<sStatusRow> BuildRows(const std::vector<const CDevice*>& devices, const sStatusTexts& texts,
                                      bool expert) const override;
    int IconIndex(sStatusRow::eIcon icon) const override;
};

// "Status": every visible status bit with its state.
class CGridStatus final : public CGridBits
{
    Q_OBJECT
public:
    explicit CGridStatus(CSite* site, QWidget* parent = nullptr);

protected:
    std::vector<sStatusRow> BuildRows(const std::vector<const CDevice*>& devices, const sStatusTexts& texts,
                                      bool expert) const override;
    int IconIndex(sStatusRow::eIcon icon) const override;
};
