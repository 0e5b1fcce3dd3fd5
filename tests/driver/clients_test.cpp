// Real clients load the driver through the Driver Manager from a private
// odbcinst.ini and show the driver's own reason for refusing to connect.
#include "tests/support/odbc_config.h"
#include "tests/support/run_command.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

using namespace veldor::test;

namespace {

struct ClientCase {
    const char* name;
    const char* command;
};

// Each prints the diagnostic of a failed connect to the data source VeldorTest
// (isql through SQLConnect, the others through SQLDriverConnect).
const ClientCase kClients[] = {
    {"isql", "isql -v VeldorTest"},
    {"pyodbc",
     "/usr/bin/python3 -c 'import pyodbc\n"
     "try:\n"
     "    pyodbc.connect(\"DSN=VeldorTest\")\n"
     "except pyodbc.Error as e:\n"
     "    print(e)'"},
    {"perl-dbi",
     "perl -MDBI -e 'DBI->connect(\"dbi:ODBC:VeldorTest\", \"\", \"\", {PrintError => 0}) "
     "or print $DBI::errstr, \"\\n\"'"},
};

void PrintTo(const ClientCase& c, std::ostream* out) {
    *out << c.name;
}

class Clients : public ::testing::TestWithParam<ClientCase> {};

TEST_P(Clients, LoadTheDriverAndShowItsDiagnostic) {
    PrivateOdbcConfig config;
    config.AddDataSource("VeldorTest", {{"DataPath", config.Dir().Path().string()}});
    const CommandResult run = RunCommand(GetParam().command, "", 60);
    EXPECT_NE(run.exitCode, 124) << "client hung: " << run.output;
    EXPECT_NE(run.output.find("IM001"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Connect is not available yet"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Can't open lib"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("IM005"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Real, Clients, ::testing::ValuesIn(kClients), [](const auto& param) {
    std::string name = param.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

}  // namespace
