/*
 * Checks the recent-file list both as plain functions and as kept in a settings store. Adding a
 * file puts it first, keeps it only once and holds at most five names, and removing drops a single
 * name. Saving then loading gives the list back, and a shorter save clears the keys past its end.
 * Loading is also expected to skip gaps, repeats and values that are not file names.
 */
#include "RecentFiles.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using Files = std::vector<std::string>;

struct AddCase {
    const char* what;
    Files before;
    const char* added;
    Files after;
};

TEST(RecentFiles, TheFileTakenLastComesFirstOnceAndTheOldestGoesBeyondFive)
{
    // In "sixth", f.0 makes six names, so the oldest (e.0) is dropped. In "sixth taken again", e.0
    // only moves from fifth to first, so the list stays at five with nothing lost.
    const AddCase cases[] = {
        {"first file", {}, "a.0", {"a.0"}},
        {"new file", {"a.0", "b.0"}, "c.0", {"c.0", "a.0", "b.0"}},
        {"taken again", {"a.0", "b.0", "c.0"}, "c.0", {"c.0", "a.0", "b.0"}},
        {"already first", {"a.0", "b.0"}, "a.0", {"a.0", "b.0"}},
        {"sixth", {"a.0", "b.0", "c.0", "d.0", "e.0"}, "f.0", {"f.0", "a.0", "b.0", "c.0", "d.0"}},
        {"sixth taken again", {"a.0", "b.0", "c.0", "d.0", "e.0"}, "e.0", {"e.0", "a.0", "b.0", "c.0", "d.0"}},
    };
    for (const AddCase& c : cases)
        EXPECT_EQ(WithRecentFile(c.before, c.added), c.after) << c.what;
    EXPECT_EQ(WithoutRecentFile({"a.0", "b.0", "c.0"}, "b.0"), (Files{"a.0", "c.0"}));
    // A name that is not in the list leaves the list unchanged.
    EXPECT_EQ(WithoutRecentFile({"a.0"}, "z.0"), (Files{"a.0"}));
}

TEST(RecentFiles, StoredListReadsBackAndAShorterListClearsTheRest)
{
    MemorySettingsStore store;
    EXPECT_TRUE(LoadRecentFiles(store).empty());
    // Writes() logs every write as "section/key=value", so an empty log proves that saving an
    // empty list into a store with no list wrote nothing at all.
    SaveRecentFiles(store, {});
    EXPECT_TRUE(store.Writes().empty()) << "a store that never had a list gets no empty keys";

    const Files five = {"/x/a b.0", "C:\\Radio files\\b.0", "c.0", "d.0", "e.0"};
    SaveRecentFiles(store, five);
    EXPECT_EQ(LoadRecentFiles(store), five);
    // Keys are numbered from File1 in the "Recent File List" section, and a path holding spaces is
    // written as it is.
    EXPECT_EQ(store.Writes().front(), "Recent File List/File1=/x/a b.0");

    SaveRecentFiles(store, {"c.0", "d.0"});
    EXPECT_EQ(LoadRecentFiles(store), (Files{"c.0", "d.0"}));
    // Saving two names over five must blank File3 to File5, or the stale names would load back.
    EXPECT_EQ(store.ReadString("Recent File List", "File5"), std::string());

    // Written by hand or by an older program: gaps and repeats are no files.
    MemorySettingsStore edited;
    edited.WriteString("Recent File List", "File1", "a.0");
    edited.WriteString("Recent File List", "File3", "a.0");
    edited.WriteString("Recent File List", "File4", "b.0");
    edited.WriteInt("Recent File List", "File5", 7);
    // File1 gives a.0; File3 repeats it and is dropped; File4 gives b.0 despite the gap at File2;
    // File5, written as an integer, is not taken as a file.
    EXPECT_EQ(LoadRecentFiles(edited), (Files{"a.0", "b.0"}));
}
} // namespace
