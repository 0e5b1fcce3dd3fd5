// Real clients run SELECTs through the Driver Manager: isql and iusql print
// rows and the row count, pyodbc fetches every field type with Python's own
// types, Perl DBI and PHP read column names and values, and each sees the
// engine's errors with their SQLSTATE.
#include "tests/driver/statement_fixture.h"
#include "tests/support/run_command.h"

#include <fstream>

using namespace veldor::test;

namespace {

struct SelectCase {
    const char* name;
    const char* script;      // file written beside the configuration ("" for none)
    const char* scriptText;
    const char* command;     // "<script>" stands for the script's path
    const char* input;       // standard input
    std::vector<const char*> expected;  // texts the output must hold, in order
    // Under the sanitizer runtime preloaded into the client: iusql's own
    // overlapping strncpy is reported, and PHP loads its extensions with
    // RTLD_DEEPBIND, which the runtime refuses.
    bool runsSanitized = true;
};

const char kPython[] = R"(import pyodbc
connection = pyodbc.connect("DSN=VeldorStmt")
cursor = connection.cursor()
cursor.execute("SELECT * FROM ALLTYPES")
print([d[0] for d in cursor.description])
for row in cursor.fetchall():
    print(repr(tuple(len(v) if isinstance(v, str) and len(v) > 40 else v for v in row)))
for table in ("PEOPLE_WE", "PEOPLE_RU"):
    print(cursor.execute("SELECT Name FROM " + table).fetchone()[0])
for sql in ("SELEC * FROM ALLTYPES", "SELECT * FROM NOSUCH", "SELECT * FROM SECRET"):
    try:
        cursor.execute(sql)
    except pyodbc.Error as error:
        print(error.args[0])
with_password = pyodbc.connect("DSN=VeldorStmt;PWD=secret").cursor()
print(len(with_password.execute("SELECT * FROM SECRET").fetchall()), "secret rows")
)";

const char kPerl[] = R"(use DBI;
binmode STDOUT, ":utf8";
my $dbh = DBI->connect("dbi:ODBC:VeldorStmt", "", "", {PrintError => 0, RaiseError => 0})
    or die "connect: $DBI::errstr\n";
my $sth = $dbh->prepare("SELECT S, I, D, DT FROM ALLTYPES") or die $dbh->errstr;
$sth->execute or die $sth->errstr;
print join(",", @{$sth->{NAME}}), "\n";
while (my @row = $sth->fetchrow_array) {
    print join(",", map { defined $_ ? $_ : "undef" } @row), "\n";
}
my $bad = $dbh->prepare("SELECT * FROM NOSUCH");
print "state ", ($bad ? "none" : $dbh->state), "\n";
$dbh->disconnect;
)";

const char kPhp[] = R"(<?php
$c = odbc_connect("VeldorStmt", "", "");
$r = odbc_exec($c, "SELECT S, I, D FROM ALLTYPES");
for ($i = 1; $i <= odbc_num_fields($r); $i++) echo odbc_field_name($r, $i), " ";
echo "\n";
while (odbc_fetch_row($r)) {
    echo odbc_result($r, 1), "|", odbc_result($r, 2), "|", odbc_result($r, 3), "\n";
}
$r = odbc_exec($c, "SELECT Name FROM PEOPLE_WE");
odbc_fetch_row($r);
echo odbc_result($r, 1), "\n";
$bad = @odbc_exec($c, "SELECT * FROM NOSUCH");
echo "state ", odbc_error($c), "\n";
)";

const SelectCase kCases[] = {
    {"isql", "", "", "isql -v -b VeldorStmt", "SELECT S, I, D FROM ALLTYPES\n",
     {"Smith", "42", "-12.50", "SQLRowCount returns 2", "2 rows fetched"}},
    // iusql prints each UTF-16 unit as its low byte, whatever the driver:
    // only ASCII text shows as it is.
    {"iusql", "", "", "iusql -v -b VeldorStmt", "SELECT S, I FROM ALLTYPES\n",
     {"Smith", "42", "SQLRowCount returns 2"},
     false},
    // isql and PHP are ODBC 2 applications: the Driver Manager gives them
    // the ODBC 2 SQLSTATE of a missing table (S0002 for 42S02).
    {"isql-error", "", "", "isql -v -b VeldorStmt", "SELECT * FROM NOSUCH\n",
     {"[S0002]", "NOSUCH"}},
    {"pyodbc", "client.py", kPython, "/usr/bin/python3 '<script>'", "",
     {"['S', 'SI', 'I', 'W', 'B', 'F', 'D', 'DT', 'T', 'TS', 'M', 'BY', 'U', 'BL']",
      "('Smith', -7, 42, 65535, True, 2.5, Decimal('-12.50'), datetime.date(2001, 2, 1), "
      "datetime.time(13, 43, 36, 250000), datetime.datetime(2001, 2, 1, 13, 43, 36, 250000), 2500, "
      "b'\\xde\\xad\\xbe\\xef', 4000000000, b'\\x00\\x01\\x02')",
      "(None, None, None, None, None, None, None, None, None, None, None, None, None, None)",
      "Cr\xC3\xAApe", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "42000", "42S02", "28000", "0 secret rows"}},
    {"perl-dbi", "client.pl", kPerl, "perl '<script>'", "",
     {"S,I,D,DT\n", "Smith,42,-12.50,2001-02-01\n", "undef,undef,undef,undef\n", "state 42S02"}},
    {"php", "client.php", kPhp, "php '<script>'", "",
     {"S I D \n", "Smith|42|-12.50\n", "Cr\xC3\xAApe\n", "state S0002"},
     false},
};

void PrintTo(const SelectCase& c, std::ostream* out) {
    *out << c.name;
}

class ClientSelects : public StatementTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(ClientSelects, RowsValuesAndErrors) {
    const SelectCase& client = GetParam();
#ifdef VELDOR_SANITIZED
    if (!client.runsSanitized) GTEST_SKIP() << client.name << " cannot run with the sanitizer runtime";
#endif
    std::string command = client.command;
    if (*client.script != '\0') {
        const std::string path = (config.Dir() / client.script).string();
        std::ofstream(path) << client.scriptText;
        command.replace(command.find("<script>"), 8, path);
    }
    const CommandResult run = RunCommand(SanitizerPreload() + command, client.input, 60);
    std::size_t from = 0;
    for (const char* text : client.expected) {
        const std::size_t at = run.output.find(text, from);
        ASSERT_NE(at, std::string::npos) << text << "\nin:\n" << run.output;
        from = at + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Real, ClientSelects, ::testing::ValuesIn(kCases), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
