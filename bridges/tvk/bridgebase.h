// The application object of the TVK bridge: the bridge's identity, its parameters and requirement
// sets, the settings it takes from each school of RKConfig.xml, and the host requests that need the
// source database.
#pragma once

#include "app/zepconfig.h"
#include "libraries/core/xstring.h"

#include <QList>
#include <QPair>
#include <QString>

class ExpEngine;

class BridgeBase : public ZEPConfig {
    Q_OBJECT
public:
    BridgeBase();
    ~BridgeBase() override;

    int testConnection(QString group, QString &message) override;
    int loadBridgeList(QString paramkey) override;
    int loadDistrictList(QString paramkey) override;
    int loadSchoolList(QString paramkey) override;
    int loadYearList(QString paramkey) override;
    void loadSchoolConf(QDomElement element) override;

    ParamRecord *addConnectionParam(QString key, QString caption, QString type, QString help,
                                    QString defaultValue);
    ParamRecord *addSchoolParam(QString key, QString caption, QString type, QString help,
                                QString defaultValue);

protected:
    // The worker as the export engine, or null when the program was built without it.
    ExpEngine *engine() const;

private:
    // One list line per entry of a loaded list, in list order; withKey shows the identifier beside the
    // name (DisplayNameWithKey). Returns 0.
    int writeListLines(const QString &kind, const QString &paramkey,
                       const QList<QPair<QString, QString>> &list, bool withKey);
};

// result := second when first is empty, first when second is empty, else first + separator + second.
void JoinNonEmpty(XString &result, const XString &first, const XString &second, const XString &separator);

// The display text of a list entry (identifier, name): the identifier alone when the name is empty or
// the same, else name + " (" + identifier + ")".
QString DisplayNameWithKey(const QPair<QString, QString> &entry);
