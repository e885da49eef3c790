/*
 * Finds the unit text of a device value, either fixed by its definition or read at run time from
 * the value named as its unit.
 */
#include "devices/ValueUnits.h"

#include "matrix/DeviceValue.h"
#include "matrix/MatrixCatalog.h"

QString DisplayUnit(const sConversionDevice& device, const CDeviceValue* definition, const IRegisterSource& source)
{
    if (!definition)
        return QString();
    // A variable unit without a unit value falls back to the fixed unit.
    if (definition->IsVariableUnit() && definition->variableUnit)
        return DisplayText(device, definition->variableUnit, source, sOutputForm::Screen());
    return definition->Unit();
}

QString Language0Unit(const sConversionDevice& device, const CDeviceValue* definition, const CDeviceWerte* version,
                      const IRegisterSource& source)
{
    if (!definition)
        return QString();
    if (!definition->IsVariableUnit())
        return definition->Unit(0);
    const CDeviceValue* unit = CMatrixCatalog::Resolve(definition->variableUnit, version);
    qint32 index = -1;
    // The unit value's integer indexes its language-0 menu texts, so 2 picks the third; an
    // unreadable or out-of-range index gives empty.
    if (!unit || !IntegerValue(device, unit, source, index) || index < 0 || index >= unit->MenuTexts(0).size())
        return QString();
    return unit->MenuTexts(0).at(index);
}
