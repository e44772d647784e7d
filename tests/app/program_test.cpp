// The program as a host drives it: tvkbridge is started as a process with its user folders in a
// temporary folder, and its host lines, exit code and files are checked.
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include "app/folderlock.h"
#include "samples/tvksampledatabase.h"
#include "support/faultinject.h"
#include "support/programlauncher.h"
#include "support/unopenablefile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

struct Result {
    int code = -1;
    bool crashed = false; // ended by a signal
    QStringList out;      // host lines of standard output (console log lines left out)
    QStringList logs;     // console log lines without their time: level, source, message
    QStringList err;
    QByteArray raw; // both streams as written
};

QString binaryDir() { return testsupport::BuildFolder(); }

QString programPath() { return testsupport::BuiltProgram("tvkbridge"); }

// The launcher of a host session in dir: HOME, the XDG folders and so the documents folder inside dir,
// its ODBC data sources in dir/odbc.ini (unixODBC would otherwise read and write the user's own
// ~/.odbc.ini).
testsupport::ProgramLauncher hostLauncher(const QString &dir) {
    testsupport::ProgramLauncher launcher(dir);
    launcher.configHome = dir + "/config";
    launcher.environment = {"LANG=C"};
    launcher.timeoutMs = 30000;
    return launcher;
}

Result toResult(const testsupport::ProgramRun &run) {
    Result r;
    if (!run.finished)
        return r;
    r.code = run.code;
    r.crashed = run.crashed;
    r.raw = run.out + run.err;
    for (const QString &line : testsupport::SplitLines(QString::fromUtf8(run.out))) {
        if (line.startsWith("log\t")) {
            QStringList f = line.split('\t');
            f.removeAt(2); // the time of day
            f.removeFirst();
            r.logs.append(f.join('\t'));
        } else {
            r.out.append(line);
        }
    }
    r.err = testsupport::SplitLines(QString::fromUtf8(run.err));
    return r;
}

