#pragma once
// The form-state store lives with the other dialog helpers in platform/, where the dialogs of
// every layer can reach it; this name keeps existing includes working.
#include "platform/FormState.h"
