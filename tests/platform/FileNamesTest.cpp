/*
 * Checks, over a table of paths, that the extension comes from the last name only, that a hidden
 * name's leading dot starts none, and that changing or removing it keeps the folder and any
 * earlier dots.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

TEST(FileNames, ExtensionsOfNames) {
    const struct {
        const char* path;
        const char* ext;
        const char* changed; // with ".tvx"
        const char* removed; // with ""
    } cases[] = {
        {"/p/a.jpg", ".jpg", "/p/a.tvx", "/p/a"},
        {"/p/a", "", "/p/a.tvx", "/p/a"},
        {"/p/a.b.c", ".c", "/p/a.b.tvx", "/p/a.b"},
        {"/p/.hidden", "", "/p/.hidden.tvx", "/p/.hidden"},
        {"/p/.hidden.jpg", ".jpg", "/p/.hidden.tvx", "/p/.hidden"},
        {"/p.d/name", "", "/p.d/name.tvx", "/p.d/name"},
        {"12:30.jpg", ".jpg", "12:30.tvx", "12:30"},
        {"a.", ".", "a.tvx", "a"},
    };
    // Each failure is tagged with its path, so a broken row names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.path), QString(c.ext)) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ".tvx"), QString(c.changed)) << c.path;
        EXPECT_EQ(ChangeFileExt(c.path, ""), QString(c.removed)) << c.path;
    }
}
