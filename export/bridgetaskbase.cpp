#include "bridgetaskbase.h"

BridgeTaskBase::BridgeTaskBase() = default;

bool BridgeTaskBase::LoadList(const QString&, const QString&, const QString&, const QString&) {
    return NotSetUp("BridgeTaskBase::LoadList");
}

bool BridgeTaskBase::StartExecution(QMap<QString, QString> values, int flags) {
    m_runValues = &values;
    bool result = Execute(values, flags);
    m_runValues = nullptr;
    return result;
}
