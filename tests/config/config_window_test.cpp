// The configuration dialogs as real windows on a private Xvfb server: size,
// captions, placement and tab order read from the live widgets, a screenshot
// of each in build/screenshots, and the driver library's ConfigDSN showing its
// dialog, from the dialogs module, when it has a parent window.
#include "config/config_dsn_form.h"
#include "config/dialogs_module.h"
#include "config/select_dir_form.h"
#include "config/select_dsn_form.h"
#include "platform/modules/loadable_module.h"
#include "tests/support/form_probe.h"
#include "tests/support/odbc_config.h"
#include "tests/support/xvfb.h"

#include <string>
#include <vector>

#include <FL/Fl.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Input.H>
#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sqlext.h>

using namespace veldor::config;
using namespace veldor::platform;
using namespace veldor::test;
using namespace std::string_literals;

namespace {

// The expected position, width and caption of one widget. A null caption means that the widget
// must have no label at all. Heights are not part of it, so tests that care about them check them
// separately.
struct TPlacement {
    Fl_Widget* widget;
    int x, y, w;
    const char* caption;
};

void ExpectPlacements(const std::vector<TPlacement>& placements) {
    for (const auto& p : placements) {
        // The trace names the widget in a failure message. A null caption needs the substitute
        // text because it cannot be printed as a string.
        SCOPED_TRACE(p.caption != nullptr ? p.caption : "(no caption)");
        EXPECT_EQ(p.widget->x(), p.x);
        EXPECT_EQ(p.widget->y(), p.y);
        EXPECT_EQ(p.widget->w(), p.w);
        if (p.caption != nullptr)
            EXPECT_STREQ(p.widget->label(), p.caption);
        else
            EXPECT_EQ(p.widget->label(), nullptr);
    }
}

using TConfigDSN = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);

// Types `text` into the edit box captioned `caption` of the dialog.
void Type(Fl_Window& dialog, const char* caption, const char* text) {
    // The cast gives null both when no widget has this caption and when the one found is not an
    // edit box. The assertion then leaves only this helper, and the calling test goes on.
    auto* edit = dynamic_cast<Fl_Input*>(FindWidget(dialog, caption));
    ASSERT_NE(edit, nullptr) << caption;
    edit->value(text);
}

void Click(Fl_Window& dialog, const char* caption) {
    Fl_Widget* button = FindWidget(dialog, caption);
    ASSERT_NE(button, nullptr) << caption;
    // Running the callback directly has the effect of a click without needing pointer events or
    // the button's position on the screen.
    button->do_callback();
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to open a
        // window without a display.
        ASSERT_FALSE(server.Display().empty()) << server.Failure();
        config.Dir().WriteFile("user.odbc.ini", "");
    }
    // Members are destroyed in reverse order, so the server outlives the private configuration.
    XvfbServer server;
    PrivateOdbcConfig config;
};

TEST_F(Windows, ConfigDsnFormHasItsControlsInTabOrderAndIgnoresEscape) {
    TConfigDSNModel model(ODBC_ADD_DSN, nullptr);
    TConfigDSNForm form(model);
    ASSERT_TRUE(ShowAndWait(form));
    EXPECT_STREQ(form.label(), "Configure VELDOR DSN");
    EXPECT_EQ(form.w(), 460);
    EXPECT_EQ(form.h(), 218);
    // The rows follow the tab order checked below, not the layout on screen: Cancel and O.K. come
    // before Timeout, although Timeout belongs to the column of edit boxes.
    ExpectPlacements({{form.DSNName, 88, 8, 237, "Name"},
                      {form.DataPathName, 88, 44, 237, "Data Path"},
                      {form.DataPathIndexButton, 324, 44, 21, nullptr},
                      {form.IP, 88, 112, 125, "IP Address"},
                      {form.Port, 268, 112, 57, "Port"},
                      {form.CancelButton, 360, 8, 75, "Cancel"},
                      {form.OkButton, 360, 52, 75, "&O.K."},
                      {form.Timeout, 88, 144, 57, "Timeout (secs)"},
                      {form.HelpButton, 360, 96, 75, "&Help"}});
    EXPECT_NE(form.DataPathIndexButton->image(), nullptr);
    EXPECT_STREQ(form.Note->label(), "NOTE: Leave IP Address blank if database is local");
    EXPECT_STREQ(form.Port->value(), "9000");
    EXPECT_STREQ(form.Timeout->value(), "30");
    const std::vector<Fl_Widget*> tabs = {
        form.DSNName,  form.DataPathName, form.DataPathIndexButton,
        form.IP,       form.Port,         form.CancelButton,
        form.OkButton, form.Timeout,      form.HelpButton};
    // Eight steps from the first control visit the remaining eight, which gives the nine widgets
    // of the expected list.
    EXPECT_EQ(WalkTabOrder(form, form.DSNName, 8), tabs);
    EXPECT_FALSE(SaveScreenshot(form, "config_dsn_form").empty());

    // FLTK by default answers an unused Escape by running the window's callback, which hides the
    // window. This form must stay open, and its model must not record a result.
    PressKey(form, FL_Escape);
    EXPECT_TRUE(form.shown());
    EXPECT_EQ(model.GetModalResult(), mrNone);
}

