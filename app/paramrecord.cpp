// One registered parameter and the helper that frees a group's records.
#include "paramrecord.h"

ParamRecord::ParamRecord(const QString &paramkey, const QString &paramname, const QString &group,
                         const QString &type, const QString &help, const QString &defaultValue)
    : paramkey(paramkey), paramname(paramname), group(group), type(type), help(help),
      defaultValue(defaultValue) {
    dependencyKeys.insert(QString(""), QString(""));
}

ParamRecord::~ParamRecord() = default;

// Only the map's keys carry information, so adding the same key twice leaves one entry.
void ParamRecord::addDependency(const QString &key) { dependencyKeys.insert(key, QString("")); }

// A null list is accepted. The list object stays with the caller, emptied so that no freed pointer
// remains in it.
void deleteParamRecords(QList<ParamRecord *> *list) {
    if (!list)
        return;
    qDeleteAll(*list);
    list->clear();
}
