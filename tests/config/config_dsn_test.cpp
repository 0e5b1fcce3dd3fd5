// ConfigDSN and its dialog logic against a private odbc.ini: what the dialog
// shows for each request, what OK, Cancel and the browse button do, the
// entry written, the attribute-list path used without a window, and removal.
#include "config/config_dsn_model.h"
#include "config/config_error.h"
#include "tests/support/odbc_config.h"

#include <cstdlib>
#include <optional>
#include <utility>
#include <string>

#include <gtest/gtest.h>
#include <odbcinst.h>

using namespace veldor::config;
using namespace veldor::test;
using namespace std::string_literals;

namespace {

// The tests here send add, configure and remove requests, which odbcinst.h numbers 1 to 3. The
// value 4 lies just past them and must be answered with ODBC_ERROR_INVALID_REQUEST_TYPE.
constexpr int kUnknownRequest = 4;
// SQLInstallerError numbers its errors from 1 and accepts indexes up to 8, so this is also the
// last index that LastInstallerError asks for.
constexpr WORD kInstallerErrorSlots = 8;

// The newest installer error. Called directly, ConfigDSN adds to the queue
// that SQLConfigDataSource would have emptied first.
std::pair<DWORD, std::string> LastInstallerError() {
    std::pair<DWORD, std::string> last;
    for (WORD index = 1; index <= kInstallerErrorSlots; ++index) {
        DWORD code = 0;
        char message[256] = {};
        // Each successful read overwrites the previous one, so the pair ends up holding the
        // highest-numbered error. With an empty queue the first call ends the loop and the result
        // stays at code 0 with an empty text.
        if (SQLInstallerError(index, &code, message, sizeof message - 1, nullptr) != SQL_SUCCESS)
            break;
        last = {code, message};
    }
    return last;
}

// GoogleTest builds a new fixture for each test, so every test has its own private configuration
// and starts from an empty user.odbc.ini. Dialog tests drive TConfigDSNModel directly, while the
// others go through ConfigDSN by way of Call.
class ConfigDsn : public ::testing::Test {
protected:
    void SetUp() override { WriteUserIni(""); }

    void WriteUserIni(const std::string& text) { config.Dir().WriteFile("user.odbc.ini", text); }
    std::string UserIni() const { return ReadFile(config.OdbcIniPath()); }

    static bool Call(WORD request, const std::string& attributes, HWND parent = nullptr) {
        // The list must end with an empty attribute, that is, two NULs in a row. "DSN=h" gets one
        // here and the second from c_str(). Callers whose text already ends in a NUL only add one
        // more after the end of the list.
        const std::string terminated = attributes + '\0';
        return ConfigDSN(parent, request, "Veldor", terminated.c_str());
    }

