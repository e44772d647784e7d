// The worker base: default operations and the progress helpers shared by every worker.
#include "apptaskbase.h"

#include "keywords.h"
#include "logmanager.h"

// The object starts without a QObject parent, so Qt's parent ownership won't delete it unless one
// is set later.
AppTaskBase::AppTaskBase() : QObject(nullptr), m_log(LogManager::defaultInstance()) {}

AppTaskBase::~AppTaskBase() = default;

int AppTaskBase::GetProgressSize(int) { return 0; }

bool AppTaskBase::Execute(QMap<QString, QString>, int) { return false; }

bool AppTaskBase::LoadList(const QString &, const QString &, const QString &, const QString &) {
    return NotSetUp("AppTaskBase::LoadList");
}

AppTaskBase *AppTaskBase::Create() { return new AppTaskBase(); }

// Tests for null, not empty: the default argument gives true, while an empty but non-null reason
// still gives false.
bool AppTaskBase::SetRDEFolder(const QString &, const QString &unreachable) { return unreachable.isNull(); }

QString AppTaskBase::CheckRDEFolder(const QString &, const RunFileNames &) { return QString(); }

// The constant false lets an operation return this call directly as its own failure, as LoadList
// does.
bool AppTaskBase::NotSetUp(const QString &method) {
    emit writeLog(LogLevel::kError, "Not set up yet.", method);
    return false;
}

// Only emits; m_progressTotal is not updated here.
void AppTaskBase::StartProgress(int total) { emit writeProgress(MessageKind::kStartProgress, total); }

void AppTaskBase::EndProgress() { emit writeProgress(MessageKind::kEndProgress, -1); }
