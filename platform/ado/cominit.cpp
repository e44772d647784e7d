// The per-thread COM initialisation count.
#include "cominit.h"

namespace ado {

namespace {
thread_local int t_initCount = 0;
}

HRESULT ComInitialize() { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void ComUninitialize() {
    if (t_initCount > 0)
        --t_initCount;
}

int ComInitCount() { return t_initCount; }

} // namespace ado
