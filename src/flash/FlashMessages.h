#pragma once

#include "flash/FlashStep.h"
#include "flash/SRecord.h"

#include <QString>

#include <cstdint>

struct sBootDeviceInfo;

// The texts a flashing run shows, shared by the dialog and the command line.
namespace FlashMessages {
QString FileLoadingFailed(eSRecordError error);
// A request of the step could not be sent; count: consecutive failures of the step.
QString RequestFailed(int step, int count);
// The answer to the step's request was missing or wrong.
QString AnswerFailed(int step, int count);
QString StepStarted(int step);
// The result text of steps 1 to 5 when they start.
QString StepResultStarted(int step);
QString Erased();
QString Programming(int percent);
QString Verifying(int percent, int deviceCrc, int computedCrc);
QString MadeValid();
QString ApplicationStarted();
QString Finished(eFlashOutcome outcome);
QString OutsideMemory(uint32_t imageStart, uint64_t imageEnd, const sBootDeviceInfo& info);

// "%d.%d" of major = version / 100 and minor = version mod 100.
QString Version(uint32_t version);
// "%04x  -  %04x" of the first and last address.
QString MemoryRange(const sBootDeviceInfo& info);
} // namespace FlashMessages