// Runs the program in dir as hostLauncher sets it up, with the further environment entries
// ("NAME=value") of extraEnv.
Result runProgram(const QString &dir, const QStringList &args,
                  const std::vector<std::string> &extraEnv = {}) {
    return toResult(hostLauncher(dir).Run(args, extraEnv));
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

const QStringList kUsage = {
    "Usage: ",
    "tvkbridge",
    " [command]",
    "  [--all]",
    "  [--att]",
    "  [--demo]",
    "  [--help]",
    "   [--group=value]",
    "   [--paramkey=value]",
    "   [--path=value]",
    "   [--logpath=value]",
    "   [--log=value]",
    "   [--validate=value]",
    "   [--inactivedate=value]",
    "   [--year=value]",
    "   [--teacher=value]",
    "   [--dsn=value]",
    "   [--user=value]",
    "   [--pwdencode=value]",
    "   [--pwd=value]",
    "   [--district=value]",
    "   [--school=value]",
    "   [--maskstu=value]",
    "   [--maskstaff=value]",
    "   [--filterdaily=value]",
    "   [--filterperiod=value]",
    "",
};

const QStringList kConnectionArgs = {"--dsn=d", "--user=u", "--pwdencode=736563726574", "--district=1"};

const QByteArray kTwoSchools =
    "<?xml version=\"1.0\"?>\n<RKSchoolConfFile>\n"
    "  <RKSchoolConf ZEPImportFolder=\"/srv/a\" ZEPDSN=\"tvk\" ZEPSchoolDistrict=\"7\" SchoolNumber=\"12\"/>\n"
    "  <RKSchoolConf ZEPDSN=\"tvk2\"/>\n"
    "</RKSchoolConfFile>\n";

const QStringList kTwoSchoolsOut = {
    "start_progress\t2",
    "start_setting",
    "setting\tdefault\tpath\t/srv/a",
    "setting\tconnection\tdsn\ttvk",
    "setting\tschool\tdistrict\t7",
    "setting\tschool\tschool\t12",
    "end_setting",
    "start_setting",
    "setting\tdefault\tpath\t",
    "setting\tconnection\tdsn\ttvk2",
    "setting\tschool\tdistrict\t",
    "setting\tschool\tschool\t",
    "end_setting",
    "end_progress",
};

const QString kStatus = "Data ExtractorStatus.tmp";
const QString kFinished = "finished_bridge.tmp";
const QString kStatusTime = "^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\t";

// An RKConfig.xml whose one school element lies depth levels deep (the root is level 1).
QByteArray nestedRKConfig(int depth) {
    const int between = depth - 2;
    return "<RKSchoolConfFile>" + QByteArray("<a>").repeated(between) + "<RKSchoolConf ZEPDSN=\"deep\"/>" +
           QByteArray("</a>").repeated(between) + "</RKSchoolConfFile>";
}

// An RKConfig.xml of exactly size bytes: one school and a comment that fills the rest.
QByteArray rkConfigOfSize(int size) {
    const QByteArray head = "<RKSchoolConfFile><RKSchoolConf ZEPDSN=\"big\"/><!--";
    const QByteArray tail = "--></RKSchoolConfFile>";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}

// The host lines of "defaults" over a file with one school and only its data source set.
QStringList oneSchoolOut(const QString &dsn) {
    return {"start_progress\t1",
            "start_setting",
            "setting\tdefault\tpath\t",
            "setting\tconnection\tdsn\t" + dsn,
            "setting\tschool\tdistrict\t",
            "setting\tschool\tschool\t",
            "end_setting",
            "end_progress"};
}

const int kMegabyte = 1024 * 1024;

QString today() { return QDate::currentDate().toString("yyyy-MM-dd"); }

// One host session: the command line and what the program must answer. A row names what it checks,
// Session(name, args).Exits(1).Out({...}); what a row leaves out is not checked.
struct Case {
    const char *name;
    QStringList args; // "{dir}" stands for the case's folder
    int code = 0;
    std::optional<QStringList> out; // exact host lines of standard output
    QStringList outHas;             // host lines that must be among them
    std::optional<QStringList> err; // exact lines of standard error
    QStringList logsHas;            // console log lines (level, source, message) that must appear
    // Files below {dir}: a regular expression the content must match, or "" for a file that must not
    // exist.
    QMap<QString, QString> files;
    std::function<void(const QString &dir)> setup;

    Case &Exits(int value) {
        code = value;
        return *this;
    }
    Case &Out(const QStringList &lines) {
        out = lines;
        return *this;
    }
    Case &OutHas(const QStringList &lines) {
        outHas = lines;
        return *this;
    }
    Case &Err(const QStringList &lines) {
        err = lines;
        return *this;
    }
    Case &LogsHas(const QStringList &lines) {
        logsHas = lines;
        return *this;
    }
    Case &Files(const QMap<QString, QString> &expected) {
        files = expected;
        return *this;
    }
    Case &Setup(std::function<void(const QString &dir)> prepare) {
        setup = std::move(prepare);
        return *this;
    }
};

Case Session(const char *name, const QStringList &args) {
    Case c;
    c.name = name;
    c.args = args;
    return c;
}

QStringList withDir(const QStringList &list, const QString &dir) {
    QStringList result;
    for (const QString &s : list)
        result.append(QString(s).replace("{dir}", dir).replace("{bin}", binaryDir()));
    return result;
}

QStringList paramsLines(const QStringList &keysTypesNames) {
    QStringList lines;
    for (const QString &k : keysTypesNames)
        lines.append("params\t" + k);
    return lines;
}

const QStringList kGlobalParams = paramsLines({
    "all\tswitch\tExtract All Data\tExtract all available data.\t",
    "att\tswitch\tExtract All Data\tExtract all available data.\t",
    "demo\tswitch\tExtract All Data\tExtract all available data.\t",
    "help\tswitch\tHelp\tShow command line usage.\t",
    "group\tdefault\tGroup\tSet group.\t",
    "paramkey\tdefault\tParam Key\tReturn parameter information\t",
    "path\tfolder\tRDE Folder\tSet the RDE Folder\t",
    "logpath\tfolder\tLog Folder\tSet the Log Folder\t",
    "log\tdefault\tLog\tSet the logging style.\t",
    "validate\tdefault\tValidate\tValidate command line interface features.\t",
    "inactivedate\tdefault\tInactive Date\tInclude Inactive Staff and Students after this date.\t",
    "year\tdefault\tSchoolYear\tSchool Year, hidden used for testing\t",
    "teacher\tbridgelist\tTeacher\tList of teachers available in associated bridge\t",
});

// "params" accepts "group" or "paramkey"; a request by key leaves the missing "group" of the first
// alternative held back until the next warning or error line releases it.
const QString kMissingGroup = "missing\tgroup\tGroup missing or blank.";

const QStringList kMissingConnection = {"missing\tdsn\tODBC DSN missing or blank.",
                                        "missing\tuser\tUsername missing or blank.",
                                        "missing\tpwdencode\tPassword missing or blank."};

const QStringList kValidateRun = {
    "start_progress\t10",
    "inc_progress\tStart Extraction...",
    "inc_progress\tValidate Connection Successful, using Oracle (ODBC) with prefix.",
    "inc_progress\tReading Look up Tables",
    "inc_progress\tReading Custom Field List...",
    "inc_progress\tReading Student Transportation...",
    "inc_progress\tReading Student Demographics...",
    "inc_progress\tReading Student Grades...",
    "inc_progress\tReading Student Period Attendance (08/25/2008 to 08/31/2008)...",
    "inc_progress\tReading Cached Period Attendance...",
    "inc_progress\tExport complete.",
    "end_progress",
};

std::vector<Case> cases() {
    const QString ok = kStatusTime + "Succeeded\tSucceeded\r\n$";
    auto failed = [](const QString &message) {
        return kStatusTime + "Failed\t" + QRegExp::escape(message) + "\r\n$";
    };
    const QString finished = "^finished\r\n$";
    return {
        Session("no arguments", {})
            .Exits(1)
            .Out(QStringList{"warning\toptions\tLacking required argument", "start_progress\t0",
                             "end_progress"})
            .Err(kUsage)
            .LogsHas({"Warning      \tAppBase::qMessageOutput\tLacking required argument"}),
        Session("help", {"help", "--path={dir}/out"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(kUsage)
            .Files({{"out/" + kStatus, ""}, {"out/" + kFinished, ""}}),
        Session("help switch wins over a command", {"params", "--help", "--group=global", "--path={dir}/out"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(kUsage)
            .Files({{"out/" + kStatus, ""}}),
        Session("help switch alone", {"--help"})
            .Exits(1)
            .Out(QStringList{"warning\toptions\tLacking required argument", "start_progress\t0",
                             "end_progress"})
            .Err(kUsage),
        Session("lone double dash", {"version", "--"})
            .Exits(2)
            .Out(QStringList{"warning\toptions\t'--' feature not supported, yet"})
            .Err(QStringList{}),
        Session("unknown option", {"version", "--colour=red"})
            .Exits(1)
            .Out(
                QStringList{"warning\toptions\tUnknown option --colour", "start_progress\t0", "end_progress"})
            .Err(kUsage),
        Session("command in capitals", {"HELP", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{})
            .Err(QStringList{"error\tApp Problem\tThis command has not been defined: HELP"})
            .Files({{kStatus, failed("Command not defined.")}, {kFinished, finished}}),
        Session("version", {"version", "--path={dir}"})
            .Exits(0)
            .Out(
                QStringList{"start_progress\t1",
                            "version\ttvk\t2.2.0.0\t2.00.0033\tTVK (Data Extractor)\t{bin}/help/TVKGuide.pdf",
                            "end_progress"})
            .Err(QStringList{})
            .Files({{kStatus, ok}, {kFinished, finished}}),
        Session("version validate 2", {"version", "--validate=2"})
            .Exits(2)
            .Out(QStringList{})
            .Err(QStringList{}),
        Session("version validate 1", {"version", "--validate=1", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"start_progress\t1"})
            .Err(QStringList{})
            .Files({{kStatus, failed("Failed retrieving version.")}}),
        Session("version validate wraps", {"version", "--validate", "300"})
            .Exits(44)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{}),
        Session("version validate not a number", {"version", "--validate=abc"})
            .Exits(0)
            .OutHas({"version\ttvk\t2.2.0.0\t2.00.0033\tTVK (Data Extractor)\t{bin}/help/TVKGuide.pdf"})
            .Err(QStringList{}),
        Session("params global, option with a separate value", {"params", "--group", "global"})
            .Exits(0)
            .Out(QStringList{"start_progress\t13"} + kGlobalParams + QStringList{"end_progress"})
            .Err(QStringList{}),
        Session("params connection", {"params", "--group=connection"})
            .Exits(0)
            .Out(
                QStringList{"start_progress\t7"} +
                paramsLines(
                    {"dsnheader\theader\tData Source Name and Login Information\t\t",
                     "dsnlabel\tlabel\tPlease enter the Data Source Name of the ODBC Data Source that you set up to connect to the SMS Database\t\t",
                     "dsn\tedit\tODBC DSN\tName of DSN from existing Data Source\t",
                     "userheader\theader\tMS SQL Configuration\t\t",
                     "userlabel\tlabel\tIf you are using a MS SQL DSN, enter a username and password\t\t",
                     "user\tedit\tUsername\tUsername corresponding to ODBC DSN\t",
                     "pwdencode\tpassword\tPassword\tPassword  corresponding to ODBC DSN\t"}) +
                QStringList{"end_progress"})
            .Err(QStringList{}),
        Session("params school", {"params", "--group=school"})
            .Exits(0)
            .Out(
                QStringList{"start_progress\t10"} +
                paramsLines(
                    {"schoolheader\theader\tSchool Information\t\t",
                     "district\tdistrict_list\tDistrict\tChoose the district number for your district\t",
                     "school\tschool_list\tSchool Number\tChoose the School or Building number for your school\t",
                     "maskheader\theader\tData Filters\t\t",
                     "masklabel\tlabel\tCheck the appropriate box below if the Student or Staff Key contains sensitive information.  Enter the field name of the data that contains a replacement for the Student/Staff Key, or leave blank.\t\t",
                     "maskstu\tflagtext\tStudent Key:\tReplace Student Key with this field.\t",
                     "maskstaff\tflagtext\tStaff Key:\tReplace Staff Key with this field.\t",
                     "exportlabel\tlabel\tThe flags below indicate if you want to include extra information in the extract; Uncheck a given flag to exclude that information.\t\t",
                     "filterdaily\tflag\tAtt (Daily)\tLeave checked to include daily attendance.\t",
                     "filterperiod\tflag\tAtt (Period)\tLeave checked to include period attendance.\t"}) +
                QStringList{"end_progress"})
            .Err(QStringList{}),
        Session("params unknown group", {"params", "--group=nope", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"warning\tgroup\tNo parameters for this group", "start_progress\t0",
                             "end_progress"})
            .Err(QStringList{})
            .Files({{kStatus, failed("Failed retrieving parameters.")}}),
        Session("params unknown key", {"params", "--paramkey=nope"})
            .Exits(1)
            .Out(QStringList{"warning\tparamkey\tnope does not exist in this Application.",
                             "start_progress\t0", "end_progress"})
            .Err(QStringList{kMissingGroup}),
        Session("params without group or key", {"params", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"warning\tparams\tRequired parameter missing.", "start_progress\t0",
                             "end_progress"})
            .Err(QStringList{"missing\tgroup\tGroup missing or blank.",
                             "missing\tparamkey\tParam Key missing or blank."})
            .Files({{kStatus, ""}}),
        Session("params key with its group's requirements missing", {"params", "--paramkey=district"})
            .Exits(1)
            .Out(QStringList{"warning\tconnection\tRequired parameter missing.", "start_progress\t0",
                             "end_progress"})
            .Err(QStringList{kMissingGroup} + kMissingConnection),
        Session("params key with its dependency missing",
                {"params", "--paramkey=school", "--dsn=d", "--user=u", "--pwdencode=41"})
            .Exits(1)
            .Out(
                QStringList{"warning\tparams\tRequired params missing.", "start_progress\t0", "end_progress"})
            .Err(QStringList{kMissingGroup, "missing\tdistrict\tDistrict missing or blank."}),
        Session("params district list from a data source that does not exist",
                {"params", "--paramkey=district", "--dsn=d", "--user=u", "--pwd=p"})
            .Exits(1)
            .Out(QStringList{
                "start_progress\t0", "inc_progress\tLoading District List",
                "warning\tLoading District Failed\tLoading Districts failed.  Consult the logs to discover what the problem is.",
                "end_progress"})
            .Err(QStringList{}),
        Session("params label", {"params", "--paramkey=dsnlabel", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{"error\tNo Parameter Return Type Set\tNo parameter return set for type: label"})
            .Files({{kStatus, failed("Failed retrieving parameters.")}}),
        Session("params validate samples",
                {"params", "--paramkey=district", "--dsn=d", "--user=u", "--pwd=p", "--validate=0"})
            .Exits(0)
            .Out(QStringList{"district_list\tdistrict\t1\tFirst District (1)\t",
                             "district_list\tdistrict\t2\tSecond District (2)\t",
                             "district_list\tdistrict\t3\tThird District (3)\t"})
            .Err(QStringList{}),
        Session("params validate 4", {"params", "--paramkey=x", "--validate=4"})
            .Exits(4)
            .Out(QStringList{"warning\tparamkey\tx does not exist in this App.", "start_progress\t0",
                             "end_progress"})
            .Err(QStringList{kMissingGroup}),
        // Host text reaches the status message; its TAB, CR and LF become blanks so the file keeps one
        // line of three fields.
        Session("params validate 4 with a TAB and line breaks in the key",
                {"params", "--paramkey=a\tb\r\nc\nd", "--validate=4", "--path={dir}"})
            .Exits(4)
            .Files({{kStatus, kStatusTime + "Failed\ta b  c d does not exist in this App\\.\r\n$"},
                    {kFinished, finished}}),
        Session("defaults from a given file", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(0)
            .Out(kTwoSchoolsOut)
            .Err(QStringList{})
            .Files({{"rk/" + kStatus, ok}, {"rk/" + kFinished, finished}})
            .Setup([](const QString &dir) { writeFile(dir + "/rk/RKConfig.xml", kTwoSchools); }),
        // The status files go beside the named file; no folder is made in its place.
        Session("defaults from a missing file", {"defaults", "--path={dir}/rk/missing.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas({"Warning      \tZEPConfig::commandDefaults\tCould not open: {dir}/rk/missing.xml"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}, {"rk/missing.xml", ""}})
            .Setup([](const QString &dir) { QDir().mkpath(dir + "/rk"); }),
        // A hostile file is refused with a warning and a failed status, not parsed into a crash.
        Session("defaults refuses a file nested 100,000 levels deep",
                {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas(
                {"Warning      \tZEPConfig::commandDefaults\tThe file nests elements deeper than 256 levels and was not read: {dir}/rk/RKConfig.xml"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")},
                    {"rk/" + kFinished, finished}})
            .Setup([](const QString &dir) { writeFile(dir + "/rk/RKConfig.xml", nestedRKConfig(100000)); }),
        Session("defaults refuses a file nested 257 levels deep",
                {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas(
                {"Warning      \tZEPConfig::commandDefaults\tThe file nests elements deeper than 256 levels and was not read: {dir}/rk/RKConfig.xml"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}})
            .Setup([](const QString &dir) { writeFile(dir + "/rk/RKConfig.xml", nestedRKConfig(257)); }),
        Session("defaults reads a file nested 256 levels deep", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(0)
            .Out(oneSchoolOut("deep"))
            .Err(QStringList{})
            .Files({{"rk/" + kStatus, ok}})
            .Setup([](const QString &dir) { writeFile(dir + "/rk/RKConfig.xml", nestedRKConfig(256)); }),
        Session("defaults refuses a file larger than 16 MB", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas(
                {"Warning      \tZEPConfig::commandDefaults\tThe file is larger than 16 MB and was not read: {dir}/rk/RKConfig.xml"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}})
            .Setup([](const QString &dir) {
                writeFile(dir + "/rk/RKConfig.xml", rkConfigOfSize(16 * kMegabyte + 1));
            }),
        Session("defaults reads a file of 16 MB", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(0)
            .Out(oneSchoolOut("big"))
            .Err(QStringList{})
            .Files({{"rk/" + kStatus, ok}})
            .Setup([](const QString &dir) {
                writeFile(dir + "/rk/RKConfig.xml", rkConfigOfSize(16 * kMegabyte));
            }),
        // Only a regular file is read, also behind a link: the open of a FIFO would wait for a writer
        // that never comes, and the host's call would never return.
        Session("defaults refuses a FIFO", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas(
                {"Warning      \tZEPConfig::commandDefaults\tCould not open: {dir}/rk/RKConfig.xml: not a "
                 "regular file"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}})
            .Setup([](const QString &dir) {
                QDir().mkpath(dir + "/rk");
                ::mkfifo(QFile::encodeName(dir + "/rk/RKConfig.xml").constData(), 0666);
            }),
        Session("defaults refuses a link to a FIFO", {"defaults", "--path={dir}/rk/RKConfig.xml"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .LogsHas(
                {"Warning      \tZEPConfig::commandDefaults\tCould not open: {dir}/rk/RKConfig.xml: not a "
                 "regular file"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}})
            .Setup([](const QString &dir) {
                QDir().mkpath(dir + "/rk");
                ::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0666);
                ::symlink("../fifo", QFile::encodeName(dir + "/rk/RKConfig.xml").constData());
            }),
        // A folder is no file to read, but no special file either: it is told as a file that cannot be
        // opened, and the status files go into it, as the folder the path names.
        Session("defaults given a folder", {"defaults", "--path={dir}/rk"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .Err(QStringList{})
            .LogsHas({"Warning      \tZEPConfig::commandDefaults\tCould not open: {dir}/rk"})
            .Files({{"rk/" + kStatus, failed("Failed retrieving default settings.")}})
            .Setup([](const QString &dir) { QDir().mkpath(dir + "/rk/inside"); }),
        Session("defaults by search ending at a folder of the file's name", {"defaults"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .LogsHas({"Warning      \tZEPConfig::commandDefaults\tCould not open: "
                      "{dir}/config/Rookwarden/TVK/RKConfig.xml"})
            .Setup([](const QString &dir) { QDir().mkpath(dir + "/config/Rookwarden/TVK/RKConfig.xml"); }),
        // The search ends in the last folder it entered when none holds a regular RKConfig.xml.
        Session("defaults by search ending at a FIFO", {"defaults"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "end_progress"})
            .LogsHas({"Warning      \tZEPConfig::commandDefaults\tCould not open: "
                      "{dir}/config/Rookwarden/TVK/RKConfig.xml: not a regular file"})
            .Setup([](const QString &dir) {
                QDir().mkpath(dir + "/config/Rookwarden/TVK");
                ::mkfifo(QFile::encodeName(dir + "/config/Rookwarden/TVK/RKConfig.xml").constData(), 0666);
            }),
        Session("defaults by search", {"defaults"})
            .Exits(0)
            .Out(kTwoSchoolsOut)
            .Err(QStringList{})
            .LogsHas({"Informational\tZEPConfig::AppDataPath\tappPath: {dir}/config/Rookwarden/TVK"})
            .Setup([](const QString &dir) {
                writeFile(dir + "/config/Rookwarden/Other/RKConfig.xml", kTwoSchools);
            }),
        Session("defaults validate", {"defaults", "--validate=3"})
            .Exits(3)
            .Out(QStringList{"start_progress\t0"})
            .Err(QStringList{}),
        Session("test validate 1", {"test", "--group=connection", "--validate=1", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "test\tconnection\tfail\tParameter not valid.",
                             "end_progress"})
            .Err(QStringList{})
            .Files({{kStatus, failed("Parameter not valid.")}}),
        Session("test with a missing requirement", {"test", "--group=connection", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "warning\tconnection\tRequired parameter missing.",
                             "test\tconnection\tfail\tParameter not valid.", "end_progress"})
            .Err(kMissingConnection)
            .Files({{kStatus, failed("Parameter not valid.")}}),
        Session("test against a data source that does not exist",
                {"test", "--group=connection", "--dsn=d", "--user=u", "--pwd=p"})
            .Exits(1)
            .Out(QStringList{"start_progress\t0", "inc_progress\tBeginning test...",
                             "test\tconnection\tfail\tConnection Failed.", "end_progress"})
            .Err(QStringList{}),
        Session("test without a group", {"test", "--path={dir}"})
            .Exits(1)
            .Out(QStringList{"warning\ttest\tRequired parameter missing.", "start_progress\t0",
                             "end_progress"})
            .Err(QStringList{"missing\tgroup\tGroup missing or blank."})
            .Files({{kStatus, ""}}),
        Session("run with a missing requirement", {"run", "--path={dir}/imp"})
            .Exits(1)
            .Out(QStringList{"warning\tconnection\tRequired parameter missing.", "start_progress\t0",
                             "end_progress"})
            .Err(kMissingConnection)
            .Files({{"imp/" + kStatus, ""}, {"imp/BridgeStatus.tmp", ""}}),
        Session("run validate", QStringList{"run", "--path={dir}/imp",
                                            "--school=North/East 1,^&'@{}[]$=!-#()%.+~_ü", "--validate=0"} +
                                    kConnectionArgs)
            .Exits(0)
            .Out(kValidateRun)
            .Err(QStringList{})
            .LogsHas({"Informational\t\tTVK Data Extractor started."})
            .Files(
                {{"imp/" + kStatus, ok},
                 {"imp/" + kFinished, finished},
                 {"imp/finished.tmp", ""},
                 {"imp/BridgeStatus.tmp", kStatusTime + "Extract Running\r\n$"},
                 // Slash, blank and letters outside A to Z become "_"; the listed punctuation stays.
                 {"imp/TVK-North_East_1,^&'@{}[]$=!-#()%.+~__-" + today() + ".log",
                  "Log File\r\n[\\s\\S]*TVK Data Extractor File\r\n[\\s\\S]*Version        : 2.2.0.0\r\n[\\s\\S]*Command: run\r\n[\\s\\S]*pwdencode is internal only.\r\n[\\s\\S]*pwd is internal only.\r\n"}})
            .Setup([](const QString &dir) { writeFile(dir + "/imp/finished.tmp", "finished\r\n"); }),
        // The engine cannot connect; the log is copied over an older copy into the import folder.
        Session("run against a data source that does not exist",
                QStringList{"run", "--path={dir}/imp", "--logpath={dir}/logs", "--school=1"} +
                    kConnectionArgs)
            .Exits(1)
            .OutHas({"inc_progress\tStarting Execution..."})
            .Err(QStringList{})
            .Files({{"imp/" + kStatus, failed("Failed on extraction.")},
                    {"imp/" + kFinished, finished},
                    // The header lines are followed directly by the engine's lines: no further header block.
                    {"logs/TVK-1-" + today() + ".log", "Command: run\r\n[\\s\\S]*appath=[^\r\n]*\r\nTVK:"},
                    {"imp/TVK-1-" + today() + ".log",
                     "^(?!stale copy)[\\s\\S]*-{73}\r\nLog File\r\n[\\s\\S]*Command: run\r\n"}})
            .Setup([](const QString &dir) {
                writeFile(dir + "/imp/TVK-1-" + today() + ".log", "stale copy\r\n");
            }),
        Session(
            "run with an unwritable log folder",
            QStringList{"run", "--path={dir}/imp", "--logpath={dir}/afile", "--school=1", "--validate=2"} +
                kConnectionArgs)
            .Exits(2)
            .Out(QStringList{})
            .Err(QStringList{
                "error\tLog File Error\tCould not write to: {dir}/afile/TVK-1. Will now write to: {dir}/home/Documents/TVK-1"})
            .Files({{"home/Documents/TVK-1-" + today() + ".log", "Command: run"}})
            .Setup([](const QString &dir) { writeFile(dir + "/afile", "x"); }),
        // A folder given with its separator gets no second one.
        Session(
            "run with an unwritable log folder that ends in a separator",
            QStringList{"run", "--path={dir}/imp", "--logpath={dir}/afile/", "--school=1", "--validate=2"} +
                kConnectionArgs)
            .Exits(2)
            .Err(QStringList{
                "error\tLog File Error\tCould not write to: {dir}/afile/TVK-1. Will now write to: {dir}/home/Documents/TVK-1"})
            .Setup([](const QString &dir) { writeFile(dir + "/afile", "x"); }),
        Session("run with no log file at all", QStringList{"run", "--path={dir}/imp", "--logpath={dir}/afile",
                                                           "--school=1", "--validate=2"} +
                                                   kConnectionArgs)
            .Exits(2)
            .Out(QStringList{})
            .Err(QStringList{
                "error\tLog File Error\tCould not write to: {dir}/afile/TVK-1. Will now write to: {dir}/home/Documents/TVK-1",
                "error\tLog File Error\tCould not write to: {dir}/home/Documents/TVK-1. The run has no log file."})
            .Setup([](const QString &dir) {
                writeFile(dir + "/afile", "x");
                writeFile(dir + "/home/Documents", "x");
            }),
        Session("run into a folder named beyond ASCII",
                QStringList{"run", "--path={dir}/Schüler Café", "--school=1", "--validate=0"} +
                    kConnectionArgs)
            .Exits(0)
            .Out(kValidateRun)
            .Err(QStringList{})
            .Files({{QString::fromUtf8("Schüler Café/") + kStatus, ok},
                    {QString::fromUtf8("Schüler Café/TVK-1-") + today() + ".log", "Command: run"}}),
        Session("run into a folder named beyond Windows-1252",
                QStringList{"run", "--path={dir}/Schüler 日本", "--school=1", "--validate=0"} +
                    kConnectionArgs)
            .Exits(1)
            .Out(QStringList{})
            .Err({"error\tfile\tThe import folder's path cannot be written in Windows-1252, so this run did "
                  "not start: {dir}/Schüler 日本"})
            .Files({{QString::fromUtf8("Schüler 日本"), ""}}),
        Session("malformed encoded value", {"version", "--pwdencode=7Z1"})
            .Exits(0)
            .Err(QStringList{})
            .LogsHas(
                {"Warning      \tZEPConfig::processCommandLine\tThe encoded value of pwdencode has an odd length or a symbol outside \"0123456789ABCDEF\"; it was decoded as far as it is readable."})};
}

} // namespace

TEST(ProgramTest, HostSessions) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        if (c.setup)
            c.setup(dir);
        Result r = runProgram(dir, withDir(c.args, dir));
        EXPECT_EQ(c.code, r.code);
        if (c.out) {
            EXPECT_EQ(withDir(*c.out, dir), r.out);
        }
        for (const QString &line : withDir(c.outHas, dir))
            EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << r.out.join("\n").toStdString();
        if (c.err) {
            EXPECT_EQ(withDir(*c.err, dir), r.err);
        }
        for (const QString &line : withDir(c.logsHas, dir))
            EXPECT_TRUE(r.logs.contains(line)) << line.toStdString() << "\n"
                                               << r.logs.join("\n").toStdString();
        for (auto it = c.files.begin(); it != c.files.end(); ++it) {
            const QString path = dir + "/" + it.key();
            if (it.value().isEmpty()) {
                EXPECT_FALSE(QFileInfo::exists(path)) << it.key().toStdString();
                continue;
            }
            EXPECT_TRUE(QFileInfo(path).isFile()) << it.key().toStdString();
            const QString content = QString::fromUtf8(readFile(path));
            EXPECT_TRUE(content.contains(QRegExp(it.value()))) << it.key().toStdString() << ":\n"
                                                               << content.toStdString();
        }
    }
}

// No secret, whole or in part, reaches standard output, standard error, the log file or a status
// file, in any of the forms a host or a user may pass it; and masking garbles no other word.
TEST(ProgramTest, SecretsStayHidden) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    const QStringList run{"run", "--path={dir}/imp", "--school=1", "--dsn=d", "--user=u", "--district=1"};
    struct SecretCase {
        const char *form;
        QStringList args;
        QStringList absent;  // texts found in no output and no file
        QStringList present; // host lines of standard output there must be
    };
    const QString unknownHidden = "warning\toptions\tUnknown option ****";
    const SecretCase cases[] = {
        // The parse succeeds: the run writes its log file and status files.
        {"plain", run + QStringList{"--pwd=TopSecret1"}, {"TopSecret1"}, {}},
        {"encoded", run + QStringList{"--pwdencode=456E633064656450"}, {"456E633064656450", "Enc0dedP"}, {}},
        {"plain and encoded",
         run + QStringList{"--pwd=TopSecret1", "--pwdencode=536563726574"},
         {"TopSecret1", "536563726574", "Secret"},
         {}},
        {"separate argument", run + QStringList{"--pwd", "TopSecret1", "--validate=0"}, {"TopSecret1"}, {}},
        {"encoded, separate argument",
         {"help", "--pwdencode", "536563726574"},
         {"536563726574", "Secret"},
         {}},
        {"special characters", run + QStringList{"--pwd", "\"Sup;er'{x}"}, {"Sup;er", "\"Sup", "er'{x}"}, {}},
        // The parser rejects a value that begins with "-", without quoting it.
        {"leading dashes, separate",
         run + QStringList{"--pwd", "--Sup3rSecret"},
         {"Sup3rSecret"},
         {unknownHidden}},
        {"leading dash after \"=\"", run + QStringList{"--pwd=-Qwerty"}, {"Qwerty", "-Q"}, {unknownHidden}},
        {"leading dash, separate", run + QStringList{"--pwd", "-Qwerty"}, {"Qwerty", "-Q"}, {unknownHidden}},
        {"leading dashes after \"=\"",
         run + QStringList{"--pwd=--TopSecret1"},
         {"TopSecret1"},
         {unknownHidden}},
        {"encoded, leading dash", run + QStringList{"--pwdencode", "-2D51"}, {"2D51", "-2"}, {unknownHidden}},
        {"given again",
         run + QStringList{"--pwd=TopSecret1", "TopSecret1"},
         {"TopSecret1"},
         {"warning\toptions\tToo many arguments --****"}},
        // A one-letter secret, and one that is a word of the messages: the words stay whole.
        {"one letter",
         run + QStringList{"--pwd=p", "--bogus"},
         {"o****tion", "****"},
         {"warning\toptions\tUnknown option --bogus"}},
        {"one letter, separate",
         run + QStringList{"--pwd", "p", "--colour=x"},
         {"****"},
         {"warning\toptions\tUnknown option --colour"}},
        {"one letter in a run", run + QStringList{"--pwd=p"}, {"****", "PWD=p", "pwd=p"}, {}},
        {"a word of the messages",
         run + QStringList{"--pwd=option", "--colour=x"},
         {"****"},
         {"warning\toptions\tUnknown option --colour"}},
        {"the command's name",
         run + QStringList{"--pwd=run", "--validate=0"},
         {"****", "pwd=run"},
         {"inc_progress\tStart Extraction..."}},
    };
    for (const SecretCase &c : cases) {
        SCOPED_TRACE(c.form);
        QTemporaryDir tmp;
        Result r = runProgram(tmp.path(), withDir(c.args, tmp.path()));
        EXPECT_NE(-1, r.code);
        const QString raw = QString::fromUtf8(r.raw);
        for (const QString &s : c.absent)
            EXPECT_FALSE(raw.contains(s)) << s.toStdString() << "\n" << r.raw.toStdString();
        for (const QString &line : c.present)
            EXPECT_TRUE(r.out.contains(line)) << line.toStdString() << "\n" << r.raw.toStdString();
        QDirIterator files(tmp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            ++seen;
            const QByteArray content = readFile(path);
            for (const QString &s : c.absent)
                EXPECT_FALSE(content.contains(s.toUtf8()))
                    << path.toStdString() << " holds " << s.toStdString();
        }
        // A run whose parse succeeded leaves its log file and status files to look into.
        if (c.present.isEmpty() && c.args.first() == "run") {
            EXPECT_GE(seen, 3) << "log file and status files";
        }
    }
}

namespace {

const QByteArray kStaleSuccess = "2020/01/01 00:00:00\tSucceeded\tSucceeded\r\n";

// The end-of-command files of an earlier, successful command in folder.
void writeStaleSuccess(const QString &folder) {
    writeFile(folder + "/" + kStatus, kStaleSuccess);
    writeFile(folder + "/" + kFinished, "finished\r\n");
}

// The names in folder that are an end-of-command file or a leftover of writing one.
QStringList statusFilesIn(const QString &folder) {
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(kStatus) || name.startsWith(kFinished))
            found.append(name);
    return found;
}

const QByteArray kOneSchool = "<?xml version=\"1.0\"?>\n<RKSchoolConfFile>\n"
                              "  <RKSchoolConf ZEPDSN=\"tvk\"/>\n</RKSchoolConfFile>\n";

// One command of each kind that writes status files into {dir}/imp.
struct Command {
    const char *name;
    QStringList args;
    std::function<void(const QString &dir)> setup;
};

const QStringList kUnreachableSource = {"--dsn=d", "--user=u", "--pwd=p"};

std::vector<Command> statusCommands() {
    auto rkConfig = [](const QString &dir) { writeFile(dir + "/imp/RKConfig.xml", kOneSchool); };
    return {
        {"version", {"version", "--path={dir}/imp"}, {}},
        {"params", QStringList{"params", "--paramkey=district", "--path={dir}/imp"} + kUnreachableSource, {}},
        {"test", QStringList{"test", "--group=connection", "--path={dir}/imp"} + kUnreachableSource, {}},
        {"defaults", {"defaults", "--path={dir}/imp/RKConfig.xml"}, rkConfig},
        {"run",
         QStringList{"run", "--path={dir}/imp", "--logpath={dir}/logs", "--school=1", "--validate=0"} +
             kConnectionArgs,
         {}},
    };
}

} // namespace

// A command that dies, wherever that happens after it started, leaves no status file: never the
// earlier command's success.
TEST(ProgramTest, ACommandThatDiesLeavesNoStaleSuccess) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    struct KillPoint {
        const char *name;
        QString onOpen; // "{dir}" stands for the case's folder
        long count;
    };
    // A status file is written through an unnamed temporary file, which is opened as its folder.
    const KillPoint beforeStatus{"before its status file", "{dir}/imp/", 1};
    const QMap<QString, QList<KillPoint>> killPoints = {
        {"version", {beforeStatus}},
        {"params", {{"while it reads the data source list", "*odbc*.ini", 1}, beforeStatus}},
        {"test", {{"while it connects", "*odbc*.ini", 1}, beforeStatus}},
        {"defaults", {{"when it opens RKConfig.xml", "*/RKConfig.xml", 1}, beforeStatus}},
        {"run",
         {{"when it opens its log", "*/logs/*", 1}, {"when it marks the run as running", "{dir}/imp/", 1}}},
    };
    for (const Command &command : statusCommands()) {
        for (const KillPoint &point : killPoints.value(command.name)) {
            SCOPED_TRACE(std::string(command.name) + " killed " + point.name);
            QTemporaryDir tmp;
            const QString dir = tmp.path();
            writeStaleSuccess(dir + "/imp");
            if (command.setup)
                command.setup(dir);
            const std::string pattern = QString(point.onOpen).replace("{dir}", dir).toStdString();
            Result r = runProgram(dir, withDir(command.args, dir),
                                  faultinject::killAt("open", pattern, point.count));
            EXPECT_TRUE(r.crashed) << r.raw.toStdString();
            EXPECT_EQ(QStringList{}, statusFilesIn(dir + "/imp"));
        }
    }
}

// A full disk while the status files are written: the command fails with an "error" line and exit
// code 1, and leaves neither a partial status file nor the earlier command's.
TEST(ProgramTest, AFullDiskLeavesNoPartialStatusFile) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    // "yyyy/MM/dd hh:mm:ss", TAB "Succeeded" TAB "Succeeded", CR LF.
    const int successLine = 19 + 1 + 9 + 1 + 9 + 2;
    struct Case {
        const char *name;
        Command command;
        long long afterBytes; // bytes the import folder takes before it is full
        bool failSync;
        QString failedFile;
    };
    std::vector<Case> cases;
    for (const Command &command : statusCommands()) {
        cases.push_back({"nothing fits", command, 0, false, kStatus});
        cases.push_back({"the disk fills inside the status line", command, 5, false, kStatus});
    }
    const Command version = statusCommands().front();
    cases.push_back({"the status file fits, its marker does not", version, successLine, false, kFinished});
    cases.push_back({"the status file's sync fails", version, successLine, true, kStatus});
    // The run that reaches its engine also copies its log into the import folder.
    const Command engineRun{"run against a data source that does not exist",
                            QStringList{"run", "--path={dir}/imp", "--logpath={dir}/logs", "--school=1"} +
                                kConnectionArgs,
                            {}};
    cases.push_back({"the log copy does not fit", engineRun, 300, false, kStatus});
    cases.push_back({"a failing command",
                     {"params unknown group", {"params", "--group=nope", "--path={dir}/imp"}, {}},
                     5,
                     false,
                     kStatus});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command.name) + ": " + c.name);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        writeStaleSuccess(dir + "/imp");
        if (c.command.setup)
            c.command.setup(dir);
        const std::string pattern = (dir + "/imp/*").toStdString();
        Result r = runProgram(dir, withDir(c.command.args, dir),
                              faultinject::fullDisk(pattern, c.afterBytes, c.failSync));
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(1, r.code);
        const QString error =
            "error\tStatus File Error\tCould not write the status file: " + dir + "/imp/" + c.failedFile;
        EXPECT_TRUE(r.err.contains(error)) << r.err.join("\n").toStdString();
        EXPECT_EQ(QStringList{}, statusFilesIn(dir + "/imp"));
        // What else the command wrote there is whole or absent too.
        const QString running = dir + "/imp/BridgeStatus.tmp";
        if (QFileInfo::exists(running)) {
            EXPECT_TRUE(
                QString::fromUtf8(readFile(running)).contains(QRegExp(kStatusTime + "Extract Running\r\n$")));
        }
        const QString log = "/TVK-1-" + today() + ".log";
        if (QFileInfo::exists(dir + "/imp" + log)) {
            EXPECT_EQ(readFile(dir + "/logs" + log), readFile(dir + "/imp" + log));
        }
    }
}

// A status file is written to an unnamed file of the folder, synced, closed and renamed into place:
// a failed write, sync or close of either end-of-command file fails the command with an "error" line
// and leaves neither file, and a running status that cannot be read is told of with a warning.
TEST(ProgramTest, AFailedWriteSyncOrCloseOfAStatusFileFailsTheCommand) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    struct Case {
        const char *call;
        long nth; // of the calls on the unnamed files: the status file first, then its marker
        QString failedFile;
    };
    const Case cases[] = {
        {"write", 1, kStatus},   {"fsync", 1, kStatus},   {"close", 1, kStatus},
        {"write", 2, kFinished}, {"fsync", 2, kFinished}, {"close", 2, kFinished},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth));
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        writeStaleSuccess(dir + "/imp");
        Result r = runProgram(dir, QStringList{"version", "--path=" + dir + "/imp"},
                              faultinject::failAt(c.call, (dir + "/imp/#*").toStdString(), c.nth));
        EXPECT_FALSE(r.crashed);
        EXPECT_EQ(1, r.code);
        EXPECT_TRUE(r.err.contains("error\tStatus File Error\tCould not write the status file: " + dir +
                                   "/imp/" + c.failedFile))
            << r.err.join("\n").toStdString();
        EXPECT_EQ(QStringList{}, statusFilesIn(dir + "/imp"));
    }

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    writeFile(dir + "/imp/BridgeStatus.tmp", "2020/01/01 00:00:00\tSucceeded\r\n");
    Result r =
        runProgram(dir, QStringList{"run", "--path=" + dir + "/imp", "--school=1"} + kConnectionArgs,
                   faultinject::failAt("open", (dir + "/imp/BridgeStatus.tmp").toStdString(), 1, "EACCES"));
    EXPECT_EQ(1, r.out
                     .filter("warning\tStatus File Error\tCould not read the status file: " + dir +
                             "/imp/BridgeStatus.tmp")
                     .size())
        << r.out.join("\n").toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(dir + "/imp/BridgeStatus.tmp")).contains("Extract Running"));
}

namespace {

const char *const kLockFile = "BridgeRun.lock";

// The entries of a folder, hidden ones too.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// A run refused before its handler (by the parser or for a missing parameter) replaces the earlier
// success in its folder with "Failed" and its reason, and leaves no finished marker. A usage request
// leaves everything as it was, and a refusal never makes the folder.
TEST(ProgramTest, ARefusedRunLeavesAFailedStatus) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    const QStringList missingDsn = {"--user=u", "--pwd=p", "--district=1", "--school=1"};
    struct Case {
        const char *name;
        QStringList args; // "{dir}" stands for the case's folder, which holds an earlier success in imp
        int code;
        QString reason;    // the status message; empty: the earlier success stays as it was
        QString untouched; // a folder below {dir} that must not exist afterwards; empty: none
    };
    const Case cases[] = {
        {"a missing requirement", QStringList{"run", "--path={dir}/imp"} + missingDsn, 1,
         "Required parameter missing.", ""},
        {"an unknown option", {"run", "--path={dir}/imp", "--colour=red"}, 1, "Unknown option --colour", ""},
        {"a surplus argument", {"run", "--path={dir}/imp", "again"}, 1, "Too many arguments --again", ""},
        // The parser ends the process itself.
        {"a lone \"--\"", {"run", "--path={dir}/imp", "--"}, 2, "'--' feature not supported, yet", ""},
        // The folder as the host types it in double quotes with a final separator.
        {"a quoted folder", {"run", "--path={dir}/imp\"", "--colour=red"}, 1, "Unknown option --colour", ""},
        {"the switch help", {"run", "--path={dir}/imp", "--help"}, 1, "", ""},
        {"the switch help and an unknown option",
         {"run", "--path={dir}/imp", "--help", "--colour=red"},
         1,
         "",
         ""},
        {"the command help", {"help", "--path={dir}/imp"}, 1, "", ""},
        {"a missing folder", {"run", "--path={dir}/imp/new", "--colour=red"}, 1, "", "imp/new"},
        {"a missing folder and requirement", QStringList{"run", "--path={dir}/imp/new"} + missingDsn, 1, "",
         "imp/new"},
        // The parser stops at the first argument it refuses; the folder is found all the same.
        {"an unknown option before the folder",
         {"run", "--colour=red", "--path={dir}/imp"},
         1,
         "Unknown option --colour",
         ""},
        {"a surplus argument before the folder given apart",
         {"run", "again", "--path", "{dir}/imp"},
         1,
         "Too many arguments --again",
         ""},
        {"a lone \"--\" before the folder",
         {"run", "--", "--path={dir}/imp"},
         2,
         "'--' feature not supported, yet",
         ""},
        {"a quoted folder after an unknown option",
         {"run", "--colour=red", "--path", "{dir}/imp\""},
         1,
         "Unknown option --colour",
         ""},
        {"the last of two folders",
         {"run", "--path={dir}/other", "--colour=red", "--path={dir}/imp"},
         1,
         "Unknown option --colour",
         "other"},
        {"a missing folder after an unknown option",
         {"run", "--colour=red", "--path={dir}/imp/new"},
         1,
         "",
         "imp/new"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        const QString imp = dir + "/imp";
        writeStaleSuccess(imp);
        writeFile(imp + "/finished.tmp", "finished\r\n");
        const QStringList before = entriesOf(imp);
        Result r = runProgram(dir, withDir(c.args, dir));
        EXPECT_EQ(c.code, r.code) << r.raw.toStdString();
        if (!c.untouched.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(dir + "/" + c.untouched));
        }
        if (c.reason.isEmpty()) {
            EXPECT_EQ(before, entriesOf(imp));
            EXPECT_EQ(kStaleSuccess, readFile(imp + "/" + kStatus));
            continue;
        }
        EXPECT_EQ((QStringList{kLockFile, kStatus}), entriesOf(imp));
        const QString status = QString::fromUtf8(readFile(imp + "/" + kStatus));
        EXPECT_TRUE(status.contains(QRegExp(kStatusTime + "Failed\t" + QRegExp::escape(c.reason) + "\r\n$")))
            << status.toStdString();
    }
}

namespace {

const char *const kSampleDsn = "TVKLOCK";

// Every entry below a folder with its bytes (a folder's, or a FIFO's, as empty), by its path inside
// the folder.
QMap<QString, QByteArray> snapshot(const QString &folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(QDir(folder).relativeFilePath(path),
                       QFileInfo(path).isFile() ? readFile(path) : QByteArray());
    }
    return entries;
}

// What two runs at different times write alike: the times of day and the update stamps are blanked.
// The log, which also names its folder, is left out.
QMap<QString, QByteArray> runFiles(const QString &folder) {
    const QRegExp stamp("\\d{14}");
    const QRegExp time("\\d{1,2}:\\d\\d:\\d\\d");
    QMap<QString, QByteArray> files;
    const QMap<QString, QByteArray> entries = snapshot(folder);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it.key().endsWith(".log"))
            continue;
        const QString content = QString::fromLatin1(it.value()).replace(stamp, "STAMP").replace(time, "TIME");
        files.insert(QString(it.key()).replace(stamp, "STAMP"), content.toLatin1());
    }
    return files;
}

// True once the process has stopped itself (state "T" in /proc), within about ten seconds.
bool waitUntilStopped(qint64 pid) {
    for (int i = 0; i < 1000; ++i) {
        const QByteArray stat = readFile(QString("/proc/%1/stat").arg(pid));
        const int close = stat.lastIndexOf(')');
        if (close < 0)
            return false; // gone
        if (stat.mid(close + 2, 1) == "T")
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Runs on the TVK sample database in a folder of the test; a run can be stopped where it has its
// unfinished update file open, the point at which two runs on one folder used to destroy each other.
class OverlappingRunsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
        ASSERT_FALSE(faultinject::libraryPath().empty());
        const QString database = dir + "/tvk.db";
        WriteTvkSampleDatabase(database.toStdString(), TvkLayout::TopSpeed, TvkDate::Today());
        ASSERT_TRUE(launcher.WriteSqliteDataSource(kSampleDsn, database));
    }

    QStringList runArgs(const QString &folder) const {
        return {"run",
                "--path=" + folder,
                QString("--dsn=") + kSampleDsn,
                QString("--user=") + TvkSampleUser,
                QString("--pwd=") + TvkSamplePassword,
                QString("--district=") + TvkSampleDistrict,
                QString("--school=") + TvkSampleSchool};
    }

    // A run on folder that stops itself once it has opened its unfinished update file.
    std::unique_ptr<QProcess> startStoppedRun(const QString &folder) {
        auto process = launcher.Start(
            runArgs(folder),
            faultinject::stopAt("open", (folder + "/Update *.RDU.tmp").toStdString(), 1, true));
        EXPECT_TRUE(process->waitForStarted());
        EXPECT_TRUE(waitUntilStopped(process->processId())) << "the run did not reach its update file";
        return process;
    }

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString imp = dir + "/imp";
    testsupport::ProgramLauncher launcher = hostLauncher(dir);
};

} // namespace

