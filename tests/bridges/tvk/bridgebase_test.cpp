// The bridge application: its parameters and requirement sets, the school settings of RKConfig.xml,
// the answers of the host requests when the program has no engine, and the two text helpers.
#include "app/paramrecord.h"
#include "bridges/tvk/bridgebase.h"

#include "support/testfolder.h"
#include <QDomDocument>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The bridge object with its signals recorded as host-like lines.
struct RecordedBridge {
    // The signals are connected only after the bridge is built, so anything it emits in its own
    // constructor is not in lines.
    RecordedBridge() {
        bridge = std::make_unique<BridgeBase>();
        BridgeBase *b = bridge.get();
        // Each connection gets a copy of add that holds this pointer, so a RecordedBridge must
        // stay where it was constructed. The connections name no receiver, so a line is appended
        // before the emit returns, and lines keeps the order of the signals.
        auto add = [this](QStringList fields) { lines.append(fields.join("\t")); };
        QObject::connect(b, &AppBase::writeMissing, [add](QString k, QString m) { add({"missing", k, m}); });
        QObject::connect(b, &AppBase::writeWarning, [add](QString k, QString m) { add({"warning", k, m}); });
        QObject::connect(b, &AppBase::writeError, [add](QString k, QString m) { add({"error", k, m}); });
        // The signal gives the status before the group, and the recorded line swaps them: "fail",
        // "connection" becomes "test", "connection", "fail".
        QObject::connect(b, &AppBase::writeTest, [add](QString s, QString g, QString m) {
            add({"test", g, s, m});
        });
        QObject::connect(b, &AppBase::writeProgressIncrement, [add](QString m) { add({"inc_progress", m}); });
        // No tag is put in front here, because the signal's first argument already is one, such as
        // "setting".
        QObject::connect(b, &AppBase::writeSettingIncrement,
                         [add](QString t, QString g, QString k, QString v) {
                             add({t, g, k, v});
                         });
        // Empty fields are joined too, so a header without hint and default ends in two tabs; the
        // expected texts need those tabs.
        QObject::connect(b, &AppBase::writeParams,
                         [add](QString k, QString t, QString n, QString h, QString d) {
                             add({"params", k, t, n, h, d});
                         });
    }
    std::unique_ptr<BridgeBase> bridge;
    QStringList lines;
};

} // namespace

TEST(BridgeBaseTest, ParametersOfTheTwoGroups) {
    RecordedBridge r;
    QString message;
    // paramValue returns a reference, so this assignment sets the group that commandParams then
    // answers for.
    r.bridge->paramValue("group") = "connection";
    EXPECT_EQ(0, r.bridge->commandParams(message));
    // The whole list is compared, so order and spacing count, down to the double space in the
    // password's hint.
    EXPECT_EQ(
        (QStringList{
            "params\tdsnheader\theader\tData Source Name and Login Information\t\t",
            "params\tdsnlabel\tlabel\tPlease enter the Data Source Name of the ODBC Data Source that you set up to connect to the SMS Database\t\t",
            "params\tdsn\tedit\tODBC DSN\tName of DSN from existing Data Source\t",
            "params\tuserheader\theader\tMS SQL Configuration\t\t",
            "params\tuserlabel\tlabel\tIf you are using a MS SQL DSN, enter a username and password\t\t",
            "params\tuser\tedit\tUsername\tUsername corresponding to ODBC DSN\t",
            "params\tpwdencode\tpassword\tPassword\tPassword  corresponding to ODBC DSN\t",
        }),
        r.lines);
    // This group is read from the records themselves, not through commandParams, so r.lines still
    // holds only the connection group.
    QStringList school;
    for (ParamRecord *p : *r.bridge->groupParams("school"))
        school.append(p->paramkey + ":" + p->type);
    EXPECT_EQ((QStringList{"schoolheader:header", "district:district_list", "school:school_list",
                           "maskheader:header", "masklabel:label", "maskstu:flagtext", "maskstaff:flagtext",
                           "exportlabel:label", "filterdaily:flag", "filterperiod:flag"}),
              school);
    // The command line also knows "pwd", though the connection group offers the host only
    // "pwdencode".
    EXPECT_TRUE(r.bridge->optionNames().contains("pwd"));
    EXPECT_EQ((QStringList{"", "district"}), r.bridge->paramRecordByKey("school")->dependencyKeys.keys());
    // The application's own constants sit in the same map as the user's parameters, under keys
    // that end in an underscore.
    EXPECT_EQ("finished_bridge.tmp", r.bridge->paramValues().value("appFinishedFile_"));
    EXPECT_EQ("TVK Data Extractor", r.bridge->paramValues().value("appTitle_"));
    EXPECT_EQ("2.2.0.0", r.bridge->paramValues().value("appVersion_"));
}

