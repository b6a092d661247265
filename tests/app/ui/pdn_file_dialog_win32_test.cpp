// The options the PDN file dialog is given, for Load and for Save: what the
// user sees of it (title, filter) and what it does with the name typed.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "app/game/pdn_commands.h"
#include "app/lang/builtin_strings.h"
#include "app/ui/pdn_file_dialog.h"

namespace {

struct PdnFileDialogTest : ::testing::Test {
    void SetUp() override { register_builtin_strings(builtin_strings, builtin_string_count); }
    void TearDown() override { register_builtin_strings(nullptr, 0); }
};

TEST_F(PdnFileDialogTest, BothKindsTakeANameWithoutExtensionAsAPdnFile) {
    const DWORD common = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    const struct {
        PdnFileDialogKind kind;
        const char* title;
        DWORD flags;
    } cases[] = {
        {PDN_FILE_OPEN, "Select PDN file to load", common | OFN_FILEMUSTEXIST},
        {PDN_FILE_SAVE, "Select PDN file to save game to", common},
    };
    const HWND owner = (HWND)(INT_PTR)0x1234;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PdnFileDialog dialog;
        memset(&dialog, 0x5a, sizeof dialog);
        pdn_file_dialog_options(c.kind, owner, dialog);
        const OPENFILENAMEA& o = dialog.options;
        ASSERT_NE(o.lpstrDefExt, nullptr);
        EXPECT_STREQ(o.lpstrDefExt, "pdn");
        EXPECT_STREQ(o.lpstrTitle, c.title);
        EXPECT_EQ(o.Flags, c.flags);
        EXPECT_EQ(o.lStructSize, sizeof o);
        EXPECT_EQ(o.hwndOwner, owner);
        EXPECT_EQ(o.lpstrFile, pdn_file_name);
        EXPECT_EQ(o.nMaxFile, (DWORD)PDN_FILE_NAME_SIZE);
        // The first pair of the filter is the PDN files; no other field is left
        // with what the record held before.
        ASSERT_NE(o.lpstrFilter, nullptr);
        EXPECT_STREQ(o.lpstrFilter, "PDN Files (*.pdn)");
        EXPECT_STREQ(o.lpstrFilter + strlen(o.lpstrFilter) + 1, "*.pdn");
        EXPECT_EQ(o.nFilterIndex, 0u);
        EXPECT_EQ(o.lpstrInitialDir, nullptr);
        EXPECT_EQ(o.lpstrFileTitle, nullptr);
    }
}

}  // namespace
#endif
