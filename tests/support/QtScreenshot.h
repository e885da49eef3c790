#pragma once

#include <QString>
#include <QWidget>

namespace TestEnvQt {
// With KALMEDA_SCREENSHOTS set to a folder, saves a picture of the widget there for review.
inline void SaveScreenshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KALMEDA_SCREENSHOTS");
    if (!folder.isEmpty())
        widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace TestEnvQt
