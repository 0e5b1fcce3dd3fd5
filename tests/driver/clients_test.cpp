// Real clients connect through the Driver Manager from a private odbc.ini,
// with a data source and without one, read back what they set, and
// disconnect cleanly.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

struct ClientCase {
    const char* name;
    const char* script;                 // file written beside the configuration ("" for none)
    const char* scriptText;             // "<dir>" stands for the data directory
    const char* command;                // "<script>" stands for the script's path
    std::vector<const char*> expected;  // texts the output must hold
};

const char kPythonScript[] = R"(import pyodbc
for text in ["DSN=VeldorTest", "DRIVER=Veldor;DataPath=<dir>"]:
    connection = pyodbc.connect(text, autocommit=False)
    print("autocommit", connection.autocommit)
    connection.close()
print("done")
)";

const char kPerlScript[] = R"(use DBI;
for my $source ("dbi:ODBC:VeldorTest", "dbi:ODBC:DRIVER=Veldor;DataPath=<dir>") {
    my $dbh = DBI->connect($source, "", "", {PrintError => 0, RaiseError => 0, AutoCommit => 0})
        or die "connect: $DBI::errstr\n";
    print "AutoCommit ", ($dbh->{AutoCommit} ? 1 : 0), "\n";
    $dbh->rollback or die "rollback: ", $dbh->errstr, "\n";
    $dbh->disconnect or die "disconnect: ", $dbh->errstr, "\n";
}
print "done\n";
)";

const ClientCase kClients[] = {
    {"isql",
     "",
     "",
     "isql -v VeldorTest && isql -v -k 'DRIVER=Veldor;DataPath=<dir>'",
     {"Connected!", "Connected!"}},
    // iusql connects by data source name only: this unixODBC's iusql hands
    // a connection string to the Driver Manager in a form it does not find
    // the driver in ("Data source name not found"), whatever the driver.
    {"iusql", "", "", "iusql -v VeldorTest", {"Connected!"}},
    {"pyodbc",
     "client.py",
     kPythonScript,
     "/usr/bin/python3 '<script>'",
     {"autocommit False\nautocommit False\ndone"}},
    {"perl-dbi", "client.pl", kPerlScript, "perl '<script>'", {"AutoCommit 0\nAutoCommit 0\ndone"}},
};

void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Fill(std::string text, const char* mark, const std::string& value) {
    for (std::size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size()))
        text.replace(at, std::char_traits<char>::length(mark), value);
    return text;
}

class Clients : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Clients, ConnectReadBackAndDisconnect) {
    PrivateOdbcConfig config;
    const std::string dir = config.Dir().Path().string();
    config.AddDataSource("VeldorTest", {{"DataPath", dir}});
    const ClientCase& client = GetParam();
    std::string command = Fill(client.command, "<dir>", dir);
    if (*client.script != '\0') {
        const std::string path = (config.Dir() / client.script).string();
        std::ofstream(path) << Fill(client.scriptText, "<dir>", dir);
        command = Fill(command, "<script>", path);
    }
    const CommandResult run = RunCommand(command, "", 60);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::size_t from = 0;
    for (const char* text : client.expected) {
        const std::size_t at = run.output.find(text, from);
        ASSERT_NE(at, std::string::npos) << text << " in:\n" << run.output;
        from = at + 1;
    }
    EXPECT_EQ(run.output.find("[ISQL]ERROR"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Real, Clients, ::testing::ValuesIn(kClients), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
