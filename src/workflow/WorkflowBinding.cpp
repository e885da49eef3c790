/*
 * Binds the elements scanned from a workflow page to values of a device and turns those values
 * into lists of changes for the page. Bind is called with the scanned elements: it records each
 * bound element in m_bound and subscribes the values whose display reads device registers. Update
 * is then called repeatedly and returns only the texts that changed, and AccessChanges enables or
 * disables form fields by login level. Writes turns posted form data into writes. Reload, after
 * those writes, resets the fields concerned so that the next Update shows them again. The CMbId
 * handle owned here keys both the subscriptions and the register reads.
 */
#include "workflow/WorkflowBinding.h"

#include "devices/Device.h"
#include "devices/PolledRegisters.h"
#include "devices/ValueUnits.h"
#include "matrix/DeviceValue.h"
#include "matrix/DeviceWerte.h"
#include "matrix/ValueConversion.h"
#include "modbus/MbId.h"

#include <algorithm>

namespace {
const QString kUnavailable = QStringLiteral("???");
} // namespace

// Each factory fills only the fields its kind uses. The other fields keep their defaults.
sPageChange sPageChange::Text(int id, eKind kind, const QString& text)
{
    sPageChange change;
    change.id = id;
    change.kind = kind;
    change.text = text;
    return change;
}

sPageChange sPageChange::Select(int id, int index)
{
    sPageChange change;
    change.id = id;
    change.kind = SELECT;
    change.index = index;
    return change;
}

sPageChange sPageChange::Options(int id, const QStringList& options)
{
    sPageChange change;
    change.id = id;
    change.kind = OPTIONS;
    change.options = options;
    return change;
}

sPageChange sPageChange::Disabled(int id, bool disabled)
{
    sPageChange change;
    change.id = id;
    change.kind = DISABLED;
    change.flag = disabled;
    return change;
}

sPageChange sPageChange::Reloaded(int id)
{
    sPageChange change;
    change.id = id;
    change.kind = RELOADED;
    return change;
}

CWorkflowBinding::CWorkflowBinding(CDevice& device)
    : m_device(device)
    , m_handle(std::make_unique<CMbId>())
{
}

CWorkflowBinding::~CWorkflowBinding() = default;

void CWorkflowBinding::Subscribe(CDeviceValue* value)
{
    // The ranges are added under this binding's handle, the same handle that Text reads registers
    // through.
    m_device.AddValueRanges(*m_handle, value);
}

std::vector<sPageChange> CWorkflowBinding::Bind(const std::vector<sPageElement>& elements, int loginLevel)
{
    std::vector<sPageChange> changes;
    // Without a matrix, find gives nullptr for every macro. Read elements then show their pending
    // text with the macro in front, and no form field is bound.
    const CDeviceWerte* version = m_device.Werte();
    const auto find = [version](const QString& macro) { return version ? version->Find(macro) : nullptr; };
    for (const sPageElement& element : elements) {
        if (element.hasReadAttribute) {
            const sReadBinding binding = ParseReadBinding(element.readAttribute);
            CDeviceValue* value = binding.state == sReadBinding::BOUND ? find(binding.macro) : nullptr;
            const QString pending = PendingText(element.readAttribute, binding, value != nullptr);
            changes.push_back(sPageChange::Text(element.id, sPageChange::TEXT, pending));
            if (!value)
                continue;
            // lastText starts as the pending text, so Update sends a change only when the real
            // text differs from it.
            m_bound.push_back({element.id, sWert::TEXT_ELEMENT, value, binding.field, binding.continuous, false, pending});
            // Coordinate and name texts come from the matrix alone, so only value and unit
            // bindings subscribe.
            if (binding.field == sReadBinding::VALUE || binding.field == sReadBinding::UNIT)
                Subscribe(value);
            continue;
        }
        // A form field counts only when it sits in a form posting to the write action and has a
        // name. The name is the macro.
        if (!element.inForm || !IsWriteFormAction(element.formAction) || element.name.isEmpty())
            continue;
        CDeviceValue* value = find(element.name);
        if (!value)
            continue;
        if (element.tag == QLatin1String("input")) {
            m_bound.push_back({element.id, sWert::INPUT_FIELD, value, sReadBinding::VALUE, false, false, QString()});
        } else if (element.tag == QLatin1String("select") && !value->MenuTexts().isEmpty()) {
            changes.push_back(sPageChange::Options(element.id, value->MenuTexts()));
            // The selection follows the device value.
            m_bound.push_back({element.id, sWert::CHOICE_LIST, value, sReadBinding::VALUE, true, false, QString()});
        } else {
            continue;
        }
        Subscribe(value);
    }
    // The access changes follow the text changes and cover every form field held in m_bound.
    const std::vector<sPageChange> access = AccessChanges(loginLevel);
    changes.insert(changes.end(), access.begin(), access.end());
    return changes;
}

