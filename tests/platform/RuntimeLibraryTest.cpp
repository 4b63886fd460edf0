/*
 * Tests TRuntimeLibrary, which opens the first name in its list of sonames that loads, fills typed
 * function pointers through Resolve, and reports through Complete whether every lookup succeeded.
 */
#include "platform/RuntimeLibrary.h"

#include <gtest/gtest.h>

namespace {

using TCosine = double(double);

TEST(RuntimeLibraryTest, OpensTheFirstSonameThatLoadsAndResolvesTypedEntries) {
    TRuntimeLibrary lib({"libtavenor-none.so.7", "libm.so.6"});
    TCosine* cosine = nullptr;
    lib.Resolve(cosine, "cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(lib.Complete());
}

TEST(RuntimeLibraryTest, AMissingLibraryOrSymbolLeavesItIncomplete) {
    struct TCase {
        const char* Name;
        const char* Soname;
        const char* Symbol;
    };
    for (const TCase c : {TCase{"NoLibrary", "libtavenor-none.so.7", "cos"},
                          TCase{"NoSymbol", "libm.so.6", "tavenor_no_such_entry"}}) {
        TRuntimeLibrary lib({c.Soname});
        TCosine* found = nullptr;
        // Starts non-null, so the check below proves that a failed Resolve writes nullptr rather
        // than leaving the pointer as it was.
        TCosine* missing = reinterpret_cast<TCosine*>(1);
        // In the NoSymbol case sin does resolve, so the incomplete result there comes from the
        // missing symbol alone.
        lib.Resolve(found, "sin");
        lib.Resolve(missing, c.Symbol);
        EXPECT_EQ(missing, nullptr) << c.Name;
        EXPECT_FALSE(lib.Complete()) << c.Name;
    }
}

} // namespace