TEST_F(Windows, ConfigDsnWithAParentShowsTheDialogAndWritesWhatIsTyped) {
    // The driver library as the installer library loads it: its ConfigDSN
    // finds the dialogs module beside it.
    veldor::platform::TLoadableModule driver(DriverLibraryPath());
    // Symbol returns an untyped address, so the signature in TConfigDSN must match the exported
    // function. The null check comes before the first call through it.
    auto* configDsn = reinterpret_cast<TConfigDSN>(driver.Symbol("ConfigDSN"));
    ASSERT_NE(configDsn, nullptr) << driver.Error();
    int parent = 0;

    // The action has to be set up before ConfigDSN is called, because that call does not return
    // until the dialog is finished. Typing and clicking therefore happen from inside it.
    TActWhenShown typeAndOk([](Fl_Window& dialog) {
        EXPECT_STREQ(dialog.label(), "Configure VELDOR DSN");
        Type(dialog, "Name", "Typed");
        Type(dialog, "Data Path", "/typed");
        Click(dialog, "&O.K.");
    });
    // The literal "\0" holds two NULs, its own and the terminator, and so is an empty attribute
    // list. Everything written below must come from the dialog.
    EXPECT_TRUE(configDsn(&parent, ODBC_ADD_DSN, "Veldor", "\0"));
    // Acted shows that a dialog really appeared, and TimedOut that it did not have to be ended by
    // the time limit.
    EXPECT_TRUE(typeAndOk.Acted());
    EXPECT_FALSE(typeAndOk.TimedOut());
    EXPECT_EQ(ReadFile(config.OdbcIniPath()),
              "[Typed]\nDriver=Veldor\nDataPath=/typed\nIP=\nPort=9000\nTimeout=30\n\n");

    TActWhenShown closeBox([](Fl_Window& dialog) {
        // A configure request shows the stored settings.
        auto* name = dynamic_cast<Fl_Input*>(FindWidget(dialog, "Name"));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name->value(), "Typed");
        // Running the window's own callback is what its close box does. No button has been
        // clicked, so the request is expected to return FALSE.
        dialog.do_callback();
    });
    // This depends on the first half of the test, which stored the entry "Typed". The explicit NUL
    // and the literal's terminator together end the list.
    EXPECT_FALSE(configDsn(&parent, ODBC_CONFIG_DSN, "Veldor", "DSN=Typed\0"));
    EXPECT_TRUE(closeBox.Acted());
    EXPECT_FALSE(closeBox.TimedOut());
}

TEST_F(Windows, SelectDirFormHasItsControlsAndEscapeCancels) {
    TSelectDirModel model(0);
    TSelectDirForm form(model);
    ASSERT_TRUE(ShowAndWait(form));
    EXPECT_STREQ(form.label(), "Select Directory");
    EXPECT_EQ(form.w(), 359);
    EXPECT_EQ(form.h(), 417);
    ExpectPlacements({{form.DirListBox, 0, 0, 359, nullptr},
                      {form.CancelButton, 85, 338, 70, "Cancel"},
                      {form.OkButton, 197, 338, 70, "OK"},
                      {form.DriveComboBox, 84, 288, 241, "Select Drive"}});
    EXPECT_EQ(form.DirListBox->h(), 277);
    EXPECT_EQ(form.CancelButton->h(), 40);
    // The label is never seen by the user, yet it must carry the model's current directory.
    EXPECT_FALSE(form.Dir->visible());
    EXPECT_EQ(form.Dir->label(), model.GetDir());
    EXPECT_STREQ(form.DriveComboBox->text(0), "/");
    const std::vector<Fl_Widget*> tabs = {form.DirListBox, form.CancelButton, form.OkButton,
                                          form.DriveComboBox};
    // Three steps from the list cover the other three controls.
    EXPECT_EQ(WalkTabOrder(form, form.DirListBox, 3), tabs);
    EXPECT_FALSE(SaveScreenshot(form, "select_dir_form").empty());
    // The window was shown only for measuring. It is hidden so that Execute starts with a closed
    // form and shows it itself.
    form.hide();

    TActWhenShown escape([&form](Fl_Window&) { PressKey(form, FL_Escape); });
    // Unlike the configuration dialog, this picker treats Escape as Cancel.
    EXPECT_EQ(form.Execute(), mrCancel);
    EXPECT_TRUE(escape.Acted());
    EXPECT_FALSE(escape.TimedOut());
}

