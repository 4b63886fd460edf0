/*
 * Checks that wipe warnings gather the observers of several wipes and show at most one box.
 * Observers on plain storage, or whose storage is unknown, give no box. Copy-on-write and memory
 * storage give a single warning that counts the files of each kind and names their file system.
 */
#include "app/WipeWarning.h"

#include "tests/support/ScriptedUi.h"

#include <gtest/gtest.h>

TEST(WipeWarning, OneBoxNamesEachKindOfStorage) {
    // Builds an observer whose storage is known, as a finished wipe would report it.
    auto wiped = [](TStorageKind kind, const char* fs) {
        TWipeObserver o;
        o.StorageKnown = true;
        o.Storage = {kind, QString::fromLatin1(fs)};
        return o;
    };
    TWipeWarnings quiet;
    quiet.Add(wiped(TStorageKind::Plain, "ext4"));
    quiet.Add(TWipeObserver{});
    TScriptedUi ui;
    quiet.Show();
    EXPECT_TRUE(ui.Boxes.empty());

    TWipeWarnings warnings;
    warnings.Add(wiped(TStorageKind::CopyOnWrite, "btrfs"));
    warnings.Add(wiped(TStorageKind::Plain, "ext4"));
    // A second btrfs file adds to the same line, which gives the count of 2 below; the ext4 file
    // adds no line.
    warnings.Add(wiped(TStorageKind::CopyOnWrite, "btrfs"));
    warnings.Add(wiped(TStorageKind::Memory, "tmpfs"));
    warnings.Show();
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtWarning);
    EXPECT_EQ(ui.Boxes[0].Text,
              "The wiped files were overwritten and deleted, but earlier copies of their data may "
              "remain on the disk:\r"
              "2 files were on a copy-on-write file system (btrfs).\r"
              "1 file was in memory (tmpfs), whose pages may have been swapped out.");
}