QString CWorkflowBinding::Text(const sWert& wert) const
{
    switch (wert.field) {
    case sReadBinding::COORDINATE:
        return wert.value->CoordinateText();
    case sReadBinding::NAME:
        return wert.value->Text();
    case sReadBinding::UNIT:
        return DisplayUnit(m_device.ConversionDevice(), wert.value, CPolledRegisters(m_device, *m_handle));
    case sReadBinding::VALUE:
        break;
    }
    // VALUE falls out of the switch to the screen display text. Like UNIT, it reads polled
    // registers through the conversion device.
    return DisplayText(m_device.ConversionDevice(), wert.value, CPolledRegisters(m_device, *m_handle),
                       sOutputForm::Screen());
}

std::vector<sPageChange> CWorkflowBinding::Update()
{
    std::vector<sPageChange> changes;
    for (sWert& wert : m_bound) {
        // A once-only element stops being updated after its first real text, while a continuous
        // one is updated on every call.
        if (wert.shown && !wert.continuous)
            continue;
        const QString text = Text(wert);
        if (text != kUnavailable)
            wert.shown = true;
        if (text == wert.lastText)
            continue;
        wert.lastText = text;
        switch (wert.kind) {
        case sWert::TEXT_ELEMENT:
            changes.push_back(sPageChange::Text(wert.elementId, sPageChange::TEXT, text));
            break;
        case sWert::INPUT_FIELD:
            changes.push_back(sPageChange::Text(wert.elementId, sPageChange::VALUE, text));
            break;
        case sWert::CHOICE_LIST:
            // The selection is the text's position in the menu texts. A text that is not among
            // them gives -1 from indexOf.
            changes.push_back(sPageChange::Select(wert.elementId, int(wert.value->MenuTexts().indexOf(text))));
            break;
        }
    }
    return changes;
}

std::vector<sPageChange> CWorkflowBinding::AccessChanges(int loginLevel) const
{
    std::vector<sPageChange> changes;
    for (const sWert& wert : m_bound) {
        // Text elements are never disabled. A form field is disabled when PageMayWrite refuses its
        // value at this level.
        if (wert.kind != sWert::TEXT_ELEMENT)
            changes.push_back(sPageChange::Disabled(wert.elementId, !PageMayWrite(*wert.value, loginLevel)));
    }
    return changes;
}

std::vector<CWorkflowBinding::sWrite> CWorkflowBinding::Writes(const QByteArray& postedData, int loginLevel) const
{
    std::vector<sWrite> writes;
    const CDeviceWerte* version = m_device.Werte();
    if (!version)
        return writes;
    for (const auto& [name, text] : DecodePostedData(postedData)) {
        CDeviceValue* value = version->Find(name);
        // Names that are missing from the matrix, or not writable at this level, are dropped
        // without a write.
        if (!value || !PageMayWrite(*value, loginLevel))
            continue;
        const auto field = std::find_if(m_bound.begin(), m_bound.end(), [value](const sWert& wert) {
            return wert.value == value && wert.kind != sWert::TEXT_ELEMENT;
        });
        // A field that is shown and posts exactly its displayed text writes nothing. For example,
        // a field showing "20.0" and posting "20.0" is skipped, while "21" is written. Values
        // without a bound form field are always written.
        if (field != m_bound.end() && field->shown && field->lastText == text)
            continue;
        writes.push_back({value, text});
    }
    return writes;
}

std::vector<sPageChange> CWorkflowBinding::Reload(const std::vector<sWrite>& writes)
{
    std::vector<sPageChange> changes;
    for (sWert& wert : m_bound) {
        if (wert.kind == sWert::TEXT_ELEMENT)
            continue;
        const bool written = std::any_of(writes.begin(), writes.end(), [&wert](const sWrite& write) { return write.value == wert.value; });
        if (!written)
            continue;
        // Clearing shown and lastText makes the next Update send the value read back, even when it
        // equals the earlier text. The RELOADED change tells the page about the reset.
        wert.shown = false;
        wert.lastText.clear();
        changes.push_back(sPageChange::Reloaded(wert.elementId));
    }
    return changes;
}
