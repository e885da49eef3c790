#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class CDevice;
class CDeviceValue;
class CMbId;
struct sValueList;

// One row of the value grid: a value shown for a device.
struct sGridRow
{
    CDevice* device = nullptr;
    CDeviceValue* value = nullptr;    // the list entry's definition (any member of the macro's ring)
    CDeviceValue* resolved = nullptr; // the definition valid for the device's version
    bool selectedDeviceKey = false;   // the entry names the device the window shows
};

// The rows of a list for the device a window shows: the selected-device key gives a row for
// that device, all devices one per device of its site in site order, a particular device one for
// it; only values that the device's version has and its visibility word shows (every value at
// Expert). Without a shown device only particular devices give rows.
std::vector<sGridRow> BuildGridRows(const sValueList& list, CDevice* shownDevice);

// The grid's table: rows, their polling subscriptions (one handle per device) and the value and
// unit texts, converted when a view asks for them and kept until the next refresh, so that only
// the rows on the screen are converted.
class CGridValuesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Called when the user typed a value into a cell; false when the text does not convert.
    using Writer = std::function<bool(int row, const QString& text)>;

    explicit CGridValuesModel(QObject* parent = nullptr);
    ~CGridValuesModel() override;

    // Takes new rows and subscribes their values; the old rows' subscriptions end afterwards, so
    // that ranges both share keep their polled data.
    void SetRows(std::vector<sGridRow> rows);
    const std::vector<sGridRow>& Rows() const { return m_rows; }
    // The polling handle of a device's rows (nullptr for a device without rows).
    const CMbId* Handle(const CDevice* device) const;

    void SetWriter(Writer writer) { m_writer = std::move(writer); }

    // A new second: every text is stale and is converted again when a view next asks for it.
    void Refresh();
    // The texts of a row are converted again when next asked for.
    void Invalidate(int row);
    // The login level allows writing and the row's value is a parameter.
    bool IsEditable(int row) const;
    bool IsParameter(int row) const;
    // The shown unit of a row (for a variable unit the unit value's text).
    QString UnitText(int row) const;
    // Header, enabled state, colours and editability changed (language, login, device names).
    void RedrawAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct sTexts
    {
        QString value;
        QString unit;
        quint64 generation = 0;
    };
    const sTexts& Texts(int row) const;

    std::vector<sGridRow> m_rows;
    mutable std::vector<sTexts> m_texts;
    quint64 m_generation = 1;
    std::map<const CDevice*, std::unique_ptr<CMbId>> m_handles;
    Writer m_writer;
};