TEST(BridgeBaseTest, SchoolNeedsConnectionAndBothKeys) {
    RecordedBridge r;
    r.bridge->paramValue("dsn") = "d";
    r.bridge->paramValue("user") = "u";
    // This value is not blank, yet the password is still reported as missing below, so the
    // requirement looks at more than whether the text is empty.
    r.bridge->paramValue("pwdencode") = "41";
    r.bridge->paramValue("school") = "12";
    EXPECT_EQ(1, r.bridge->checkRequirements("school"));
    // The check does not stop at the first gap: password and district are both reported, then one
    // warning for the school itself, although it has a value.
    EXPECT_EQ((QStringList{"missing\tpwdencode\tPassword missing or blank.",
                           "missing\tdistrict\tDistrict missing or blank.",
                           "warning\tschool\tRequired parameter missing."}),
              r.lines);
}

TEST(BridgeBaseTest, SchoolSettingsFromRKConfig) {
    RecordedBridge r;
    QDomDocument doc;
    // Stops the test if the XML does not parse, since the document would then have no root element
    // to load.
    ASSERT_TRUE(doc.setContent(
        QString("<RKSchoolConf ZEPImportFolder=\"/srv/import\" ZEPDSN=\"tvk\" ZEPSchoolDistrict=\"7\"/>")));
    r.bridge->loadSchoolConf(doc.documentElement());
    // Each setting goes out under its parameter group. The element names no school, yet a school
    // setting is still sent with an empty value.
    EXPECT_EQ((QStringList{"setting\tdefault\tpath\t/srv/import", "setting\tconnection\tdsn\ttvk",
                           "setting\tschool\tdistrict\t7", "setting\tschool\tschool\t"}),
              r.lines);
}

TEST(BridgeBaseTest, HostRequestsWithoutEngineAnswerAsFailedRequests) {
    struct Case {
        // Wrapping each request in a function lets calls with different signatures share one
        // table; the testConnection cases supply a local message that is not compared.
        std::function<int(BridgeBase &)> request;
        QStringList lines;
    };
    const Case cases[] = {
        {[](BridgeBase &b) {
             QString m;
             return b.testConnection("connection", m);
         },
         {"inc_progress\tBeginning test...", "test\tconnection\tfail\tConnection Failed."}},
        {[](BridgeBase &b) {
             QString m;
             return b.testConnection("school", m);
         },
         {"inc_progress\tBeginning test...", "test\tschool\tfail\tSchool Not Valid."}},
        {[](BridgeBase &b) {
             // For a group testConnection does not handle, the progress line still comes first,
             // followed by an error instead of a test result.
             QString m;
             return b.testConnection("global", m);
         },
         {"inc_progress\tBeginning test...",
          "error\tGroup Undefined\tGroup is undefined, there is a problem with the bridge, please report this problem to Quillspan Support."}},
        {[](BridgeBase &b) { return b.loadDistrictList("district"); },
         {"warning\tLoading District Failed\tLoading Districts failed.  Consult the logs to discover what the problem is."}},
        {[](BridgeBase &b) { return b.loadSchoolList("school"); },
         {"warning\tLoading Schools Failed\tLoading Schools failed.  Consult the logs to discover what the problem is."}},
        {[](BridgeBase &b) { return b.loadYearList("year"); },
         {"warning\tLoading School Years Failed\tLoading School Years failed.  Consult the logs to discover what the problem is."}},
        {[](BridgeBase &b) { return b.loadBridgeList("teacher"); },
         {"warning\tteacher\tLoading Bridgelist failed.  Consult the logs to discover what the problem is."}},
    };
    for (const Case &c : cases) {
        // A new bridge for each case keeps the lines and state of one request out of the next
        // comparison.
        RecordedBridge r;
        EXPECT_EQ(1, c.request(*r.bridge));
        EXPECT_EQ(c.lines, r.lines);
    }
}

TEST(BridgeHelpersTest, JoinNonEmptyAndDisplayNameWithKey) {
    struct JoinCase {
        const char *first;
        const char *second;
        const char *joined;
    };
    // The separator appears only between two non-empty parts: "A" and "" give "A", not "A, ".
    const JoinCase joins[] = {{"", "B", "B"}, {"A", "", "A"}, {"A", "B", "A, B"}, {"", "", ""}};
    for (const JoinCase &c : joins) {
        // Starting from old text shows that the result is replaced, not appended to, even when
        // both parts are empty.
        XString result("stale");
        JoinNonEmpty(result, c.first, c.second, ", ");
        EXPECT_STREQ(c.joined, result.GetText());
    }
    // The pair is key, then name. A name that is empty or equal to the key adds nothing, so the
    // key stands alone; otherwise the key follows the name in parentheses.
    EXPECT_EQ("12", DisplayNameWithKey({"12", ""}));
    EXPECT_EQ("12", DisplayNameWithKey({"12", "12"}));
    EXPECT_EQ("North (12)", DisplayNameWithKey({"12", "North"}));
}