// Two runs on one folder: the second, and any run refused on the command line meanwhile, ends at once
// and changes nothing there; the first goes on and leaves what a run alone leaves.
TEST_F(OverlappingRunsTest, ASecondRunOnAHeldFolderChangesNothing) {
    const QString alone = dir + "/alone";
    ASSERT_EQ(0, toResult(launcher.Run(runArgs(alone))).code);

    std::unique_ptr<QProcess> first = startStoppedRun(imp);
    if (HasFatalFailure())
        return;
    const QMap<QString, QByteArray> held = snapshot(imp);
    ASSERT_EQ(1, QDir(imp).entryList({"Update *.RDU.tmp"}).size()) << held.keys().join(" ").toStdString();

    const QString refused =
        "error\tFolder In Use\tAnother run holds the import folder, so this run did not start: " + imp;
    struct Second {
        const char *name;
        QStringList args;
        int code;
        QStringList err; // exact lines of standard error; unchecked when empty
    };
    const Second seconds[] = {
        {"a run", runArgs(imp), 1, {refused}},
        {"a run named with a separator", runArgs(imp + "/"), 1, {refused}},
        {"a validate run", runArgs(imp) + QStringList{"--validate=0"}, 1, {refused}},
        {"a run refused by the parser", runArgs(imp) + QStringList{"--colour=red"}, 1, {}},
        {"a run refused for a missing requirement", {"run", "--path=" + imp}, 1, {}},
        {"a run refused by a lone \"--\"", runArgs(imp) + QStringList{"--"}, 2, {}},
        {"a run refused by the parser before its folder",
         QStringList{"run", "--colour=red"} + runArgs(imp).mid(1),
         1,
         {}},
    };
    for (const Second &second : seconds) {
        SCOPED_TRACE(second.name);
        const Result r = toResult(launcher.Run(second.args));
        EXPECT_EQ(second.code, r.code) << r.raw.toStdString();
        if (!second.err.isEmpty()) {
            EXPECT_EQ(second.err, r.err);
            EXPECT_EQ(QStringList{}, r.out);
        }
        EXPECT_EQ(held, snapshot(imp));
    }

    ::kill(pid_t(first->processId()), SIGCONT);
    const Result finished = toResult(launcher.Finish(*first));
    EXPECT_EQ(0, finished.code) << finished.raw.toStdString();
    EXPECT_EQ(runFiles(alone), runFiles(imp));
}