    PrivateOdbcConfig config;
};

TEST_F(ConfigDsn, DialogAddWritesTheEntryWithTheDefaults) {
    TConfigDSNModel form(ODBC_ADD_DSN, nullptr);
    form.Controls.DSNName = "Sales";
    form.Controls.DataPathName = "/data/sales";
    // The click and Save are separate steps: the click records how the dialog ended, and Save does
    // the writing and reports whether an entry was written.
    form.OkButtonClick();
    EXPECT_TRUE(form.Save());
    // Port and Timeout were never typed, so 9000 and 30 are the values the form started with. The
    // blank IP is still written, as a key with no value.
    EXPECT_EQ(UserIni(),
              "[Sales]\nDriver=Veldor\nDataPath=/data/sales\nIP=\nPort=9000\nTimeout=30\n\n");
}

TEST_F(ConfigDsn, DialogAddWithoutANameFailsAndWritesNothing) {
    TConfigDSNModel form(ODBC_ADD_DSN, nullptr);
    form.Controls.DataPathName = "/data";
    form.OkButtonClick();
    // The missing name is refused by Save, not by the OK click, so the exception has to be
    // expected here.
    EXPECT_THROW(form.Save(), EDataSourceRefused);
    EXPECT_EQ(UserIni(), "");
}

TEST_F(ConfigDsn, DialogStartsFromTheRequestAndTheStoredSettings) {
    WriteUserIni(
        "[Bare]\nDriver=Veldor\n\n"
        "[Full]\nDriver=Veldor\nDataPath=/full\nIP=10.0.0.1\nPort=9100\nTimeout=5\n\n");
    // Bare stores only a driver, so its data path is shown as "Unknown" and the other settings are
    // blank; the 9000 and 30 of an add are not filled in. In "DSN=Full,more" the name ends at the
    // comma, which is why the settings of Full appear.
    const struct {
        int request;
        std::string attributes;
        TConfigDSNTexts shown;
    } cases[] = {
        {ODBC_CONFIG_DSN, "DSN=Bare", {"Bare", "Unknown", "", "", ""}},
        {ODBC_CONFIG_DSN, "DSN=Full,more", {"Full", "/full", "10.0.0.1", "9100", "5"}},
        // The name is found in any attribute, in any letter case.
        {ODBC_CONFIG_DSN, "Port=1\0dsn=Full"s, {"Full", "/full", "10.0.0.1", "9100", "5"}},
        // An add does not read the attributes.
        {ODBC_ADD_DSN, "DSN=Full", {"", "", "", "9000", "30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        const std::string terminated = c.attributes + '\0';
        // No button is clicked and nothing is saved: the constructor alone must fill the controls.
        const TConfigDSNModel form(c.request, terminated.c_str());
        EXPECT_EQ(form.Controls.DSNName, c.shown.DSNName);
        EXPECT_EQ(form.Controls.DataPathName, c.shown.DataPathName);
        EXPECT_EQ(form.Controls.IP, c.shown.IP);
        EXPECT_EQ(form.Controls.Port, c.shown.Port);
        EXPECT_EQ(form.Controls.Timeout, c.shown.Timeout);
    }
}

TEST_F(ConfigDsn, DialogCancelOrCloseWritesNothing) {
    TConfigDSNModel cancelled(ODBC_ADD_DSN, nullptr);
    cancelled.Controls.DSNName = "Sales";
    cancelled.CancelButtonClick();
    // The typed name is still in the results after Cancel, so Save returns false because of how
    // the dialog ended and not because the name is missing.
    EXPECT_EQ(cancelled.Results().DSNName, "Sales");
    EXPECT_FALSE(cancelled.Save());
    // No button is clicked on this form, which stands for a dialog closed by other means.
    TConfigDSNModel closed(ODBC_ADD_DSN, nullptr);
    closed.Controls.DSNName = "Sales";
    EXPECT_FALSE(closed.Save());
    EXPECT_EQ(UserIni(), "");
}

TEST_F(ConfigDsn, BrowseSetsTheDataPathOnlyWhenADirectoryIsChosen) {
    TConfigDSNModel form(ODBC_ADD_DSN, nullptr);
    form.Controls.DataPathName = "/before";
    // The callback takes the place of the directory picker. An empty optional means that nothing
    // was chosen, and the typed path must survive it.
    form.DataPathIndexButtonClick([] { return std::optional<std::string>(); });
    EXPECT_EQ(form.Controls.DataPathName, "/before");
    form.DataPathIndexButtonClick([] { return std::optional<std::string>("/picked"); });
    EXPECT_EQ(form.Controls.DataPathName, "/picked");
}

TEST_F(ConfigDsn, WithoutAWindowAddTakesTheAttributesAndTheDefaults) {
    // The s suffix keeps the NUL between the attributes. As a plain literal, the text would end
    // after "DSN=h" when converted to std::string.
    EXPECT_TRUE(Call(ODBC_ADD_DSN, "DSN=h\0DataPath=/d\0"s));
    EXPECT_EQ(UserIni(), "[h]\nDriver=Veldor\nDataPath=/d\nIP=\nPort=9000\nTimeout=30\n\n");
}

TEST_F(ConfigDsn, WithoutAWindowConfigureKeepsTheSettingsItIsNotGiven) {
    // The entry has no IP or Port. Both are expected after the keys already present, IP first,
    // although the request names Port first.
    WriteUserIni("[h]\nDriver=Veldor\nDataPath=/d\nTimeout=12\n\n");
    EXPECT_TRUE(Call(ODBC_CONFIG_DSN, "DSN=h\0Port=9200\0IP=10.1.1.1\0"s));
    // No "Unknown" data path appears for a key that was never there.
    EXPECT_EQ(UserIni(), "[h]\nDriver=Veldor\nDataPath=/d\nTimeout=12\nIP=10.1.1.1\nPort=9200\n\n");
}

TEST_F(ConfigDsn, DialogConfigureChangesTheFourSettingsAndKeepsEveryOtherKey) {
    // At 500 characters this value is far above the limit for the dialog's own settings. Keys that
    // the dialog does not edit must come through whole, whatever their length.
    const std::string notes(500, 'n');
    WriteUserIni("[h]\nDriver=Veldor\nDescription=Sales\nDataPath=/d\nNotes=" + notes + "\n\n");
    const std::string attributes = "DSN=h"s + '\0';
    TConfigDSNModel form(ODBC_CONFIG_DSN, attributes.c_str());
    form.Controls.Port = "9300";
    form.OkButtonClick();
    EXPECT_TRUE(form.Save());
    // Saving the dialog writes all four settings, so the missing IP and Timeout are added as blank
    // keys. The path without a window adds only the keys it was given.
    EXPECT_EQ(UserIni(), "[h]\nDriver=Veldor\nDescription=Sales\nDataPath=/d\nNotes=" + notes +
                             "\nIP=\nPort=9300\nTimeout=\n\n");
}

TEST_F(ConfigDsn, WithoutAWindowBadRequestsAreRefusedWithAReasonAndWriteNothing) {
    const std::string before = "[keep]\nDriver=Veldor\nDataPath=/k\n\n";
    WriteUserIni(before);
    // The values of 120 characters are one above the longest accepted setting of 119; the data
    // path reaches 120 as a slash plus 119 letters. A name of 40 passes that check but still
    // fails, with a different code.
    const struct {
        WORD request;
        std::string attributes;
        DWORD error;
    } cases[] = {
        {ODBC_ADD_DSN, "DataPath=/d", ODBC_ERROR_INVALID_DSN},
        {ODBC_ADD_DSN, "DSN=\0DataPath=/d"s, ODBC_ERROR_INVALID_DSN},
        {ODBC_ADD_DSN, "DSN=" + std::string(120, 'n'), ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_ADD_DSN, "DSN=x\0DataPath=/"s + std::string(119, 'p'),
         ODBC_ERROR_INVALID_KEYWORD_VALUE},
        {ODBC_CONFIG_DSN, "DSN=keep\0IP="s + std::string(120, '1'),
         ODBC_ERROR_INVALID_KEYWORD_VALUE},
        // The store's own limit on names.
        {ODBC_ADD_DSN, "DSN=" + std::string(40, 'n'), ODBC_ERROR_INVALID_DSN},
        {ODBC_REMOVE_DSN, "DataPath=/k", ODBC_ERROR_INVALID_DSN},
        {ODBC_REMOVE_DSN, "DSN=gone", ODBC_ERROR_INVALID_DSN},
        {kUnknownRequest, "DSN=keep", ODBC_ERROR_INVALID_REQUEST_TYPE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes.substr(0, 30));
        EXPECT_FALSE(Call(c.request, c.attributes));
        // Refusals from earlier cases can still be queued, so only the newest error is compared
        // with this case's code.
        const auto [code, message] = LastInstallerError();
        EXPECT_EQ(code, c.error) << message;
        // Checking after every case also ensures that the next one starts from the same stored
        // entry.
        EXPECT_EQ(UserIni(), before);
    }
}

TEST_F(ConfigDsn, RemoveTakesTheNameUpToTheComma) {
    WriteUserIni("[gone]\nDriver=Veldor\nDataPath=/g\n\n[stays]\nDriver=Veldor\n\n");
    EXPECT_TRUE(Call(ODBC_REMOVE_DSN, "DSN=gone,whatever follows"));
    EXPECT_EQ(UserIni(), "[stays]\nDriver=Veldor\n\n");
}

TEST_F(ConfigDsn, AParentWindowWithoutADisplayStillWorksFromTheAttributes) {
    const char* display = std::getenv("DISPLAY");
    // The text is copied because the pointer from getenv may no longer be valid once the
    // environment is changed. Later code only compares that pointer with null and never reads
    // through it.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    // Only the address matters: it serves as a parent handle that is not null.
    int parent = 0;
    EXPECT_TRUE(Call(ODBC_ADD_DSN, "DSN=p\0DataPath=/p\0"s, &parent));
    // A variable that was not set at the start stays unset, rather than coming back as an empty
    // string.
    if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_NE(UserIni().find("DataPath=/p"), std::string::npos);
}

}  // namespace
