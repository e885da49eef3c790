// Fuzzes the workflow file reader, and with the same input the page rules that take text from
// outside: posted form data and ReadFromDEVICE attributes.

#include "workflow/PageBinding.h"
#include "workflow/WorkflowFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<sWorkflow> workflow = ParseWorkflow(content, QStringLiteral("/fuzz/flows/job.xml"))) {
        // The last screen is always final; nothing else may hold.
        if (!workflow->screens.empty() && !workflow->screens.back().final)
            __builtin_trap();
    }
    DecodePostedData(content);
    const QString text = QString::fromUtf8(content);
    const sReadBinding binding = ParseReadBinding(text);
    PendingText(text, binding, false);
    return 0;
}