// The kernel drops the lock of a killed run: the next run proceeds.
TEST_F(OverlappingRunsTest, AKilledRunLeavesNoLockBehind) {
    std::unique_ptr<QProcess> first = startStoppedRun(imp);
    if (HasFatalFailure())
        return;
    first->kill();
    EXPECT_TRUE(toResult(launcher.Finish(*first)).crashed);

    const Result next = toResult(launcher.Run(runArgs(imp)));
    EXPECT_EQ(0, next.code) << next.raw.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                    .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
    EXPECT_EQ(QStringList{}, QDir(imp).entryList({"Update *.RDU.tmp"}));
    EXPECT_EQ(1, QDir(imp).entryList({"Update *.RDU"}).size());
}

namespace {

// The message lines of a run as the host reads them: its host lines, then its console log lines.
QStringList hostAndLogLines(const Result &r) { return r.out + r.err + r.logs; }

// The folders of OverlappingRunsTest's runs; the lock of the import folder can be held by the test.
class HeldFolderTest : public OverlappingRunsTest {
protected:
    void SetUp() override {
        OverlappingRunsTest::SetUp();
        writeStaleSuccess(imp);
    }
};

} // namespace

// The folder as a refused run leaves it: before, with "Failed" and reason as the status and no finished
// marker, whatever else stood there kept as it was.
void expectRefusal(const QMap<QString, QByteArray> &before, const QString &folder, const QString &reason) {
    QMap<QString, QByteArray> expected = before;
    for (const QString &name : {kStatus, kFinished, QString("finished.tmp")})
        expected.remove(name);
    QMap<QString, QByteArray> after = snapshot(folder);
    const QString status = QString::fromUtf8(after.take(kStatus));
    EXPECT_TRUE(status.contains(QRegExp(kStatusTime + "Failed\t" + QRegExp::escape(reason) + "\r\n$")))
        << status.toStdString();
    EXPECT_EQ(expected, after);
}

