#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// What a protocol layout needs from curve-correction data: the items of the KK fields, the rows
// of a KK table and the curve graph. The layout engine asks; the curve correction answers.
class IKkSource
{
public:
    virtual ~IKkSource() = default;
    // Number of KK table rows (the calibration points).
    virtual int RowCount() const = 0;
    // Text of a KK field; row = the current KK table row, std::nullopt outside a table.
    virtual QString Field(const QString& item, std::optional<int> row) const = 0;
    // The curve graph as a picture of this many pixels; a null image when it cannot be produced.
    virtual QImage Picture(QSize pixels) const = 0;
};