TEST_F(Windows, SelectDsnFormListsTheDataSourcesAndEnterChoosesOne) {
    config.Dir().WriteFile("user.odbc.ini",
                           "[First]\nDriver=Veldor\n\n[Second]\nDriver=Veldor\n\n");
    // The model writes the chosen name into this buffer, so it must outlive the form's run and is
    // read only after Execute returns.
    char chosen[1024] = "";
    TSelectDSNModel model(chosen, sizeof chosen, nullptr);
    TSelectDSNForm form(model);
    // Execute blocks until the picker closes, so the layout checks as well as the choice have to
    // run inside this callback.
    TActWhenShown chooseSecond([&form](Fl_Window&) {
        EXPECT_STREQ(form.label(), "Select DSN");
        EXPECT_EQ(form.w(), 296);
        EXPECT_EQ(form.h(), 291);
        ExpectPlacements({{form.List, 0, 0, 296, nullptr},
                          {form.CancelButton, 56, 224, 75, "Cancel"},
                          {form.OkButton, 156, 224, 75, "OK"}});
        EXPECT_EQ(form.List->h(), 213);
        EXPECT_EQ(form.CancelButton->shortcut(), FL_Escape);
        // A failed assertion leaves only the lambda, so neither the selection nor the Enter key
        // would follow.
        ASSERT_EQ(form.List->size(), 2);
        const std::vector<Fl_Widget*> tabs = {form.List, form.CancelButton, form.OkButton};
        EXPECT_EQ(WalkTabOrder(form, form.List, 2), tabs);
        // Browser lines count from 1, so 2 selects "Second". The model's ItemIndex counts from 0.
        form.List->value(2);
        SaveScreenshot(form, "select_dsn_form");
        PressKey(form, FL_Enter);
    });
    EXPECT_EQ(form.Execute(), mrOk);
    EXPECT_FALSE(chooseSecond.TimedOut());
    EXPECT_STREQ(chosen, "Second");
}

// SQLDriverConnect without a data source, with a window and a display,
// shows the driver's picker from the dialogs module: a choice connects to
// that data source, a cancel answers SQL_NO_DATA and leaves it unconnected.
TEST_F(Windows, DriverConnectWithoutADataSourceShowsThePicker) {
    // The data path is the test's own directory, so it exists when the driver connects to this
    // data source.
    config.Dir().WriteFile("user.odbc.ini", "[Picked]\nDriver=Veldor\nDataPath=" +
                                                config.Dir().Path().string() + "\n\n");
    veldor::platform::TLoadableModule driver(DriverLibraryPath());
    using TAlloc = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    using TFree = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
    using TConnect = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                   SQLSMALLINT*, SQLUSMALLINT);
    auto* alloc = reinterpret_cast<TAlloc>(driver.Symbol("SQLAllocHandle"));
    auto* release = reinterpret_cast<TFree>(driver.Symbol("SQLFreeHandle"));
    auto* connect = reinterpret_cast<TConnect>(driver.Symbol("SQLDriverConnect"));
    auto* disconnect = reinterpret_cast<SQLRETURN (*)(SQLHDBC)>(driver.Symbol("SQLDisconnect"));
    ASSERT_TRUE(alloc && release && connect && disconnect) << driver.Error();
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    int window = 0;
    // The DSN keyword is present but empty, which must count as naming no data source. The same
    // text is used for both attempts.
    SQLCHAR in[] = "DRIVER=Veldor;UID=bob;DSN=";
    SQLCHAR out[256] = {};
    SQLSMALLINT length = 0;

    TActWhenShown cancel([](Fl_Window& picker) { Click(picker, "Cancel"); });
    // The cancelled attempt must leave the connection handle usable, because the second attempt
    // below connects with it.
    EXPECT_EQ(connect(dbc, &window, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_NO_DATA);
    EXPECT_TRUE(cancel.Acted());

    TActWhenShown choose([](Fl_Window& picker) {
        EXPECT_STREQ(picker.label(), "Select DSN");
        for (int i = 0; i < picker.children(); ++i)
            if (auto* list = dynamic_cast<Fl_Browser*>(picker.child(i))) list->value(1);
        Click(picker, "OK");
    });
    EXPECT_EQ(connect(dbc, &window, in, SQL_NTS, out, sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_SUCCESS);
    EXPECT_TRUE(choose.Acted());
    EXPECT_FALSE(choose.TimedOut());
    // The chosen name fills the empty DSN keyword in its place. DRIVER and UID are kept, and the
    // result ends with a semicolon.
    EXPECT_STREQ(reinterpret_cast<char*>(out), "DRIVER=Veldor;UID=bob;DSN=Picked;");
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    release(SQL_HANDLE_ENV, env);
}

}  // namespace
