// COM initialisation on Linux: nothing to start, only a per-thread count, so that creating ADO
// objects on a thread that never initialised COM fails as it does on the original platform
// (CO_E_NOTINITIALIZED).
#pragma once

#include "comerror.h"

namespace ado {

// S_OK for the first call on a thread, S_FALSE for every further one (each still needs its
// ComUninitialize).
HRESULT ComInitialize();
// Undoes one ComInitialize; a call without one is ignored.
void ComUninitialize();
// The number of ComInitialize calls of this thread not yet undone.
int ComInitCount();

} // namespace ado
