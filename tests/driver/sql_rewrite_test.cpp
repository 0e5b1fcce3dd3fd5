// The statement text rewrite: catalog prefixes and ".DAT" extensions of
// table names go, and nothing else changes.
#include "driver/sql_rewrite.h"

#include <gtest/gtest.h>

using veldor::odbc::RewriteStatementText;

namespace {

// The keyword before a name decides whether it is rewritten: names after FROM, JOIN, INTO, UPDATE,
// TABLE and the ON of CREATE INDEX change, as do further names after a comma. The ON of a join and
// a WHERE hold columns, so x.dat stays there. Case does not matter: b.DaT becomes b.
TEST(SqlRewrite, TableNamesLoseCatalogPrefixAndExtension) {
    struct Case {
        const char* text;
        const char* rewritten;
    } cases[] = {
        {"SELECT * FROM \"\\\".customer.dat", "SELECT * FROM customer"},
        {"SELECT * FROM \"\".customer", "SELECT * FROM customer"},
        {"SELECT * FROM\"\".customer", "SELECT * FROM customer"},
        {"SELECT * FROM a.dat, b.DaT x, \"c.Dat\" WHERE x.dat = 1",
         "SELECT * FROM a, b x, \"c\" WHERE x.dat = 1"},
        {"SELECT * FROM a JOIN b.dat ON a.id = b.id LEFT OUTER JOIN c.DAT ON c.id = a.id",
         "SELECT * FROM a JOIN b ON a.id = b.id LEFT OUTER JOIN c ON c.id = a.id"},
        {"INSERT INTO orders.dat (a) VALUES ('x.dat')", "INSERT INTO orders (a) VALUES ('x.dat')"},
        {"UPDATE MEMORY t.dat SET a = 1", "UPDATE MEMORY t SET a = 1"},
        {"DELETE FROM t.DAT WHERE a = 1", "DELETE FROM t WHERE a = 1"},
        {"CREATE TABLE t.dat (a INTEGER)", "CREATE TABLE t (a INTEGER)"},
        {"DROP TABLE t.dat", "DROP TABLE t"},
        {"CREATE UNIQUE INDEX i ON t.dat (a)", "CREATE UNIQUE INDEX i ON t (a)"},
        {"SELECT * FROM /* x.dat */ t.dat", "SELECT * FROM /* x.dat */ t"},
        {"SELECT a FROM t.dat; SELECT b.dat FROM u.dat", "SELECT a FROM t; SELECT b.dat FROM u"},
        {"SELECT * FROM a WHERE x IN (SELECT y FROM b.dat, c.dat) AND z = d.dat",
         "SELECT * FROM a WHERE x IN (SELECT y FROM b, c) AND z = d.dat"},
    };
    // The check does not stop at a mismatch, and the input text is printed to tell which case
    // failed.
    for (const auto& c : cases) EXPECT_EQ(RewriteStatementText(c.text), c.rewritten) << c.text;
}

// These are near misses. In x.dat.y the extension is not last, the table named dat has no dot, and
// a doubled quote does not end a literal. A quoted name that never closes and an empty text must
// come back as they are too.
TEST(SqlRewrite, LiteralsCommentsColumnsAndBlanksStayAsWritten) {
    const char* unchanged[] = {
        "SELECT * FROM Customer WHERE Name = 'a  b' AND File = 'report.dat'",
        "SELECT c.dat, [x.dat] FROM customer c /* from t.dat */",
        "SELECT  a,\tb\r\n  FROM   t   WHERE  s = \"two  blanks\"",
        "SELECT * FROM dat",
        "SELECT * FROM x.dat.y",
        "SELECT * FROM t WHERE a = 'it''s \"\".x.dat'",
        "SELECT * FROM \"unterminated.dat",
        "",
    };
    for (const char* text : unchanged) EXPECT_EQ(RewriteStatementText(text), text);
}

}  // namespace
