// What a black-box test of a run needs from the TVK sample: the sample database written into the
// test's folder with a data source naming it, and the command line of an ordinary run over it into an
// import folder. For the tests that link the sample generator.
#pragma once

#include "programlauncher.h"
#include "samples/tvksampledatabase.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace testsupport {

// Writes today's sample (TopSpeed layout) into database and the data source dsn over it into the
// odbc.ini of folder; false when the data source could not be written.
inline bool WriteSampleSource(const QString &folder, const char *dsn, const std::string &database) {
    WriteTvkSampleDatabase(database, TvkLayout::TopSpeed, TvkDate::Today());
    return ProgramLauncher(folder).WriteSqliteDataSource(dsn, QString::fromStdString(database));
}

// "run" into import over the sample's data source dsn, with the sample's login, district and school.
inline QStringList SampleRunArguments(const QString &import, const char *dsn) {
    const QString password = QString::fromLatin1(QByteArray(TvkSamplePassword).toHex().toUpper());
    return {"run",
            "--path=" + import,
            "--dsn=" + QString(dsn),
            QString("--user=") + TvkSampleUser,
            "--pwdencode=" + password,
            QString("--district=") + TvkSampleDistrict,
            QString("--school=") + TvkSampleSchool};
}

} // namespace testsupport
