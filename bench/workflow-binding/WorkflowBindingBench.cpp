// The workflow window's one-second update, against varlix-sim.
//
//   workflow_binding_bench [ticks, default 30]
//
// One workflow screen whose inline page binds 50 elements to a live simulated device: 40 text
// elements showing coordinate, name, value and unit of changing and fixed values, and 10 input
// fields and choice lists of a write form. Measured on the window thread: the update of every
// second (texts converted, changes sent to the page), and the same when every one of the 50
// elements has a new text (a freshly bound page). Goal: under 20 ms per second.
#include "../support/SimulatedSite.h"

#include "devices/Device.h"
#include "devices/Site.h"
#include "workflow/DlgWorkflow.h"
#include "workflow/EmbeddedBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
constexpr int kBoundElements = 50;

// Values the simulator moves every second, and parameters that stay.
const char* const kLiveValues[] = {"Qb", "Qm", "Frequency", "Pressure", "Temp", "ConversionNumber", "Z", "Zb", "EnergyFlow", "PressureGauge"};
const char* const kFields[] = {"QmMin", "QmMax", "FlowCutOff", "HsValue", "DensityBase", "CO2", "N2", "TimeZone", "UnitFlow", "UnitPressure"};

QByteArray BenchWorkflow()
{
    QByteArray rows;
    for (const char* macro : kLiveValues) {
        for (const char* letter : {"K", "N", "W", "E"})
            rows += QByteArray("<span ReadFromDEVICE=\"") + macro + ':' + letter + "\"></span> ";
        rows += "<br/>";
    }
    QByteArray fields;
    for (const char* macro : kFields) {
        const bool menu = QByteArray(macro).startsWith("Unit");
        fields += menu ? QByteArray("<select name=\"") + macro + "\"></select>" : QByteArray("<input name=\"") + macro + "\"/>";
    }
    return "<wkz title=\"Bench\"><screen id=\"one\" title=\"Fifty\" gridheight=\"0\"><help><![CDATA[<html><body>" + rows
         + "<form action=\"WriteToDEVICE\" method=\"post\">" + fields + "</form></body></html>]]></help></screen></wkz>";
}

void RunFor(int milliseconds)
{
    RunUntil([] { return false; }, milliseconds);
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!PrepareBenchmark(home, true))
        return 2;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    PrepareEmbeddedBrowser();
    QApplication application(argc, argv);
    const int ticks = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    const QString binFolder = SetUpProgramFolders();
    if (binFolder.isEmpty())
        return 2;
    QString error;
    CSimulatedSite simulated;
    if (!simulated.Start(binFolder, home.path(), 1, &error)) {
        Out() << error << Qt::endl;
        return 1;
    }
    CDevice& device = *simulated.Site().Device(0);

    const QString path = home.path() + QStringLiteral("/bench.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(BenchWorkflow()) < 0)
        return 2;
    file.close();

    auto* dialog = CDlgWorkflow::Open(path, device);
    if (!RunUntil([&] { return dialog->PagesBound() == 1; }, 30000)) {
        Out() << "the page was not bound" << Qt::endl;
        return 1;
    }
    const int bound = int(dialog->Binding()->Bound().size());
    RunFor(2500); // first values arrive
    // The window's own timer is what is measured here, by hand, once per second.
    std::vector<double> update;
    for (int tick = 0; tick < ticks; ++tick) {
        QElapsedTimer timer;
        timer.start();
        dialog->UpdatePage();
        update.push_back(double(timer.nsecsElapsed()) / 1e6);
        RunFor(1000);
    }
    // Every element new: what a page costs in its first second.
    std::vector<double> allNew;
    for (int round = 0; round < 10; ++round) {
        CWorkflowBinding binding(device);
        std::vector<sPageElement> elements;
        for (const CWorkflowBinding::sWert& wert : dialog->Binding()->Bound()) {
            sPageElement element;
            element.id = wert.elementId;
            element.hasReadAttribute = true;
            element.readAttribute = wert.value->macro + QStringLiteral(":W");
            elements.push_back(element);
        }
        binding.Bind(elements, 0);
        RunFor(1100);
        QElapsedTimer timer;
        timer.start();
        const std::vector<sPageChange> changes = binding.Update();
        allNew.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (int(changes.size()) < bound)
            Out() << "  (only " << changes.size() << " of " << bound << " elements had a value)\n";
    }
    const sStats tick = Stats(update);
    const sStats fresh = Stats(allNew);
    Out() << QStringLiteral("workflow page with %1 bound elements (%2 asked for), %3 ticks:\n").arg(bound).arg(kBoundElements).arg(ticks);
    Out() << QStringLiteral("  one-second update on the window thread: median %1 ms, max %2 ms (goal < 20 ms)\n")
                 .arg(tick.median, 0, 'f', 3)
                 .arg(tick.max, 0, 'f', 3);
    Out() << QStringLiteral("  texts of all %1 elements converted (a fresh page): median %2 ms, max %3 ms\n")
                 .arg(bound)
                 .arg(fresh.median, 0, 'f', 3)
                 .arg(fresh.max, 0, 'f', 3);
    delete dialog;
    simulated.Close();
    return 0;
}
