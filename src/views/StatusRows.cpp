/*
 * Turns devices' bit states and a bit table into the rows of the error and status grids. Each
 * device is reduced to an sStatusSource, and ErrorRows and StatusRows walk these in the given
 * order. A device that is not communicating contributes one alarm row instead of bits. Both limit
 * the usable bits by the table's register count and add a single plain "no errors" row when no
 * device produced a row.
 */
#include "views/StatusRows.h"

#include "devices/Device.h"
#include "matrix/BitState.h"
#include "matrix/BitTables.h"

#include <algorithm>

namespace {
// A device has one register pair per table; a larger count in a table file would read the
// neighbouring registers (or past the standard values) as bits.
constexpr int kRegistersPerTable = 2;
constexpr int kBitsPerRegister = 16;

int BitLimit(const CBitsCfgBase& table)
{
    // Example: a table claiming 5 registers is clamped to 2, allowing bits 0 to 31; a negative
    // count gives 0, so no bit is shown.
    return std::clamp(table.RegisterCount(), 0, kRegistersPerTable) * kBitsPerRegister;
}

bool Shown(const CBitCfg& record, const sStatusSource& device, bool expert, int bitLimit)
{
    // Negative bit numbers and those at or past the limit are dropped before the visibility mask
    // is checked against the device and the expert flag.
    return record.bitNumber >= 0 && record.bitNumber < bitLimit
        && IsVisible(record.visibilityMask, device.visibility, expert);
}

sStatusSource SourceOf(const CDevice& device, const CBitState* bits)
{
    // A replayed device shows the log's bits even while it is offline.
    const bool replayed = device.IsReplayed();
    // A replayed device counts as communicating even when offline, so its logged bits are listed
    // instead of the communication row.
    return {device.Name(), replayed || device.IsOnline(), replayed, device.Visibility(), bits};
}

sStatusRow CommunicationRow(const sStatusSource& device, const sStatusTexts& texts)
{
    return {device.name, sStatusRow::ICON_COMMUNICATION, texts.communicationError, sStatusRow::TONE_ALARM,
            device.replayed};
}

void AddNoErrorsWhenEmpty(std::vector<sStatusRow>& rows, const sStatusTexts& texts)
{
    if (rows.empty())
        rows.push_back({QString(), sStatusRow::ICON_NONE, texts.noErrors, sStatusRow::TONE_PLAIN, false});
}
} // namespace

sStatusSource sStatusSource::ErrorsOf(const CDevice& device)
{
    return SourceOf(device, device.ErrorBits());
}

sStatusSource sStatusSource::StatusOf(const CDevice& device)
{
    return SourceOf(device, device.StatusBits());
}

std::vector<sStatusRow> ErrorRows(const std::vector<sStatusSource>& devices, const CBitsCfgBase& table, bool expert,
                                  const sStatusTexts& texts)
{
    const int bitLimit = BitLimit(table);
    std::vector<sStatusRow> rows;
    for (const sStatusSource& device : devices) {
        if (!device.communicating) {
            rows.push_back(CommunicationRow(device, texts));
            continue;
        }
        // A communicating device with no bit state yet adds no row to the error list.
        if (!device.bits)
            continue;
        // Only set bits are visited; a set bit without a record in the table is skipped.
        for (int bit = device.bits->FirstSetBit(); bit >= 0; bit = device.bits->NextSetBit(bit)) {
            const CBitCfg* record = table.Find(bit);
            if (record && Shown(*record, device, expert, bitLimit))
                rows.push_back({device.name, sStatusRow::ICON_ERROR, texts.bitText(record->macroName),
                                sStatusRow::TONE_NORMAL, device.replayed});
        }
    }
    AddNoErrorsWhenEmpty(rows, texts);
    return rows;
}

std::vector<sStatusRow> StatusRows(const std::vector<sStatusSource>& devices, const CBitsCfgBase& table, bool expert,
                                   const sStatusTexts& texts)
{
    const int bitLimit = BitLimit(table);
    std::vector<sStatusRow> rows;
    for (const sStatusSource& device : devices) {
        if (!device.communicating) {
            rows.push_back(CommunicationRow(device, texts));
            continue;
        }
        // Status walks the table's records rather than the device's bits, so each shown record
        // gives a row even without bits, and it then appears clear.
        for (int bit = table.Next(-1); bit >= 0; bit = table.Next(bit)) {
            const CBitCfg* record = table.Find(bit);
            if (!record || !Shown(*record, device, expert, bitLimit))
                continue;
            const bool set = device.bits && device.bits->TestBit(bit);
            rows.push_back({device.name, set ? sStatusRow::ICON_BIT_SET : sStatusRow::ICON_BIT_CLEAR,
                            texts.bitText(record->macroName), sStatusRow::TONE_NORMAL, device.replayed});
        }
    }
    AddNoErrorsWhenEmpty(rows, texts);
    return rows;
}
