#pragma once

// The process-wide login levels, from the lowest up.
enum eLoginLevel : int { LEVEL_MONITOR = 0, LEVEL_CONFIGURATOR = 1, LEVEL_EXPERT = 2 };
