// The TVK export engine (first form: the extraction itself is not there yet, so a run fails).
#pragma once

#include "odbcexpenginebase.h"

class ExpEngine : public ODBCExpEngineBase {
public:
    ExpEngine();
    bool Execute(QMap<QString, QString> values, int flags) override;
};