// A run whose lock file cannot be opened or locked is refused with exit code 1 and one "error" line
// that names the lock file and the reason. No run can hold such a folder, so the refusal replaces the
// earlier success there as a refusal on the command line does.
TEST_F(HeldFolderTest, ALockFileThatCannotBeTakenRefusesTheRunAndLeavesNoEarlierSuccess) {
    const QString lockFile = imp + "/" + kLockFile;
    struct Case {
        const char *name;
        std::function<bool()> place; // puts something in the lock file's place
        QString reason;              // why the lock file could not be locked
        bool needsPermissions;       // root opens any file, whatever its mode
    };
    const Case cases[] = {
        {"a link to a file elsewhere", [&] { return QFile::link(dir + "/target", lockFile); },
         "Too many levels of symbolic links", false},
        {"a folder", [&] { return QDir().mkpath(lockFile + "/inside"); }, "Is a directory", false},
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(lockFile).constData(), 0666) == 0; },
         "not a regular file", false},
        {"a file nobody may open",
         [&] { return testsupport::MakeUnopenableFile(QFile::encodeName(lockFile).toStdString()); },
         "Permission denied", true},
    };
    const QString refusal =
        "The import folder cannot be locked against another run, so this run did not start: ";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && testsupport::SkippedUnderRoot(c.name))
            continue;
        QFile::remove(lockFile);
        QDir(lockFile).removeRecursively();
        ASSERT_TRUE(c.place());
        writeStaleSuccess(imp);
        writeFile(imp + "/finished.tmp", "finished\r\n");
        const QMap<QString, QByteArray> before = snapshot(imp);
        const Result r = toResult(launcher.Run(runArgs(imp)));
        EXPECT_EQ(1, r.code) << r.raw.toStdString();
        const QString reason = refusal + lockFile + ": " + c.reason;
        EXPECT_EQ(QStringList{"error\tFolder Lock Error\t" + reason}, r.err);
        EXPECT_EQ(QStringList{}, r.out);
        expectRefusal(before, imp, reason);

        // A run refused on its command line cannot lock the folder either, and replaces it the same way.
        writeStaleSuccess(imp);
        writeFile(imp + "/finished.tmp", "finished\r\n");
        const Result refused =
            toResult(launcher.Run(QStringList{"run", "--colour=red"} + runArgs(imp).mid(1)));
        EXPECT_EQ(1, refused.code) << refused.raw.toStdString();
        expectRefusal(before, imp, "Unknown option --colour");
        EXPECT_FALSE(QFileInfo::exists(dir + "/target"));

        // Nor does such a lock file keep another command from its status files.
        const Result version = toResult(launcher.Run({"version", "--path=" + imp}));
        EXPECT_EQ(0, version.code) << version.raw.toStdString();
        EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
    }
}

// A run whose import folder cannot be made says so, and does not take it for a lock that failed; it
// writes nothing anywhere, not even a log file.
TEST_F(HeldFolderTest, AFolderThatCannotBeMadeIsNamedAsSuch) {
    struct Case {
        const char *name;
        QString folder;        // the run's --path
        QString reason;        // why it could not be made
        QString readOnly;      // a folder made read-only for the case; empty: none
        bool needsPermissions; // root writes in any folder
    };
    const QString file = imp + "/" + kStatus;
    const Case cases[] = {
        {"below a plain file", file + "/import", "Not a directory", "", false},
        {"a plain file", file, "Not a directory", "", false},
        {"in a folder the user may not write", imp + "/shut/import", "Permission denied", imp + "/shut",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPermissions && testsupport::SkippedUnderRoot(c.name))
            continue;
        if (!c.readOnly.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.readOnly));
            ASSERT_TRUE(QFile::setPermissions(c.readOnly, QFile::ReadOwner | QFile::ExeOwner));
        }
        const QMap<QString, QByteArray> before = snapshot(imp);
        const Result r =
            toResult(launcher.Run(runArgs(c.folder) + QStringList{"--logpath=" + dir + "/logs"}));
        if (!c.readOnly.isEmpty())
            QFile::setPermissions(c.readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_EQ(1, r.code) << r.raw.toStdString();
        const QString message = "Could not create rde folder: " + c.folder;
        EXPECT_EQ(QStringList{"error\tfile\t" + message}, r.err);
        EXPECT_EQ(QStringList{}, r.out);
        EXPECT_TRUE(
            r.logs.contains("Error        \tBridgeTaskBase::SetRDEFolder\t" + message + ": " + c.reason))
            << r.logs.join("\n").toStdString();
        EXPECT_EQ(before, snapshot(imp));
        EXPECT_FALSE(QFileInfo::exists(dir + "/logs"));
        EXPECT_EQ(QStringList{}, snapshot(launcher.home).keys().filter(QRegExp("\\.log$")));
    }
}

