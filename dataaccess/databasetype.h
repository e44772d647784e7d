// What the access layer knows about each kind of source database, one row per database type id: its
// name, how its connection string is built, how it asks whether a table or a column exists, its schema
// query, how it writes a date literal, and the few options the query builder and the field readers
// look at. Every decision of the layer that depends on the type reads the type's row; a new type is a
// new row in databasetype.cpp.
#pragma once

// Database type ids, the values of the access object's database type (0 = not set). 22 and 23 have no
// name, no connection string and no date literal: only the existence checks and the schema log know
// them.
enum DatabaseTypeId {
    kDbUnset = 0,
    kDbDBaseODBC = 1,
    kDbDBaseXBase = 2,
    kDbFoxProODBC = 3,
    kDbFoxProDBF = 4,
    kDbMSSQL = 5,
    kDbMySQL = 6,
    kDbSQLite = 7,
    kDbDB2 = 8,
    kDbAccess = 9,
    kDbPostgres = 10,
    kDbOracleODBC = 11,
    kDbOracleOLE = 12,
    kDbOracleMSDAORA = 13,
    kDbSybaseOLE = 14,
    kDbSybaseODBC = 15,
    kDbProgress = 16,
    kDbMimer = 17,
    kDbInformix = 18,
    kDbTopSpeed = 19,
    kDbLotusNotes = 20,
    kDbCADatacom = 21,
    kDbPlainSelect = 22,  // a table or column exists when a plain SELECT of it runs
    kDbAssumeExists = 23, // every table and column is taken to exist; nothing is asked
};

struct DatabaseType {
    // ---- connection string ----

    enum class Connection {
        Unknown,           // type 0: nothing is known to build a string from
        Undefined,         // no string is defined for the type
        DataSource,        // the data source as it stands, after a log line with the type's name
        ServerAndDatabase, // "server;database" split in two; a trusted connection when no user is given
        Fixed,             // the head alone: the provider takes everything else from its own settings
        Pieces,            // head, data source, afterSource, the login pieces, tail
    };
    // When the user id and password pieces are written.
    enum class Login {
        Never,    // no user id or password at all
        Always,   // both keys always, the values possibly empty
        Present,  // each key only when its value was given (an empty one counts)
        NotEmpty, // each key only when its value is given and not empty
    };
    struct ConnectionRule {
        Connection kind;
        const char *head;
        const char *afterSource;
        const char *userKey;
        const char *passwordKey;
        const char *tail;
        Login login;
        const char *extraLog; // one more level-8 line before the string is built, or null
    };

    // ---- existence checks ----

    // The order in which a check's SQL takes the names: t the table, f the field. The Postgres forms
    // take the table as its catalogue compares it, a string literal.
    enum class Names { T, FT, TF, TFT, PostgresT, PostgresTF };
    struct Question {
        const char *sql; // null: no such form
        Names names;
        // A question to the database's own catalogue, which answers for a missing name with no row,
        // rather than a trial question that only runs where the name exists. A catalogue question
        // that fails is a failed read; a trial question that fails is one only when the driver's
        // catalogue lists the name.
        bool catalogue;
    };
    enum class Check {
        Ask,        // ask the question
        TrialFirst, // ask the trial question when it opens as a query, else the question
        CountMode,  // while the one-shot Postgres count mode is set the countMode question, else the
                    // question; every such check clears the mode
        Passes,     // nothing is asked: the answer is yes
        Undefined,  // no question is known for the type: an unexpected failure, answered no
        EmptyQuery, // the SQL stays empty, and whatever opening it does the answer is no
    };
    // How a check decides once its query has opened.
    enum class Test {
        Runs,  // opening is enough
        Count, // the result has at least one record
        Value, // the first column of the first record is above 0
    };
    struct CheckRule {
        Check kind;
        Test test;
        Question question;
        // The question while table names, field names or both are quoted, where it differs.
        Question tablesQuoted;
        Question fieldsQuoted;
        Question bothQuoted;
        Question trial;     // TrialFirst
        Question countMode; // CountMode
    };

    // ---- date literals ----

    enum class DateForm {
        Undefined,    // no literal is defined for the type
        Pattern,      // before + the date in pattern + after
        WriterFormat, // the date in the writer's export date format, no quotes
        DayNumber,    // TopSpeed's day number
    };
    struct DateLiteral {
        DateForm kind;
        const char *before;
        const char *pattern;
        const char *after;
        // An unset date gives the empty text instead of the delimiters alone (a conversion call
        // around nothing is not SQL).
        bool emptyWhenUnset;
        // With the MSSQL compact dates option on: the date in this pattern alone; null where the
        // option does not apply.
        const char *compactPattern;
    };

    // ---- options of the query builder and the field readers ----

    enum Option : unsigned {
        // Direct reading of dBase files, which this layer does not implement: every operation that
        // would touch the database answers without doing so, and a query is the table's file name.
        kDirectDBaseFiles = 0x01,
        // Tables are read without taking shared locks, so an export never waits for (or blocks) the
        // school's own work on the database.
        kNoLockHints = 0x02,
        // The query builder warns that joins may not work.
        kJoinWarning = 0x04,
        // The driver hands some integer columns over as negative DECIMALs of scale 0.
        kOracleDecimals = 0x08,
    };

    int id;
    const char *name; // "" for the types without a name
    ConnectionRule connection;
    CheckRule tableCheck;
    CheckRule fieldCheck;
    // null: the schema log asks nothing and answers at once; "": the type has no schema query, which
    // the schema log says before it answers, running nothing.
    const char *schemaSql;
    DateLiteral date;
    unsigned options;

    bool Has(Option option) const { return (options & option) != 0; }

    // The row of a database type id; an id without a row of its own gets the row of an unknown
    // type (no name, no string, no date literal, checks that answer no).
    static const DatabaseType &Of(int id);
};
