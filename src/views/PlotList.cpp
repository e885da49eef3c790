/*
 * Holds the plot data helpers: the fixed colour palette and the choice of a free colour from it,
 * equality of plot entries, the display name of a plot, whether a plot spans several devices, line
 * weights from stored style codes, and number parsing. PlotPalette builds the palette on its first
 * call and keeps it. FreePlotColour walks that palette in order, checking each colour against a
 * list of used colours such as the one UsedColours returns.
 */
#include "views/PlotList.h"

#include "base/Language.h"
#include "matrix/DeviceValue.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace {
constexpr std::array<QRgb, 16> kFirstColours = {
    0x84BD00, 0x46C2D2, 0x164B76, 0xFF0000, 0xAA529F, 0xFFCC00, 0x00FF00, 0x0000FF,
    0xFF00FF, 0x00FFFF, 0x000000, 0x70DB93, 0x5C3317, 0x9F5F9F, 0xB5A642, 0xD9D919,
};
constexpr int kPaletteSize = 102;
// A code's position plus one is its line weight. The array has kMaxLineWeight slots, so weights 1
// to kMaxLineWeight each have exactly one code.
constexpr std::array<int, CPlotEntry::kMaxLineWeight> kLineStyleCodes = {0, 5, 6, 9, 10, 11};

std::vector<QRgb> BuildPalette()
{
    std::vector<QRgb> palette;
    // Rebuilding each table colour with qRgb gives it full alpha. It then compares equal to the
    // QColor::rgb() results added below and to colours checked in FreePlotColour.
    for (QRgb colour : kFirstColours)
        palette.push_back(qRgb(qRed(colour), qGreen(colour), qBlue(colour)));
    // The rest walks the hue circle by the golden angle, so that neighbours in the palette
    // differ strongly, in three shades; a colour already taken is skipped.
    for (int step = 0; int(palette.size()) < kPaletteSize; ++step) {
        // Worked example: step 1 gives hue 137, step 2 gives 275, and step 3 gives int(412.5) %
        // 360 = 52.
        const int hue = int(step * 137.508) % 360;
        const int shade = step % 3;
        // Shade 0 is saturation 255 with value 220, shade 1 is saturation 150 with value 220, and
        // shade 2 is saturation 255 with value 140.
        const QRgb colour = QColor::fromHsv(hue, shade == 1 ? 150 : 255, shade == 2 ? 140 : 220).rgb();
        if (std::find(palette.begin(), palette.end(), colour) == palette.end())
            palette.push_back(colour);
    }
    return palette;
}
} // namespace

bool CPlotEntry::operator==(const CPlotEntry& other) const
{
    // The range bounds are compared as exact doubles.
    return target == other.target && colour == other.colour && minimum == other.minimum && maximum == other.maximum
        && lineWeight == other.lineWeight;
}

QString sPlotList::DisplayName(int language) const
{
    const QString& own = language == LANG_GERMAN ? nameDe : language == LANG_RUSSIAN ? nameRu : name;
    return own.isEmpty() ? name : own;
}

QString sPlotList::DisplayName() const
{
    return DisplayName(CLanguage::Instance().Current());
}

// Remembers the first particular device it meets and reports several devices as soon as an entry
// names a different one. Entries with any other key neither count nor reset this.
bool sPlotList::ShowsSeveralDevices() const
{
    const CDevice* named = nullptr;
    for (const CPlotEntry& entry : entries) {
        if (entry.target.key == sValueListEntry::ALL_DEVICES)
            return true;
        if (entry.target.key != sValueListEntry::PARTICULAR_DEVICE)
            continue;
        if (named && named != entry.target.device)
            return true;
        named = entry.target.device;
    }
    return false;
}

std::vector<QRgb> sPlotList::UsedColours() const
{
    std::vector<QRgb> used;
    for (const CPlotEntry& entry : entries) {
        // Entries for all devices are left out, so their colours never block a colour in
        // FreePlotColour.
        if (entry.target.key != sValueListEntry::ALL_DEVICES)
            used.push_back(entry.colour);
    }
    return used;
}

const std::vector<QRgb>& PlotPalette()
{
    // A function-local static is initialised once, on first use, even when the first calls come
    // from several threads.
    static const std::vector<QRgb> palette = BuildPalette();
    return palette;
}

QRgb FreePlotColour(const std::vector<QRgb>& used)
{
    for (QRgb colour : PlotPalette()) {
        if (std::find(used.begin(), used.end(), colour) == used.end())
            return colour;
    }
    return qRgb(0, 0, 0);
}

int LineWeightFromCode(int code)
{
    const auto found = std::find(kLineStyleCodes.begin(), kLineStyleCodes.end(), code);
    // Example: code 9 sits at index 3, so it gives weight 4; code 7 is not found and gives
    // kMinLineWeight.
    return found == kLineStyleCodes.end() ? CPlotEntry::kMinLineWeight : int(found - kLineStyleCodes.begin()) + 1;
}

bool IsPlottable(const CDeviceValue& value)
{
    // Relies on the numeric types lying in one contiguous run of the type enumeration from
    // T_MENU16 to T_DOUBLE.
    return value.type >= T_MENU16 && value.type <= T_DOUBLE;
}

std::optional<double> ParsePlotNumber(const QString& text)
{
    QString normalised = text.trimmed();
    normalised.replace(u',', u'.');
    bool ok = false;
    const double number = normalised.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}
