// The directory picker and the data-source picker, driven through their
// logic: the chosen directory per mode, the working directory put back, the
// directory list and drives, and the data sources of exactly this driver.
#include "config/select_dir_model.h"
#include "config/select_dsn_model.h"
#include "platform/directory_list.h"
#include "tests/support/odbc_config.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace veldor::config;
using namespace veldor::platform;
using namespace veldor::test;
namespace fs = std::filesystem;

namespace {

class InDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "data" / "sales");
        fs::create_directories(dir.Path() / "data" / "hr");
        // The working directory belongs to the whole process, so the old one is saved before the
        // change and put back in TearDown. That runs before the members are destroyed, so the
        // process has left the temporary directory by then.
        saved = fs::current_path();
        fs::current_path(dir.Path() / "data");
    }
    void TearDown() override { fs::current_path(saved); }

    // The path is made canonical because the pickers report real paths, and the temporary
    // directory may be reached through a symbolic link.
    std::string Data() const { return (fs::canonical(dir.Path()) / "data").string(); }

    TempDir dir;
    fs::path saved;
};

TEST_F(InDirectory, OkGivesTheDirectoryWithADelimiterOnlyInModeOne) {
    for (const auto& [mode, suffix] : {std::pair{0, ""}, {1, "/"}, {2, ""}}) {
        TSelectDirModel picker(mode);
        picker.FormShow();
        // The relative name is looked up from the working directory, which has to be "data" again
        // on every pass.
        picker.DirListBox.SetDirectory("sales");
        picker.OkButtonClick();
        picker.FormClose();
        EXPECT_EQ(picker.GetModalResult(), mrOk);
        EXPECT_EQ(picker.GetDir(), Data() + "/sales" + suffix) << "mode " << mode;
    }
}

TEST_F(InDirectory, TheWorkingDirectoryIsPutBackWhenThePickerCloses) {
    TSelectDirModel picker(0);
    picker.FormShow();
    picker.DirListBox.SetDirectory("/");
    EXPECT_EQ(fs::current_path(), Data()) << "browsing leaves the working directory alone";
    // The directory is moved on purpose. Without this step the last check would pass even if
    // FormClose restored nothing.
    fs::current_path("/tmp");
    picker.CancelButtonClick();
    picker.FormClose();
    EXPECT_EQ(picker.GetModalResult(), mrCancel);
    EXPECT_EQ(fs::current_path(), Data());
}

TEST_F(InDirectory, TheListShowsThePathDownToTheDirectoryThenItsSubdirectories) {
    TDirectoryList list(".");
    std::string changed;
    list.OnChange = [&changed](const std::string& to) { changed = to; };
    const auto& items = list.Items();
    // Items 0 to CurrentIndex are the path from the root down, followed by "hr" and "sales". For
    // /tmp/x/data the current index is 3 and the list has 6 items.
    ASSERT_EQ(items.size(), static_cast<std::size_t>(list.CurrentIndex()) + 3);
    EXPECT_EQ(items.front().path, "/");
    EXPECT_EQ(items[list.CurrentIndex()].path, Data());
    EXPECT_EQ(items[list.CurrentIndex() + 1].caption, "hr");
    EXPECT_EQ(items[list.CurrentIndex() + 2].caption, "sales");
    EXPECT_EQ(items.back().level, items[list.CurrentIndex()].level + 1);

    list.OpenItem(list.CurrentIndex() + 2);
    EXPECT_EQ(changed, Data() + "/sales");
    // Opening "sales" made it the current item, so the index is read again and the item just
    // before it is the parent.
    list.OpenItem(list.CurrentIndex() - 1);
    EXPECT_EQ(list.GetDirectory(), Data());
    // A directory that does not exist is ignored without an exception, and the list stays where it
    // was.
    list.SetDirectory(Data() + "/missing");
    EXPECT_EQ(list.GetDirectory(), Data());
}

TEST(Drives, RootComesFirstAndEachMountPointIsItsOwnDrive) {
    const TDriveList drives;
    ASSERT_FALSE(drives.Items().empty());
    EXPECT_EQ(drives.Items().front(), "/");
    // A path below a mount point must give that mount and not the root, which also contains it.
    // For the root itself the path tried is "//below".
    for (int i = 0; i < static_cast<int>(drives.Items().size()); ++i)
        EXPECT_EQ(drives.IndexOf(drives.Items()[i] + "/below"), i) << drives.Items()[i];
}

class DsnPicker : public ::testing::Test {
protected:
    void SetUp() override {
        config.Dir().WriteFile("odbc.ini",
                               "[Machine]\nDriver=Veldor\n\n[Postgres]\nDriver=PostgreSQL\n\n"
                               "[Both]\nDriver=Veldor\n\n");
        config.Dir().WriteFile(
            "user.odbc.ini",
            "[Lower]\nDriver=veldor\n\n[Both]\nDriver=Veldor\n\n"
            "[ByPath]\nDriver=/opt/libVeldorODBC.so\n\n[Mine]\nDriver=Veldor\n\n");
    }
    PrivateOdbcConfig config;
};

TEST_F(DsnPicker, ListsThisDriversDataSourcesMachineWideFirst) {
    char buffer[1024] = "untouched";
    TSelectDSNModel picker(buffer, sizeof buffer, nullptr);
    picker.FormShow();
    // "Both" appears twice because each file defines it. "Lower" and "ByPath" are left out: the
    // driver name must match exactly, including case, and a library path does not count.
    EXPECT_EQ(picker.List, (std::vector<std::string>{"Machine", "Both", "Both", "Mine"}));
    picker.ItemIndex = 3;
    picker.OkButtonClick();
    EXPECT_EQ(picker.GetModalResult(), mrOk);
    EXPECT_STREQ(buffer, "Mine");
}

TEST_F(DsnPicker, OkWithoutASelectionFailsAndALongNameIsCutToTheBuffer) {
    // The buffer starts with known text so that the failed click can be seen to leave it alone. It
    // has room for three characters and the terminator, so "Machine" becomes "Mac".
    char small[4] = "abc";
    TSelectDSNModel picker(small, sizeof small, nullptr);
    picker.FormShow();
    EXPECT_THROW(picker.OkButtonClick(), EListError);
    // The exception comes before any result is recorded, so the picker is still open for a choice
    // and a second click.
    EXPECT_EQ(picker.GetModalResult(), mrNone);
    EXPECT_STREQ(small, "abc");
    picker.ItemIndex = 0;
    picker.OkButtonClick();
    EXPECT_STREQ(small, "Mac");
}

}  // namespace
