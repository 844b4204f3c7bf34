/*
 * Checks the main-thread message catalogue against a hand-written table of id ranges and against
 * the application's message map. The first test walks the catalogue for ascending ids, unique
 * names and lookup by id, and compares its size with the number of ids in the ranges. The second
 * builds an application object and looks up each thread entry of its map in the catalogue, so an
 * id added to the map needs an entry there too.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/core/mainthreadmessages.h"
#include "server/app/qelapp.h"
#include "server/app/qelmessagemap.h"

namespace {

// The ids of the family that have a place in the message map; the others (1141, 1228, 1341, ...) have none.
bool IsMapId(UINT nId)
{
    // Both ends of a run belong to it. The runs hold 10 + 2 + 3 + 1 + 1 + 16 + 4 + 5 + 2 + 13 + 21
    // = 78 ids, the total the catalogue test expects.
    const std::pair<UINT, UINT> runs[] = {{1131, 1140}, {1142, 1143}, {1147, 1149}, {1151, 1151},
                                          {1153, 1153}, {1155, 1170}, {1224, 1227}, {1229, 1233},
                                          {1324, 1325}, {1328, 1340}, {1343, 1363}};
    for (const auto& run : runs)
        if (nId >= run.first && nId <= run.second) return true;
    return false;
}

TEST(MainThreadMessages, CatalogueIsOrderedUniqueAndInsideTheFamily)
{
    size_t nCount = 0;
    const CMainThreadMessage* pMessages = GetMainThreadMessages(nCount);
    std::set<std::u16string> names;
    for (size_t i = 0; i < nCount; ++i) {
        SCOPED_TRACE(pMessages[i].nId);
        if (i > 0) {
            EXPECT_LT(pMessages[i - 1].nId, pMessages[i].nId);
        }
        EXPECT_TRUE(IsMapId(pMessages[i].nId));
        EXPECT_TRUE(names.insert(pMessages[i].pszName).second);
        // Compares addresses: the lookup must return the catalogue's own entry, not an equal one
        // elsewhere.
        EXPECT_EQ(&pMessages[i], FindMainThreadMessage(pMessages[i].nId));
    }
    // Every id of the family is catalogued but the two that nothing posts.
    size_t nMapIds = 0;
    for (UINT nId = 1124; nId <= 2023; ++nId) nMapIds += IsMapId(nId) ? 1 : 0;
    EXPECT_EQ(78u, nMapIds);
    EXPECT_EQ(76u, nCount);
    EXPECT_EQ(nullptr, FindMainThreadMessage(WM_MAIN_RESERVED_1340));
    EXPECT_EQ(nullptr, FindMainThreadMessage(WM_MAIN_RESERVED_1361));
    EXPECT_EQ(nullptr, FindMainThreadMessage(1141));
}

TEST(MainThreadMessages, MessageMapHoldsEachCataloguedIdAtMostOnce)
{
    CQelApp app(RunMode::Debug);
    // The object lives on the stack, so it must not delete itself.
    app.m_bAutoDelete = FALSE;
    std::set<UINT> seen;
    for (const CQelMessageMapEntry* pEntry = app.GetMessageMap(); pEntry->nKind != MessageMapEnd; ++pEntry) {
        if (pEntry->nKind != MessageMapThread) continue;
        SCOPED_TRACE(pEntry->nMessage);
        EXPECT_TRUE(seen.insert(pEntry->nMessage).second);
        const CMainThreadMessage* pMessage = FindMainThreadMessage(pEntry->nMessage);
        EXPECT_TRUE(pMessage || pEntry->nMessage == WM_MAIN_RESERVED_1340 || pEntry->nMessage == WM_MAIN_RESERVED_1361);
    }
    EXPECT_TRUE(seen.count(WM_MAIN_CONTACT_FOR_AGENT));
    EXPECT_TRUE(seen.count(WM_MAIN_CONTACTS_FOR_AGENT));
    EXPECT_TRUE(seen.count(WM_MAIN_BROADCAST_CONTACT));
    EXPECT_TRUE(seen.count(WM_MAIN_UPDATE_AGENT_QUOTA_CATEGORIES));
}

}  // namespace
