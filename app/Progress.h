#pragma once
// The progress window and the batch conventions live in platform/, where the commands of every
// layer can use them; this name keeps existing includes working.
#include "platform/Progress.h"
