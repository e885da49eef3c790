#pragma once

// The steps of a flashing run; their numbers are also what the worker reports.
enum eFlashStep : int {
    FLASH_CONNECT = 0,
    FLASH_ERASE = 1,
    FLASH_PROGRAM = 2,
    FLASH_VERIFY = 3,
    FLASH_MAKE_VALID = 4,
    FLASH_START = 5,
    FLASH_FINISHED = 6,
};

constexpr unsigned FlashStepBit(int step)
{
    return 1u << step;
}

// How a run ended.
enum class eFlashOutcome : int {
    Completed,     // every requested step is done
    StoppedByUser,
    Refused,       // the image does not fit the device's memory: nothing was changed
};
