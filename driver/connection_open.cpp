// Connection: SQLConnect, SQLDriverConnect and opening the data source.
#include "driver/connection.h"

#include "config/dialog_loader.h"
#include "driver/client_buffer.h"
#include "driver/connect_settings.h"
#include "driver/connect_string.h"
#include "engine/components/veldor_database.h"
#include "engine/components/veldor_session.h"
#include "engine/storage/file_names.h"
#include "platform/display_name.h"

#include <memory>

#include <odbcinst.h>

namespace veldor::odbc {

namespace {

constexpr char kDriverKeyword[] = "DRIVER";
constexpr char kDsnKeyword[] = "DSN";
// What the output connection string names as the driver.
constexpr char kDriverRegistryName[] = "Veldor";
// Recorded in driverName by Open; the output string uses the registry name instead.
constexpr char kDriverName[] = "VeldorODBC";

bool KnownCompletion(SQLUSMALLINT completion) {
    return completion == SQL_DRIVER_NOPROMPT || completion == SQL_DRIVER_COMPLETE ||
           completion == SQL_DRIVER_PROMPT || completion == SQL_DRIVER_COMPLETE_REQUIRED;
}

}  // namespace

// Works from the data source alone: the empty TConnectString brings no overrides, and the user and
// password of the call replace whatever the settings held. Refusals thrown on the way, by
// resolving or by Open, become one posted record with their own SQLSTATE.
SQLRETURN Connection::Connect(std::string_view dsnName, std::string_view user,
                              std::string_view password) {
    ClearErrors();
    if (connected) {
        Post(DiagCode::ConnectionInUse);
        return SQL_ERROR;
    }
    try {
        // Makes the installer library search both user and system data sources; it has to be set
        // before the settings are read.
        SQLSetConfigMode(ODBC_BOTH_DSN);
        TConnectSettings settings = ResolveConnectSettings(std::string(dsnName), TConnectString());
        settings.userId = user;
        settings.password = password;
        windowHandle = nullptr;
        return Open(settings);
    } catch (const EConnectRefused& refused) {
        Post(kDriverNativeError, refused.SqlState(), refused.what());
        return SQL_ERROR;
    }
}

// Checks its arguments, parses, asks for a data source if none is named, opens, and only then
// writes the completed string. The connection is therefore already open when the output buffer is
// filled.
SQLRETURN Connection::DriverConnect(SQLHWND window, std::string_view in, SQLCHAR* out,
                                    SQLSMALLINT outLength, SQLSMALLINT* outLengthPtr,
                                    SQLUSMALLINT completion) {
    ClearErrors();
    if (connected) return Post(DiagCode::ConnectionInUse), SQL_ERROR;
    if (!KnownCompletion(completion)) return Post(DiagCode::InvalidCompletion), SQL_ERROR;
    if (outLength < 0) return Post(DiagCode::InvalidLength), SQL_ERROR;
    std::string problem;
    std::optional<TConnectString> pairs = TConnectString::Parse(in, problem);
    if (!pairs) {
        Post(kDriverNativeError, "08001", "Invalid connection string: " + problem);
        return SQL_ERROR;
    }
    std::string dsnName = pairs->Has(kDsnKeyword) ? *pairs->Find(kDsnKeyword) : std::string();
    // A DataPath key is enough to go ahead without a data source name. Only its presence is tested
    // here; the path itself is checked in Open.
    const bool prompt = engine::TrimName(dsnName).empty() && !pairs->Has("DataPath");
    if (prompt) {
        const SQLRETURN chosen = PromptForDataSource(window, completion, dsnName);
        if (chosen != SQL_SUCCESS) return chosen;
        // The picked name goes into the pairs so that Build reports it to the client, in place of
        // an empty DSN if there was one.
        pairs->Set(kDsnKeyword, dsnName);
    }
    try {
        SQLSetConfigMode(ODBC_BOTH_DSN);
        windowHandle = window;
        const SQLRETURN opened = Open(ResolveConnectSettings(engine::TrimName(dsnName), *pairs));
        if (opened != SQL_SUCCESS) return opened;
    } catch (const EConnectRefused& refused) {
        Post(kDriverNativeError, refused.SqlState(), refused.what());
        return SQL_ERROR;
    }
    // Has ignores letter case, so a "Driver=" from the client is kept as written; otherwise
    // "DRIVER=Veldor;" ends the output.
    if (!pairs->Has(kDriverKeyword)) pairs->Add(kDriverKeyword, kDriverRegistryName);
    return WriteUtf8Result(*this, pairs->Build(), out, outLength, outLengthPtr);
}

// The picker is shown only where a user can answer it: a prompt is allowed,
// the application gave a window, and a display is there.
SQLRETURN Connection::PromptForDataSource(SQLHWND window, SQLUSMALLINT completion,
                                          std::string& dsnName) {
    if (completion == SQL_DRIVER_NOPROMPT || window == nullptr || !platform::DisplayNamed()) {
        Post(DiagCode::DialogProhibited);
        return SQL_ERROR;
    }
    // The picker leaves its choice in dsnName, which DriverConnect reads after success.
    // SQL_NO_DATA is ODBC's answer for a cancelled dialog, so that case posts no record.
    switch (config::SelectDataSourceWithDialog(dsnName)) {
    case config::doSaved:
        return SQL_SUCCESS;
    case config::doNotSaved:
        return SQL_NO_DATA;
    default:
        Post(DiagCode::DialogProhibited);
        return SQL_ERROR;
    }
}

// Both refusals are thrown before the database or the members below are touched. The members are
// set only after the database has opened, so an exception from opening leaves `connected` false.
SQLRETURN Connection::Open(const TConnectSettings& settings) {
    if (!settings.ipAddress.empty()) {
        throw EConnectRefused("08001", "Data source '" + settings.dsn +
                                           "' names the application server " + settings.ipAddress +
                                           ":" + std::to_string(settings.port) +
                                           "; connections through an application server are not "
                                           "supported yet by this driver");
    }
    CheckLocalDataPath(settings);
    // The order counts: the database is closed before its directory changes, and the password
    // handler is in place before opening.
    database->SetConnected(false);
    database->SetDirectory(engine::TrimName(settings.dataPath));
    AssignPasswordHandler(settings.password);
    database->SetConnected(true);
    dsn = settings.dsn;
    // Read back from the database, so this is the directory as the component holds it, not the
    // text of the setting.
    dataPath = database->GetDirectory();
    userId = settings.userId;
    driverName = kDriverName;
    ipAddress.clear();
    port = settings.port;
    // Without a timeout set by the client, the initial 5000 gives way to the data source's value,
    // 30000 by default. One set through SetAttr before connecting stays.
    if (!loginTimeoutSet) timeoutMs = settings.timeoutMs;
    connected = true;
    return SQL_SUCCESS;
}

// Tables with a password ask the session: the connection's password is
// offered once, and after that the answer is no (the table then reports that
// it needs a password). No window is ever shown from inside the driver.
void Connection::AssignPasswordHandler(const std::string& password) {
    // The flag is held by pointer because the handler has to change it between calls; copies of
    // the handler share it. Each Open makes a new one, so a reconnect offers its password again.
    auto offered = std::make_shared<bool>(false);
    session->OnPassword = [password, offered](engine::TVELDORSession& sender,
                                              bool& continueAsking) {
        if (*offered || password.empty()) return;
        *offered = true;
        sender.AddPassword(password);
        continueAsking = true;
    };
}

}  // namespace veldor::odbc
