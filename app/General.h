#pragma once
// The preferences record lives in platform/, where every layer can read it; this name keeps
// existing includes working.
#include "platform/General.h"