// A ".." after an entry the kernel cannot walk back from (a plain file, a link loop) names no folder,
// whatever its text without the ".." names: a run is refused as one whose folder cannot be made, another
// command answers and writes nothing for it, and such a log folder is one the log cannot be written to.
// Nothing is written anywhere: neither in the folder the text reads as (here the parent, which a first
// run would have emptied of its update files, AATP files and PAT folder) nor beside it.
TEST_F(HeldFolderTest, ADotDotTheKernelCannotWalkNamesNoFolder) {
    const QString share = dir + "/share";
    writeFile(share + "/report.txt", "a plain file\r\n");
    writeFile(share + "/old.rdu", "an update file\r\n");
    writeFile(share + "/AATP plan.doc", "a user's file\r\n");
    writeFile(share + "/PAT/notes.txt", "a user's file\r\n");
    ASSERT_EQ(0, ::symlink((share + "/loop").toUtf8().constData(), (share + "/loop").toUtf8().constData()));
    const QString notADirectory = QString::fromLocal8Bit(std::strerror(ENOTDIR));
    const QString loop = QString::fromLocal8Bit(std::strerror(ELOOP));
    struct Path {
        QString given;      // the folder value
        QString shown;      // as the messages show it
        QString unfollowed; // the ".." the kernel refuses, and why
    };
    const Path paths[] = {
        {share + "/report.txt/..", share + "/report.txt/..", share + "/report.txt/..: " + notADirectory},
        {share + "/report.txt/../imp", share + "/report.txt/../imp",
         share + "/report.txt/..: " + notADirectory},
        {share + "/loop/../imp", share + "/loop/../imp", share + "/loop/..: " + loop},
        {"share/report.txt/../imp/", share + "/report.txt/../imp",
         share + "/report.txt/..: " + notADirectory},
    };
    const QString school = QString("TVK-") + TvkSampleSchool;
    const QString fallback = launcher.home + "/Documents/" + school;
    const QString good = dir + "/good";
    enum class Kind { kRun, kCommand, kLogFolder };
    struct Command {
        const char *name;
        Kind kind;
        QStringList args; // "{path}" stands for the value
    };
    const Command commands[] = {
        {"run", Kind::kRun, runArgs("{path}") + QStringList{"--logpath=" + dir + "/logs"}},
        {"an attendance run", Kind::kRun,
         runArgs("{path}") + QStringList{"--att", "--logpath=" + dir + "/logs"}},
        {"version", Kind::kCommand, {"version", "--path={path}"}},
        {"params", Kind::kCommand, {"params", "--group=connection", "--path={path}"}},
        {"a run with such a log folder", Kind::kLogFolder, runArgs(good) + QStringList{"--logpath={path}"}},
    };
    for (const Path &path : paths) {
        for (const Command &command : commands) {
            SCOPED_TRACE(path.given.toStdString() + ", " + command.name);
            QDir(good).removeRecursively();
            QDir(launcher.home + "/Documents").removeRecursively();
            const QMap<QString, QByteArray> before = snapshot(share);
            const Result r =
                toResult(launcher.Run(QStringList(command.args).replaceInStrings("{path}", path.given)));
            EXPECT_EQ(before, snapshot(share));
            EXPECT_FALSE(QFileInfo::exists(dir + "/imp/BridgeRun.lock"));
            EXPECT_FALSE(QFileInfo::exists(dir + "/logs"));
            const QStringList logFiles = snapshot(launcher.home).keys().filter(QRegExp("\\.log$"));
            switch (command.kind) {
            case Kind::kRun: {
                EXPECT_EQ(1, r.code) << r.raw.toStdString();
                const QString message = "Could not create rde folder: " + path.shown;
                EXPECT_EQ(QStringList{"error\tfile\t" + message}, r.err);
                EXPECT_EQ(QStringList{}, r.out);
                EXPECT_TRUE(r.logs.contains("Error        \tBridgeTaskBase::SetRDEFolder\t" + message + ": " +
                                            path.unfollowed))
                    << r.logs.join("\n").toStdString();
                EXPECT_EQ(QStringList{}, logFiles);
                break;
            }
            case Kind::kCommand: {
                EXPECT_EQ(0, r.code) << r.raw.toStdString();
                EXPECT_EQ(QStringList{}, r.err);
                EXPECT_FALSE(r.out.isEmpty());
                const QString told = "Informational\tZEPConfig::dispatchCommand\tThe folder's path names no "
                                     "folder, so this command writes no status files there: " +
                                     path.shown + " (" + path.unfollowed + ")";
                EXPECT_TRUE(r.logs.contains(told)) << r.logs.join("\n").toStdString();
                break;
            }
            case Kind::kLogFolder:
                EXPECT_EQ(0, r.code) << r.raw.toStdString();
                EXPECT_EQ(QStringList{"error\tLog File Error\tCould not write to: " + path.shown + "/" +
                                      school + ". Will now write to: " + fallback},
                          r.err);
                EXPECT_EQ(QStringList{"Documents/" + school + "-" +
                                      QDate::currentDate().toString("yyyy-MM-dd") + ".log"},
                          logFiles);
                EXPECT_TRUE(
                    QString::fromUtf8(readFile(good + "/" + kStatus)).contains("\tSucceeded\tSucceeded"));
                break;
            }
        }
    }
}

// On a file system that offers no locks at all the run goes on unlocked, and says so in its log file
// as on the console.
TEST_F(HeldFolderTest, AFileSystemWithoutLocksRunsAndLogsIt) {
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(error));
        const QString folder = dir + "/imp" + QString::number(error);
        const Result r = toResult(launcher.Run(runArgs(folder), faultinject::failFlock(error)));
        EXPECT_EQ(0, r.code) << r.raw.toStdString();
        const QString warning = "The import folder cannot be locked against another run: " + folder + "/" +
                                kLockFile + ": " + QString::fromLocal8Bit(std::strerror(error)) +
                                ". Its file system offers no locks, so this run goes on without one.";
        EXPECT_TRUE(r.logs.contains("Warning      \tZEPConfig::lockImportFolder\t" + warning))
            << r.logs.join("\n").toStdString();
        const QStringList logs = QDir(folder).entryList({"TVK-*.log"});
        ASSERT_EQ(1, logs.size());
        EXPECT_TRUE(QString::fromUtf8(readFile(folder + "/" + logs[0])).contains(warning));
        EXPECT_TRUE(QString::fromUtf8(readFile(folder + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));

        // Another command there writes its status files as always.
        writeStaleSuccess(folder);
        const Result version =
            toResult(launcher.Run({"version", "--path=" + folder}, faultinject::failFlock(error)));
        EXPECT_EQ(0, version.code) << version.raw.toStdString();
        EXPECT_NE(kStaleSuccess, readFile(folder + "/" + kStatus));
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + kFinished));
    }
}

// A command other than "run" given a folder that a run holds does its work and answers as always, but
// leaves the folder's status files and markers to the run: a marker of its own would tell the host that
// the run has ended.
TEST_F(HeldFolderTest, OtherCommandsLeaveAHeldFolderToItsRun) {
    struct Command {
        const char *name;
        QStringList args; // "{imp}" stands for the folder
    };
    const QStringList connection = {QString("--dsn=") + kSampleDsn, QString("--user=") + TvkSampleUser,
                                    QString("--pwd=") + TvkSamplePassword};
    const Command commands[] = {
        {"version", {"version", "--path={imp}"}},
        {"version in validate mode", {"version", "--validate=0", "--path={imp}"}},
        {"params", {"params", "--group=connection", "--path={imp}"}},
        {"test", QStringList{"test", "--group=connection", "--path={imp}"} + connection},
        {"a failing test",
         {"test", "--group=connection", "--path={imp}", "--dsn=absent", "--user=u", "--pwd=p"}},
        {"defaults of the folder's RKConfig.xml", {"defaults", "--path={imp}/RKConfig.xml"}},
        {"defaults of a folder without one", {"defaults", "--path={imp}/absent"}},
        {"a command not defined", {"nosuch", "--path={imp}"}},
    };
    const QString free = dir + "/free";
    writeFile(imp + "/RKConfig.xml", kTwoSchools);
    FolderLock run;
    ASSERT_EQ(FolderLock::Outcome::kHeld, run.acquire(imp, false));
    const QMap<QString, QByteArray> held = snapshot(imp);
    const QString leftAlone =
        "Informational\tZEPConfig::dispatchCommand\tThe status files are left to the run "
        "that holds the import folder: ";
    for (const Command &command : commands) {
        SCOPED_TRACE(command.name);
        QDir(free).removeRecursively();
        writeStaleSuccess(free);
        writeFile(free + "/RKConfig.xml", kTwoSchools);
        auto in = [&](const QString &folder) {
            QStringList args = command.args;
            return args.replaceInStrings("{imp}", folder);
        };
        const Result alone = toResult(launcher.Run(in(free)));
        const Result beside = toResult(launcher.Run(in(imp)));
        EXPECT_EQ(alone.code, beside.code) << beside.raw.toStdString();
        EXPECT_EQ(alone.out, beside.out);
        EXPECT_EQ(alone.err, beside.err);
        EXPECT_TRUE(beside.logs.contains(leftAlone + imp)) << beside.logs.join("\n").toStdString();
        EXPECT_FALSE(hostAndLogLines(alone).join("\n").contains(leftAlone));
        EXPECT_EQ(held, snapshot(imp));
        // Alone, the command replaced the earlier command's status file with its own.
        EXPECT_NE(kStaleSuccess, readFile(free + "/" + kStatus));
    }
}

