// The export worker base (first form: runs the engine's extraction).
#pragma once

#include "apptaskbase.h"

class BridgeTaskBase : public AppTaskBase {
    Q_OBJECT
public:
    BridgeTaskBase();
    bool LoadList(const QString& a, const QString& b, const QString& c, const QString& d) override;

public slots:
    bool StartExecution(QMap<QString, QString> values, int flags);
};
