/*
 * Fills, clears and tests the SQLite function pointers by expanding the same name list in each
 * method, so all three cover the same entries.
 */
#include "DB/SSqliteEngine.h"

#include "platform/CSharedLibrary.h"

bool SSqliteEngine::resolve(const CSharedLibrary& library)
{
    bool bAll = true;
// The list holds bare names: exec is looked up as sqlite3_exec and cast to the type of the member
// exec.
#define TZ_SQLITE_RESOLVE(name)                                                                                        \
    name = reinterpret_cast<decltype(name)>(library.symbol("sqlite3_" #name));                                         \
    bAll = bAll && name != nullptr;
    TZ_SQLITE_ENTRY_POINTS(TZ_SQLITE_RESOLVE)
#undef TZ_SQLITE_RESOLVE
    if (!bAll)
        clear();
    return bAll;
}

void SSqliteEngine::clear()
{
#define TZ_SQLITE_CLEAR(name) name = nullptr;
    TZ_SQLITE_ENTRY_POINTS(TZ_SQLITE_CLEAR)
#undef TZ_SQLITE_CLEAR
}

bool SSqliteEngine::isEmpty() const
{
    bool bEmpty = true;
#define TZ_SQLITE_TEST(name) bEmpty = bEmpty && name == nullptr;
    TZ_SQLITE_ENTRY_POINTS(TZ_SQLITE_TEST)
#undef TZ_SQLITE_TEST
    return bEmpty;
}