namespace {

// The lock file of any folder, as the fault library matches the path of a descriptor.
const std::string kAnyLockFile = std::string("*/") + kLockFile;

// Starts a program that stops itself at the fault library's chosen call; false when it never got there.
bool startStopped(std::unique_ptr<QProcess> &process, const testsupport::ProgramLauncher &launcher,
                  const QStringList &args, const std::vector<std::string> &stop) {
    process = launcher.Start(args, stop);
    return process->waitForStarted() && waitUntilStopped(process->processId());
}

void carryOn(QProcess &process) { ::kill(pid_t(process.processId()), SIGCONT); }

// Waits until a started program has either stopped itself or ended; true when it stopped.
bool stopsOrEnds(QProcess &process) {
    for (;;) {
        if (process.state() == QProcess::NotRunning || process.waitForFinished(10))
            return false;
        const QByteArray stat = readFile(QString("/proc/%1/stat").arg(process.processId()));
        const int close = stat.lastIndexOf(')');
        if (close >= 0 && stat.mid(close + 2, 1) == "T")
            return true;
    }
}

// Carries on a stopped command, then a stopped run of folder that waited for it, and expects each to
// end well, the run with its export in folder.
void carryOnAndExpectBothToEndWell(const testsupport::ProgramLauncher &launcher, QProcess &command,
                                   QProcess &run, const QString &folder) {
    carryOn(command);
    const Result looked = toResult(launcher.Finish(command));
    EXPECT_EQ(0, looked.code) << looked.raw.toStdString();
    carryOn(run);
    const Result ran = toResult(launcher.Finish(run));
    EXPECT_EQ(0, ran.code) << ran.raw.toStdString();
    EXPECT_EQ(QStringList{}, ran.err);
    EXPECT_TRUE(QString::fromUtf8(readFile(folder + "/" + kStatus))
                    .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
    EXPECT_EQ(1, QDir(folder).entryList({"Update *.RDU"}).size());
}

} // namespace

// Another command's look at the lock never refuses a run, however long it takes: a "version" stops
// while it holds the lock to clear its status files, a run meets that hold and stops after its first
// try; once the "version" has ended, the run tries again, holds the folder and runs.
TEST_F(HeldFolderTest, AnotherCommandsHoldNeverRefusesARun) {
    // The lock file of an earlier run.
    writeFile(imp + "/" + kLockFile, "");
    std::unique_ptr<QProcess> version;
    ASSERT_TRUE(startStopped(version, launcher, {"version", "--path=" + imp},
                             faultinject::stopAt("flock", kAnyLockFile, 1, true)));
    std::unique_ptr<QProcess> run;
    ASSERT_TRUE(
        startStopped(run, launcher, runArgs(imp), faultinject::stopAt("flock", kAnyLockFile, 1, true)));
    carryOnAndExpectBothToEndWell(launcher, *version, *run, imp);
}

// A command slow to put its status files in place (a disk whose syncs take long) keeps a run waiting,
// not refused: a "version" stops while it holds the lock shared to put its files in place, and the
// run meets that hold for longer than it would wait for another run (it stops itself there, past its
// tries for a run's hold). Once the "version" has ended, the run holds the folder and runs.
TEST_F(HeldFolderTest, ARunWaitsForTheSlowHoldOfAnotherCommandAndRuns) {
    std::unique_ptr<QProcess> version;
    ASSERT_TRUE(startStopped(version, launcher, {"version", "--path=" + imp},
                             faultinject::stopAt("flock", kAnyLockFile, 2, true)));
    // Each try of the run meeting a shared hold is an exclusive try, a shared one and its release.
    const long pastTheTriesForARun = 3L * FolderLock::kRunAttempts + 1;
    std::unique_ptr<QProcess> run;
    ASSERT_TRUE(startStopped(run, launcher, runArgs(imp),
                             faultinject::stopAt("flock", kAnyLockFile, pastTheTriesForARun)))
        << "the run did not wait for the command's hold longer than for a run's";
    carryOnAndExpectBothToEndWell(launcher, *version, *run, imp);
}

// Other commands that hold the folder for the whole of a run's wait refuse it in words of their own,
// never as a run's hold; the refusal leaves "Failed" with that reason and no finished markers, as a
// lock file that cannot be taken does. (The run's waits take no time here, so the 30 s pass at once.)
TEST_F(HeldFolderTest, OtherCommandsHoldingTheFolderForTheWholeWaitRefuseTheRunInTheirOwnWords) {
    std::unique_ptr<QProcess> version;
    ASSERT_TRUE(startStopped(version, launcher, {"version", "--path=" + imp},
                             faultinject::stopAt("flock", kAnyLockFile, 2, true)));
    writeStaleSuccess(imp);
    writeFile(imp + "/finished.tmp", "finished\r\n");
    const QMap<QString, QByteArray> before = snapshot(imp);
    const Result refused = toResult(launcher.Run(runArgs(imp), faultinject::noSleep()));
    EXPECT_EQ(1, refused.code) << refused.raw.toStdString();
    const QString reason =
        "Other commands, not a run, held the import folder for 30 seconds, so this run did not start: " +
        imp + "/" + kLockFile;
    EXPECT_EQ(QStringList{"error\tFolder Lock Error\t" + reason}, refused.err);
    EXPECT_EQ(QStringList{}, refused.out);
    expectRefusal(before, imp, reason);
    carryOn(*version);
    const Result looked = toResult(launcher.Finish(*version));
    EXPECT_EQ(0, looked.code) << looked.raw.toStdString();
}

// The refusal for other commands' hold writes its "Failed" once the folder is free of them, when a run
// may take it: the refused run stops before its status file goes into place, the command lets go, and
// a run is started. That run must meet the refusal's hold and wait for it (it stops at its second
// look at the lock, the shared try after its exclusive one failed), or, had it taken the folder, it
// ends meanwhile. Either way the refusal's "Failed" must not stand over that run's result.
TEST_F(HeldFolderTest, TheRefusalForOtherCommandsHoldNeverStandsOverARunThatTookTheFolderSince) {
    std::unique_ptr<QProcess> version;
    ASSERT_TRUE(startStopped(version, launcher, {"version", "--path=" + imp},
                             faultinject::stopAt("flock", kAnyLockFile, 2, true)));
    std::vector<std::string> refusalStops =
        faultinject::stopAt("rename", (imp + "/" + kStatus + ".tmp-*").toStdString());
    refusalStops.push_back(std::string(faultinject::kNoSleepVar) + "=1");
    std::unique_ptr<QProcess> refused;
    ASSERT_TRUE(startStopped(refused, launcher, runArgs(imp), refusalStops))
        << "the refused run did not reach its status file";
    carryOn(*version);
    const Result looked = toResult(launcher.Finish(*version));
    EXPECT_EQ(0, looked.code) << looked.raw.toStdString();

    std::unique_ptr<QProcess> run =
        launcher.Start(runArgs(imp), faultinject::stopAt("flock", kAnyLockFile, 2));
    ASSERT_TRUE(run->waitForStarted());
    const bool waited = stopsOrEnds(*run);
    carryOn(*refused);
    const Result ended = toResult(launcher.Finish(*refused));
    EXPECT_EQ(1, ended.code) << ended.raw.toStdString();
    EXPECT_TRUE(waited) << "the run did not wait for the refusal's hold";
    carryOn(*run);
    const Result ran = toResult(launcher.Finish(*run));
    EXPECT_EQ(0, ran.code) << ran.raw.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                    .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")))
        << "status file: [" << QString::fromUtf8(readFile(imp + "/" + kStatus)).toStdString() << "]\n"
        << ended.raw.toStdString();
    EXPECT_TRUE(QFileInfo::exists(imp + "/" + kFinished)) << "the run's finished marker went";
}

// A command that found the folder free when it started leaves it to a run that has taken it since: the
// command stops before it takes the lock to write its status files, a run takes the folder and stops
// in its export, and the command then ends as always but changes nothing there and says so in its log.
TEST_F(HeldFolderTest, ACommandLeavesAFolderToARunThatTookItSince) {
    const QStringList commands[] = {
        {"version", "--path=" + imp},
        {"test", "--group=connection", "--path=" + imp, QString("--dsn=") + kSampleDsn,
         QString("--user=") + TvkSampleUser, QString("--pwd=") + TvkSamplePassword},
    };
    for (const QStringList &args : commands) {
        SCOPED_TRACE(args.join(" ").toStdString());
        QDir(imp).removeRecursively();
        writeStaleSuccess(imp);
        const Result alone = toResult(launcher.Run(QStringList(args).replaceInStrings(imp, dir + "/free")));
        std::unique_ptr<QProcess> command;
        ASSERT_TRUE(startStopped(command, launcher, args, faultinject::stopAt("flock", kAnyLockFile, 2)));
        std::unique_ptr<QProcess> run = startStoppedRun(imp);
        if (HasFatalFailure())
            return;
        const QMap<QString, QByteArray> held = snapshot(imp);
        carryOn(*command);
        const Result beside = toResult(launcher.Finish(*command));
        EXPECT_EQ(alone.code, beside.code) << beside.raw.toStdString();
        EXPECT_EQ(alone.out, beside.out);
        EXPECT_EQ(alone.err, beside.err);
        EXPECT_TRUE(
            beside.logs.contains("Informational\tZEPConfig::dispatchCommand\tThe status files are left "
                                 "to the run that holds the import folder: " +
                                 imp))
            << beside.logs.join("\n").toStdString();
        EXPECT_EQ(held, snapshot(imp));
        carryOn(*run);
        const Result ran = toResult(launcher.Finish(*run));
        EXPECT_EQ(0, ran.code) << ran.raw.toStdString();
        EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
    }
}

// A run refused for its folder (here: a school value too long for the log's name below it) in a folder
// that has no lock file yet writes its status under a lock all the same, through a lock file of its
// own: it stops just before its status file goes into place. A run started meanwhile meets that hold:
// either it gives up as for another run and changes nothing, or, once the refusal has ended and
// removed its file, the run takes the folder through the file at the lock's name. A third run that
// took the folder between the two then keeps the waiting one out. The refusal's "Failed" never
// stands over a run that holds the folder, and the refusal leaves no lock file of its own.
TEST_F(HeldFolderTest, ARefusedRunsStatusNeverStandsOverARunThatTakesTheFolder) {
    QStringList refusedArgs = runArgs(imp);
    refusedArgs.replaceInStrings(QRegExp("^--school=.*"), "--school=" + QString(300, 's'));
    const QString lockFile = imp + "/" + kLockFile;
    const QString refusal = "Failed\tThe school value makes the log file's name 319 characters long";
    const std::vector<std::string> beforeItsStatus =
        faultinject::stopAt("rename", (imp + "/" + kStatus + ".tmp-*").toStdString());
    // Carries on the stopped refusal, which ends as refused.
    auto endRefusal = [&](QProcess &refused) {
        carryOn(refused);
        const Result ended = toResult(launcher.Finish(refused));
        EXPECT_EQ(1, ended.code) << ended.raw.toStdString();
        EXPECT_EQ(1, ended.err.filter("error\tfile\tThe school value makes").size())
            << ended.raw.toStdString();
    };
    const QString inUse =
        "error\tFolder In Use\tAnother run holds the import folder, so this run did not start: " + imp;

    // A run that meets the refusal's hold for all its tries is refused as beside another run, and
    // leaves the folder to the refusal, which then ends with its status and no lock file.
    ASSERT_FALSE(QFileInfo::exists(lockFile));
    {
        std::unique_ptr<QProcess> refused;
        ASSERT_TRUE(startStopped(refused, launcher, refusedArgs, beforeItsStatus))
            << "the refused run did not reach its status file";
        const QMap<QString, QByteArray> held = snapshot(imp);
        const Result started = toResult(launcher.Run(runArgs(imp)));
        EXPECT_EQ(1, started.code) << started.raw.toStdString();
        EXPECT_EQ(QStringList{inUse}, started.err);
        EXPECT_EQ(held, snapshot(imp));
        endRefusal(*refused);
        EXPECT_TRUE(
            QString::fromUtf8(readFile(imp + "/" + kStatus)).contains(QRegExp(kStatusTime + refusal)));
        EXPECT_FALSE(QFileInfo::exists(imp + "/" + kFinished));
        EXPECT_FALSE(QFileInfo::exists(lockFile));
    }

    // A run that opened the refusal's lock file and waits (stopped after its first try) takes the
    // folder through the lock's name once the refusal is gone; a run that took it meanwhile keeps it.
    for (const bool anotherRunMeanwhile : {false, true}) {
        SCOPED_TRACE(anotherRunMeanwhile ? "another run took the folder meanwhile" : "alone");
        writeStaleSuccess(imp);
        ASSERT_FALSE(QFileInfo::exists(lockFile));
        std::unique_ptr<QProcess> refused;
        ASSERT_TRUE(startStopped(refused, launcher, refusedArgs, beforeItsStatus))
            << "the refused run did not reach its status file";
        std::unique_ptr<QProcess> waiting;
        ASSERT_TRUE(startStopped(waiting, launcher, runArgs(imp),
                                 faultinject::stopAt("flock", kAnyLockFile, 1, true)));
        endRefusal(*refused);
        std::unique_ptr<QProcess> meanwhile;
        if (anotherRunMeanwhile) {
            meanwhile = startStoppedRun(imp);
            if (HasFatalFailure())
                return;
        }
        carryOn(*waiting);
        Result ran = toResult(launcher.Finish(*waiting));
        if (anotherRunMeanwhile) {
            EXPECT_EQ(1, ran.code) << ran.raw.toStdString();
            EXPECT_EQ(QStringList{inUse}, ran.err);
            carryOn(*meanwhile);
            ran = toResult(launcher.Finish(*meanwhile));
        }
        EXPECT_EQ(0, ran.code) << ran.raw.toStdString();
        EXPECT_EQ(QStringList{}, ran.err);
        EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
        EXPECT_TRUE(QFileInfo(lockFile).isFile());
        QFile::remove(lockFile);
        QDir(imp).removeRecursively();
    }
}

// The run goes on when its log, the log's copy or BridgeStatus.tmp cannot be written, as these are not
// the export, but it tells the host once with a "warning" line.
TEST_F(HeldFolderTest, ARunTellsOnceOfALogOrRunningStatusItCouldNotWrite) {
    struct Case {
        const char *name;
        QString warning; // the start of the one warning line
        std::function<void(const QString &folder)> setup;
        std::function<std::vector<std::string>(const QString &logs)> env;
    };
    const Case cases[] = {
        {"the log folder fills",
         "warning\tLog File Error\tCould not write to the log file {logs}/TVK-" + QString(TvkSampleSchool) +
             "-" + today() + ".log: No space left on device",
         {},
         [](const QString &logs) { return faultinject::fullDisk((logs + "/*").toStdString(), 4000); }},
        {"a folder stands in the log copy's place",
         "warning\tLog File Error\tCould not copy the log file {logs}/TVK-" + QString(TvkSampleSchool) + "-" +
             today() + ".log into {imp}: ",
         [](const QString &folder) {
             QDir().mkpath(folder + "/TVK-" + TvkSampleSchool + "-" + today() + ".log/inside");
         },
         {}},
        {"a folder stands in BridgeStatus.tmp's place",
         "warning\tStatus File Error\tCould not write the status file: {imp}/BridgeStatus.tmp",
         [](const QString &folder) { QDir().mkpath(folder + "/BridgeStatus.tmp/inside"); },
         {}},
        {"BridgeStatus.tmp is a sparse file of 3 GB",
         "warning\tStatus File Error\tCould not read the status file: {imp}/BridgeStatus.tmp",
         [](const QString &folder) {
             QFile file(folder + "/BridgeStatus.tmp");
             if (file.open(QIODevice::WriteOnly))
                 file.resize(3LL * 1024 * 1024 * 1024);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir;
        const QString folder = caseDir.path() + "/imp";
        const QString logs = caseDir.path() + "/logs";
        QDir().mkpath(folder);
        if (c.setup)
            c.setup(folder);
        const std::vector<std::string> env = c.env ? c.env(logs) : std::vector<std::string>{};
        const Result r = toResult(launcher.Run(runArgs(folder) + QStringList{"--logpath=" + logs}, env));
        EXPECT_EQ(0, r.code) << r.raw.toStdString();
        const QString warning = QString(c.warning).replace("{logs}", logs).replace("{imp}", folder);
        QStringList told;
        for (const QString &line : r.out)
            if (line.startsWith("warning\t"))
                told.append(line);
        ASSERT_EQ(1, told.size()) << told.join("\n").toStdString();
        EXPECT_TRUE(told[0].startsWith(warning)) << told[0].toStdString();
        EXPECT_EQ(1, QDir(folder).entryList({"Update *.RDU"}).size());
        EXPECT_TRUE(QString::fromUtf8(readFile(folder + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
        // A file it could not read is replaced as usual.
        if (QFileInfo(folder + "/BridgeStatus.tmp").isFile()) {
            EXPECT_TRUE(QString::fromUtf8(readFile(folder + "/BridgeStatus.tmp"))
                            .contains(QRegExp(kStatusTime + "Extract Running\r\n$")));
        }
    }
}

// The names in folder other than the two end-of-command status files: what a command's writing of
// them left behind.
QStringList strayNames(const QString &folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll(kStatus);
    names.removeAll(kFinished);
    names.removeAll("BridgeRun.lock");
    return names;
}

// A file system without unnamed temporary files, or without /proc, or one that refuses the link that
// names such a file: every status file then goes the named way, and the command answers as always.
TEST(ProgramTest, StatusFilesFallBackToANamedFileWhereTheUnnamedWayFails) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    struct Case {
        const char *name;
        const char *call;
        const char *error;
    };
    const Case cases[] = {
        {"no unnamed files (O_TMPFILE refused)", "open", "EOPNOTSUPP"},
        {"the link refused (EPERM)", "link", "EPERM"},
        {"no /proc (the descriptor's path missing)", "link", "ENOENT"},
    };
    for (const Case &c : cases) {
        for (int nth : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + ", status file " + std::to_string(nth));
            QTemporaryDir tmp;
            const QString dir = tmp.path();
            QDir().mkpath(dir + "/imp");
            // The unnamed file's open is matched as its folder and "/"; its link by the new name.
            const QString pattern = std::string(c.call) == "open" ? dir + "/imp/" : dir + "/imp/*";
            const std::string error =
                std::string(c.error) == "EOPNOTSUPP" ? std::to_string(EOPNOTSUPP) : c.error;
            std::vector<std::string> env = faultinject::failAt(c.call, pattern.toStdString(), nth, error);
            env.push_back(("TVK_FAULT_FIRED=" + dir + "/fired").toStdString());
            const Result r = runProgram(dir, {"version", "--path=" + dir + "/imp"}, env);
            EXPECT_TRUE(QFileInfo::exists(dir + "/fired")) << "the fault was never reached";
            EXPECT_EQ(0, r.code) << r.raw.toStdString();
            EXPECT_TRUE(r.err.filter("Status File Error").isEmpty()) << r.raw.toStdString();
            EXPECT_TRUE(QString::fromUtf8(readFile(dir + "/imp/" + kStatus))
                            .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
            EXPECT_EQ("finished\r\n", readFile(dir + "/imp/" + kFinished));
            EXPECT_EQ(QStringList(), strayNames(dir + "/imp"));
        }
    }
}

// A command other than "run" keeps a run waiting while it holds the folder's lock, so it writes and
// syncs its status files before it takes the lock and then only puts them in place: while it holds the
// lock it renames, links and removes names and syncs the folder once, last, and writes or syncs no
// file. Where a status file's unnamed file is refused, that file's bytes go the named way under the
// lock, as they must; the other file is still written ahead.
TEST(ProgramTest, ACommandHoldsTheFolderOnlyToPutItsStatusFilesInPlace) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    struct Case {
        const char *name;
        long refused;        // the status file (1) or the marker (2) whose unnamed file is refused; 0: none
        const QString *file; // the file written the named way
    };
    const Case cases[] = {
        {"both written ahead", 0, nullptr},
        {"the status file's unnamed file refused", 1, &kStatus},
        {"the marker's unnamed file refused", 2, &kFinished},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        // The trace names a descriptor's file by the path the kernel keeps.
        const QString dir = QFileInfo(tmp.path()).canonicalFilePath();
        const QString imp = dir + "/imp";
        QDir().mkpath(imp);
        const int unnamed =
            ::open(QFile::encodeName(imp).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (unnamed < 0)
            GTEST_SKIP() << "the file system of " << imp.toStdString()
                         << " has no unnamed files (O_TMPFILE: " << std::strerror(errno)
                         << "), so a command writes its status files under its hold there";
        ::close(unnamed);
        std::vector<std::string> env = faultinject::preload();
        if (c.refused != 0) {
            // The unnamed file's open is matched as its folder and "/".
            env =
                faultinject::failAt("open", (imp + "/").toStdString(), c.refused, std::to_string(EOPNOTSUPP));
            env.push_back(("TVK_FAULT_FIRED=" + dir + "/fired").toStdString());
        }
        const QString traceFile = dir + "/hold.trace";
        env.push_back(std::string(faultinject::kHoldTraceVar) + "=" + traceFile.toStdString());
        const Result r = runProgram(dir, {"version", "--path=" + imp}, env);
        EXPECT_EQ(0, r.code) << r.raw.toStdString();
        if (c.refused != 0) {
            EXPECT_TRUE(QFileInfo::exists(dir + "/fired")) << "the fault was never reached";
        }
        EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
        EXPECT_EQ("finished\r\n", readFile(imp + "/" + kFinished));

        const QStringList trace = testsupport::SplitLines(QString::fromUtf8(readFile(traceFile)));
        const std::string shown = trace.join("\n").toStdString();
        // The lines between a lock's taking and its giving up: what the command changed under it.
        QStringList held;
        for (const QString &line : trace) {
            const QStringList fields = line.split('\t');
            if (fields[0] == "lock" || fields[0] == "unlock") {
                EXPECT_EQ(imp + "/" + kLockFile, fields.last()) << shown;
            } else {
                held.append(line);
            }
        }
        const QRegExp named = c.file ? QRegExp("^(write|fsync)\t" + QRegExp::escape(imp + "/" + *c.file) +
                                               "\\.tmp-\\d+-[0-9a-f]{8}$")
                                     : QRegExp();
        QStringList written;
        for (const QString &line : held)
            if ((line.startsWith("write\t") || line.startsWith("fsync\t")) && line != "fsync\t" + imp &&
                !(c.file && named.exactMatch(line)))
                written.append(line);
        EXPECT_EQ(QStringList{}, written) << shown;
        EXPECT_EQ(1, held.count("fsync\t" + imp)) << shown;
        EXPECT_EQ("fsync\t" + imp, held.value(held.size() - 1)) << shown;
        for (const QString &file : {kStatus, kFinished})
            EXPECT_EQ(1, held.filter(QRegExp("^rename\t" + QRegExp::escape(imp + "/" + file) + "\t")).size())
                << shown;
        if (c.file) {
            EXPECT_FALSE(held.filter(named).isEmpty()) << "no file went the named way:\n" << shown;
        }
    }
}

// Two commands write one folder's status files at the same moment: the first stops itself just
// before it renames its status file into place, the second runs to its end, then the first goes on.
// Each wrote under a name of its own, so both end well and the files of both stay whole.
TEST(ProgramTest, TwoCommandsWritingOneFoldersStatusFilesAtOnceBothEndWell) {
    ASSERT_TRUE(QFileInfo(programPath()).isExecutable()) << programPath().toStdString();
    ASSERT_FALSE(faultinject::libraryPath().empty());
    for (const char *stopAt : {"Data ExtractorStatus.tmp", "finished_bridge.tmp"}) {
        SCOPED_TRACE(stopAt);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        const QString imp = dir + "/imp";
        QDir().mkpath(imp);
        const testsupport::ProgramLauncher launcher = hostLauncher(dir);
        const QStringList args = {"version", "--path=" + imp};
        std::unique_ptr<QProcess> first = launcher.Start(
            args, faultinject::stopAt("rename", (imp + "/" + stopAt + ".tmp-*").toStdString()));
        ASSERT_TRUE(first->waitForStarted());
        ASSERT_TRUE(waitUntilStopped(first->processId())) << "the first command did not reach its rename";

        const Result second = toResult(launcher.Run(args));
        EXPECT_EQ(0, second.code) << second.raw.toStdString();
        ::kill(pid_t(first->processId()), SIGCONT);
        const Result firstResult = toResult(launcher.Finish(*first));
        EXPECT_EQ(0, firstResult.code) << firstResult.raw.toStdString();
        EXPECT_TRUE(firstResult.err.filter("Status File Error").isEmpty()) << firstResult.raw.toStdString();

        EXPECT_TRUE(QString::fromUtf8(readFile(imp + "/" + kStatus))
                        .contains(QRegExp(kStatusTime + "Succeeded\tSucceeded\r\n$")));
        EXPECT_EQ("finished\r\n", readFile(imp + "/" + kFinished));
        EXPECT_EQ(QStringList(), strayNames(imp));
    }
}
