// One registered parameter of the application object: what the host is told about a key (name, group,
// type, help, default) and the keys it needs before its values can be listed.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class ParamRecord {
public:
    ParamRecord(const QString &paramkey, const QString &paramname, const QString &group, const QString &type,
                const QString &help, const QString &defaultValue);
    ~ParamRecord();

    ParamRecord(const ParamRecord &) = delete;
    ParamRecord &operator=(const ParamRecord &) = delete;

    void addDependency(const QString &key);

    QString paramkey;
    QString paramname;
    QString group;
    QString type;
    QString help;
    // Shown to the host only; never put into the value map, so a value that was not given stays null.
    QString defaultValue;
    // Keys this parameter needs before its values can be listed. The empty key is always among them,
    // and the checks skip it.
    QMap<QString, QString> dependencyKeys;
    // Entries a "file", "number" or "date" parameter offers to the host (extensions, limits, dates).
    QStringList valueEntries;
};

// Deletes every record of one group's list and empties the list.
void deleteParamRecords(QList<ParamRecord *> *list);
