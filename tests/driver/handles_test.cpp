// Allocation, release and the ownership tree of the handles, through direct
// calls of the entry points.
#include "driver/odbc_objects.h"

#include <gtest/gtest.h>
#include <sqlext.h>

using namespace veldor::odbc;

namespace {

// Allocates and frees handles by direct calls and then inspects the driver objects behind them. A
// handle is an untyped pointer to an Environment, Connection or ODBCStatement; each parent keeps
// its children in a vector, and each child points back to its parent. HandleTree supplies one of
// each for a test and frees only the environment, which takes the rest down with it.
struct HandleTree {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;

    // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    HandleTree() {
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    }
    ~HandleTree() { SQLFreeHandle(SQL_HANDLE_ENV, env); }
};

TEST(Handles, AllocationBuildsTheOwnershipTree) {
    HandleTree tree;
    auto* env = static_cast<Environment*>(tree.env);
    auto* dbc = static_cast<Connection*>(tree.dbc);
    auto* stmt = static_cast<ODBCStatement*>(tree.stmt);
    ASSERT_EQ(env->connections.size(), 1u);
    EXPECT_EQ(env->connections[0].get(), dbc);
    EXPECT_EQ(dbc->environment, env);
    ASSERT_EQ(dbc->statements.size(), 1u);
    EXPECT_EQ(dbc->statements[0].get(), stmt);
    EXPECT_EQ(stmt->connection, dbc);
    EXPECT_EQ(stmt->fetchPosition, -1);
    EXPECT_EQ(stmt->longDataColumn, -1);
    EXPECT_FALSE(dbc->connected);
    EXPECT_EQ(dbc->timeoutMs, 5000);
    EXPECT_EQ(dbc->port, 9000);
    EXPECT_EQ(env->outputNts, 1);
}

TEST(Handles, NullInputsAndUnknownTypesAreRefusedWithoutWriting) {
    // Only ever compared, never dereferenced. Finding it intact proves that a refused allocation
    // left the output alone.
    const auto sentinel = reinterpret_cast<SQLHANDLE>(0x1234);
    struct Case {
        SQLSMALLINT type;
        SQLRETURN expected;
    };
    const Case cases[] = {
        {SQL_HANDLE_DBC, SQL_ERROR},
        {SQL_HANDLE_STMT, SQL_ERROR},
        {SQL_HANDLE_DESC, SQL_ERROR},
        {99, SQL_ERROR},
    };
    HandleTree tree;
    for (const auto& c : cases) {
        SQLHANDLE out = sentinel;
        // Connection and statement get a null parent, while the other two types get a live handle,
        // so that their refusal can only be due to the type.
        const SQLHANDLE input = c.type == SQL_HANDLE_DESC || c.type == 99 ? tree.stmt : nullptr;
        EXPECT_EQ(SQLAllocHandle(c.type, input, &out), c.expected) << "type " << c.type;
        EXPECT_EQ(out, sentinel) << "type " << c.type;
    }
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, nullptr), SQL_ERROR);
}

TEST(Handles, FreeingNullHandlesSucceeds) {
    for (SQLSMALLINT type : {SQL_HANDLE_ENV, SQL_HANDLE_DBC, SQL_HANDLE_STMT, SQL_HANDLE_DESC})
        EXPECT_EQ(SQLFreeHandle(type, SQL_NULL_HANDLE), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeStmt(SQL_NULL_HSTMT, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeEnv(SQL_NULL_HENV), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeConnect(SQL_NULL_HDBC), SQL_SUCCESS);
}

TEST(Handles, OdbcTwoAllocatorsBuildTheSameTree) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocConnect(env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(static_cast<ODBCStatement*>(stmt)->connection, dbc);
    // Children are freed first, and each release must also remove the child from its parent's
    // vector. From here on stmt is dangling, so the check looks at the connection.
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_TRUE(static_cast<Connection*>(dbc)->statements.empty());
    EXPECT_EQ(SQLFreeConnect(dbc), SQL_SUCCESS);
    EXPECT_TRUE(static_cast<Environment*>(env)->connections.empty());
    EXPECT_EQ(SQLFreeEnv(env), SQL_SUCCESS);
}

TEST(Handles, FreeingAParentFreesTheWholeTree) {
    // The sanitizer build turns a leak or double free here into a failure.
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    for (int c = 0; c < 3; ++c) {
        SQLHDBC dbc = SQL_NULL_HDBC;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        for (int s = 0; s < 3; ++s) {
            SQLHSTMT stmt = SQL_NULL_HSTMT;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
            // A pending record on each of the nine statements means that freeing the tree has to
            // release records as well.
            static_cast<OdbcObject*>(stmt)->Post(DiagCode::StringTruncated);
        }
    }
    auto* environment = static_cast<Environment*>(env);
    // Freeing a connection from the middle takes its three statements along and must leave its two
    // neighbours in place for the environment to free.
    SQLHDBC middle = environment->connections[1].get();
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, middle), SQL_SUCCESS);
    EXPECT_EQ(environment->connections.size(), 2u);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(Handles, FreeStmtOptions) {
    HandleTree tree;
    auto* stmt = static_cast<ODBCStatement*>(tree.stmt);
    // Planted directly, so the test needs no result set to have bound columns.
    stmt->bindings.resize(2);
    // These options, including the unknown 77, succeed without touching the column bindings; only
    // SQL_UNBIND clears them.
    for (SQLUSMALLINT option :
         {SQLUSMALLINT{SQL_CLOSE}, SQLUSMALLINT{SQL_RESET_PARAMS}, SQLUSMALLINT{77}}) {
        EXPECT_EQ(SQLFreeStmt(tree.stmt, option), SQL_SUCCESS);
        EXPECT_EQ(stmt->bindings.size(), 2u) << "option " << option;
    }
    EXPECT_EQ(SQLFreeStmt(tree.stmt, SQL_UNBIND), SQL_SUCCESS);
    EXPECT_TRUE(stmt->bindings.empty());
    // This destroys the statement, so the last check reads the connection's vector and no longer
    // uses stmt.
    EXPECT_EQ(SQLFreeStmt(tree.stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_TRUE(static_cast<Connection*>(tree.dbc)->statements.empty());
}

}  // namespace
