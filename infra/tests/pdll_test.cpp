/*
 * Checks a wrapper around dynamic libraries by loading a real one and asking the loader whether it
 * is in the process. One way in is a counted Load and Free after setting a name; the other is a
 * derived class that loads in its constructor and unloads on destruction. A library that was
 * already present beforehand would hide the unloading, so those checks are then left out.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "infra/util/pdll.h"

namespace {

// A system library the test binary does not link, so that loading and unloading it can be seen.
constexpr char16_t kLibrary[] = u"libcrypt.so.1";

bool LibraryInProcess()
{
    // RTLD_NOLOAD finds a library without loading it, but a hit still adds a reference; without
    // the dlclose this check would itself keep the library loaded.
    void* h = dlopen("libcrypt.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (h)
        dlclose(h);
    return h != nullptr;
}

// Resolves its functions as a library class does: once, when constructed.
class CLibCryptTest : public PDLL {
public:
    explicit CLibCryptTest(const char* pszSecondFunction)
    {
        LoadLibraryByName(kLibrary);
        if (IsLoaded()) {
            m_pCrypt = ResolveFunction("crypt");
            ResolveFunction(pszSecondFunction);
        }
    }
    void* m_pCrypt = nullptr;
};

TEST(PDLL, LoadAndFreeAreCountedAndTheLastFreeForgetsTheLibrary)
{
    const bool bPreloaded = LibraryInProcess();
    PDLL lib;
    EXPECT_FALSE(lib.Free()) << "nothing counted";
    EXPECT_TRUE(lib.SetLibraryName(kLibrary));
    EXPECT_TRUE(lib.Load());
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_TRUE(LibraryInProcess());
    EXPECT_FALSE(lib.Load()) << "only the first Load loads";
    EXPECT_FALSE(lib.SetLibraryName(u"libm.so.6")) << "refused while loaded";
    // The second Load returned false yet was counted, so this Free goes from 2 to 1 and the next
    // one, reaching 0, unloads.
    EXPECT_FALSE(lib.Free());
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_TRUE(lib.Free());
    EXPECT_FALSE(lib.IsLoaded());
    if (!bPreloaded) {
        EXPECT_FALSE(LibraryInProcess());
    }
    EXPECT_FALSE(lib.Free()) << "after the count reached 0";
    EXPECT_FALSE(lib.IsLoaded());
    // The last Free forgot the name: nothing to load until one is set again.
    EXPECT_FALSE(lib.Load());
    // Even the Load that found no name was counted, so it needs its Free.
    EXPECT_TRUE(lib.Free());
    EXPECT_TRUE(lib.SetLibraryName(kLibrary));
    EXPECT_TRUE(lib.Load());
}

TEST(PDLL, MissingLibraryOrNameLoadsNothing)
{
    PDLL lib;
    lib.LoadLibraryByName(nullptr);
    EXPECT_FALSE(lib.IsLoaded()) << "no name is not the program itself";
    EXPECT_TRUE(lib.SetLibraryName(u"libqel-no-such-library.so"));
    EXPECT_FALSE(lib.Load());
    EXPECT_FALSE(lib.IsLoaded());
}

TEST(PDLL, LibraryClassesNoteMissingFunctionsAndUnloadWhenDestroyed)
{
    const bool bPreloaded = LibraryInProcess();
    {
        CLibCryptTest lib("crypt_r");
        ASSERT_TRUE(lib.IsLoaded());
        EXPECT_TRUE(lib.AllFunctionsFound());
        EXPECT_NE(lib.m_pCrypt, nullptr);
    }
    if (!bPreloaded) {
        EXPECT_FALSE(LibraryInProcess()) << "the destructor releases it, though Load was never counted";
    }
    CLibCryptTest lib("qel_no_such_function");
    // A missing function clears the flag but does not unload the library.
    EXPECT_TRUE(lib.IsLoaded());
    EXPECT_FALSE(lib.AllFunctionsFound());
}

}  // namespace
