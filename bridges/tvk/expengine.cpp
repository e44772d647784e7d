#include "expengine.h"

ExpEngine::ExpEngine() = default;

bool ExpEngine::Execute(QMap<QString, QString>, int) { return false; }
