// Add and Replace find the stored objects that matter through indexes instead of walking all of them:
// their answers and their check-build findings must be exactly those of the walk, and filling a
// registry must not ask every stored object about every new one.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/registry/lfobjectmap.h"
#include "model/agents/agent.h"
#include "model/callresults/callresulttemplate.h"
#include "model/core/qelobject.h"
#include "model/jobs/recording.h"
#include "testapp.h"
#include "xmltestutil.h"

// The common name rule, a run-time state for a positive Id, as the loaded kinds have.
class CIndexItem : public CQelObject, public CLFObjectMapClass<CIndexItem, CIndexItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CIndexItem, CIndexItem>::GetName;

    CIndexItem() : CQelObject(SHORT(2)) {}
    CIndexItem(const CIndexItem&) = default;
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
};

// No shared run-time state: versions are told apart by their lock tokens alone.
class CIndexPlain : public CQelObject, public CLFObjectMapClass<CIndexPlain, CIndexPlain> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CIndexPlain, CIndexPlain>::GetName;

    CIndexPlain() : CQelObject(SHORT(12)) { m_bUseSharedState = false; }
    CIndexPlain(const CIndexPlain&) = default;
};

// Counts what a registry asks of its stored objects. It declares the common rule's promise beside its
// own ValidateAgainst, so the registry may use its indexes.
class CCountedItem : public CQelObject, public CLFObjectMapClass<CCountedItem, CCountedItem> {
public:
    using CQelObject::GetName;
    using CLFObjectMapClass<CCountedItem, CCountedItem>::GetName;

    CCountedItem() : CQelObject(SHORT(2)) {}
    CCountedItem(const CCountedItem&) = default;
    void Lock() override
    {
        if (m_nId > 0)
            SetObjectState(std::make_shared<CQelObjectState>(m_nId));
        CQelObject::Lock();
    }
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override
    {
        ++s_nAsked;
        return CQelObject::ValidateAgainst(candidate, nError);
    }
    static constexpr lfobjectmap::CClashRule<CCountedItem> kClash{lfobjectmap::EClash::NameOnly};
    bool IsEqualTo(const CQelObject& other) const
    {
        ++s_nAsked;
        return CQelObject::IsEqualTo(other);
    }
    static inline long long s_nAsked = 0;
};

// Overrides ValidateAgainst without a promise of its own: asked like a walk.
class CUnpromisedAgent : public CAgent {
public:
    bool ValidateAgainst(const CQelObject& candidate, int& nError) const override
    {
        return CAgent::ValidateAgainst(candidate, nError);
    }
};

static_assert(lfobjectmap::ClashRuleOf<CIndexItem>() == lfobjectmap::EClash::NameOnly);
static_assert(lfobjectmap::ClashRuleOf<CCountedItem>() == lfobjectmap::EClash::NameOnly);
static_assert(lfobjectmap::ClashRuleOf<CAgent>() == lfobjectmap::EClash::NameOrKey);
static_assert(lfobjectmap::ClashRuleOf<CUnpromisedAgent>() == lfobjectmap::EClash::Unknown);
static_assert(lfobjectmap::ClashRuleOf<CRecording>() == lfobjectmap::EClash::Never);
static_assert(lfobjectmap::ShareRuleOf<CIndexItem>() == lfobjectmap::EShare::TokenAndState);

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;

namespace {

class CIndexApp : public CTestSharedApp {
public:
    bool IsCheckBuild() override { return m_bCheck; }
    bool m_bCheck = true;
};

class RegistryIndexTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CIndexItem::EraseAll();
        CIndexPlain::EraseAll();
        CAgent::EraseAll();
        CCountedItem::EraseAll();
    }
    void TearDown() override
    {
        CIndexItem::EraseAll();
        CIndexPlain::EraseAll();
        CAgent::EraseAll();
        CCountedItem::EraseAll();
        CAssertCounter::TearDown();
    }

    CIndexApp m_app;
};

const char16_t* const kNames[] = {u"Alpha", u"alpha", u"ALPHA", u"Beta", u"beta", u"", u"Gamma", u"\u00c4rger",
                                  u"\u00e4RGER"};
const char16_t* const kAccounts[] = {u"", u"dom\\ann", u"DOM\\Ann", u"dom\\bob"};

template <class T>
std::vector<std::shared_ptr<const T>> Snapshot(bool bIncludeDeleted)
{
    typename T::Loop loop(bIncludeDeleted);
    std::vector<std::shared_ptr<const T>> vec;
    while (loop.HasNext())
        vec.push_back(loop.GetNext());
    return vec;
}

// The findings a walk over every stored object makes for a new object, in the walk's order.
template <class T>
std::vector<std::string> WalkFindings(const T& object, bool bCreateState, const char* pszKind)
{
    std::vector<std::string> vec;
    const std::string strId = std::to_string(object.GetId());
    const std::string strHead = std::string("Object (Type: ") + pszKind + ", ID:" + strId + ")";
    if (bCreateState && object.IsLocked() && object.OwnsState())
        vec.push_back(strHead + " requested state creation while it already exists!");
    else if (!bCreateState && !object.IsLocked())
        vec.push_back(strHead + " requested no state creation while no state exists!");
    for (const auto& pStored : Snapshot<T>(true)) {
        if (pStored->IsEqualTo(object))
            vec.push_back(strHead + " was already in our global object map with different ID!");
        else if (!pStored->SharesNothingWith(object))
            vec.push_back(strHead + " seems to share state with other object (Other ID: " +
                          std::to_string(pStored->GetId()) + ")");
    }
    return vec;
}

// Random adds (new objects, copies that share a token and state, objects without a token), renames,
// deletions and removals; before each change the walk (ValidateObject over a snapshot) says what the
// answer must be, and the registry's name queries are compared with a walk of their own.
template <class T>
void RunAgainstTheWalk(CIndexApp& app, unsigned nSeed, const char* pszKind)
{
    std::mt19937 rng(nSeed);
    auto pick = [&rng](size_t n) { return static_cast<size_t>(rng() % n); };
    auto named = [&](T& object) {
        object.SetName(kNames[pick(std::size(kNames))]);
        if constexpr (std::is_same_v<T, CAgent>)
            object.SetNTAccount(kAccounts[pick(std::size(kAccounts))]);
    };
    for (int nStep = 0; nStep < 1500; ++nStep) {
        app.m_bCheck = pick(4) != 0;
        const LONG nId = static_cast<LONG>(pick(24)) - 3;
        app.ClearErrors();
        std::shared_ptr<const T> pStored = T::GetObject(nId);
        const size_t nOp = pick(10);
        if (nOp < 4 || !pStored) {
            // A new object, a copy of a stored one, or one without a token.
            std::shared_ptr<T> pNew;
            bool bCreateState = true;
            std::vector<std::shared_ptr<const T>> vecAll = Snapshot<T>(true);
            if (nOp == 1 && !vecAll.empty()) {
                // A copy under another Id, or unchanged under its own Id (equal to its source when
                // a Replace filed that under another key).
                pNew = std::make_shared<T>(*vecAll[pick(vecAll.size())]);
                bCreateState = false;
                if (pick(2) == 0) {
                    pNew->SetId(nId);
                    named(*pNew);
                }
            } else {
                pNew = std::make_shared<T>();
                bCreateState = nOp != 2;
                pNew->SetId(nId);
                named(*pNew);
                pNew->SetDeleted(pick(5) == 0);
            }
            std::vector<std::string> vecFindings;
            const bool bPresent = !T::IsIdFree(pNew->GetId());
            if (app.m_bCheck && !bPresent)
                vecFindings = WalkFindings(*pNew, bCreateState, pszKind);
            if (app.m_bCheck && bPresent) {
                ASSERT_FALSE(T::Add(pNew, bCreateState)) << nStep;
                continue;
            }
            int nError = 0;
            const bool bRejected = T::ValidateObject(*pNew, nError);
            ASSERT_EQ(!bRejected, T::Add(pNew, bCreateState)) << nStep;
            if (app.m_bCheck) {
                std::vector<std::string> vecErrors = app.Errors();
                // A second Lock of an object owning its state is refused by the object itself.
                std::erase_if(vecErrors, [](const std::string& str) { return str.rfind("SetObjectState", 0) == 0; });
                ASSERT_EQ(vecFindings, vecErrors) << nStep;
            }
        } else if (nOp < 8) {
            auto pNew = std::make_shared<T>(*pStored);
            if (pick(2) == 0)
                named(*pNew);
            else
                pNew->SetDeleted(!pNew->IsDeleted());
            // Replace keeps the key of the version it replaces, whatever the new version's Id.
            if (pick(8) == 0)
                pNew->SetId(static_cast<LONG>(pick(24)) - 3);
            int nError = 0;
            const bool bValidates = !pNew->GetName().IsEmpty() && pNew->GetName() != pStored->GetName();
            const bool bRejected = bValidates && T::ValidateObject(*pNew, nError);
            // The key is the current version's own Id: a version filed under another key is not found.
            const bool bFound = T::GetObject(pStored->GetId()) == pStored;
            ASSERT_EQ(!bRejected && bFound, T::Replace(pStored, pNew)) << nStep;
        } else {
            ASSERT_EQ(1, T::Remove(nId)) << nStep;
        }

        // Name queries against a walk of their own.
        const CString strName = kNames[pick(std::size(kNames))];
        std::shared_ptr<const T> pExpected;
        bool bUsed = false;
        bool bUsedByOther = false;
        for (const auto& pObject : Snapshot<T>(true)) {
            if (!strName.IsEmpty() && lfobjectmap::IsSameNameNoCase(pObject->GetName(), strName) &&
                (!pExpected || pExpected->IsDeleted()))
                pExpected = pObject;
            bUsed = bUsed || pObject->GetName() == strName;
            bUsedByOther = bUsedByOther || (pObject->GetName() == strName && !pObject->IsDeleted() &&
                                            pObject->GetId() != nId);
        }
        ASSERT_EQ(pExpected, T::GetObjectByName(strName)) << nStep;
        ASSERT_EQ(bUsed, T::IsNameUsed(strName)) << nStep;
        ASSERT_EQ(bUsedByOther, T::IsNameUsedByOther(strName, nId)) << nStep;
    }
}

TEST_F(RegistryIndexTest, AnswersAndFindingsAreThoseOfAWalk)
{
    for (unsigned nSeed = 1; nSeed <= 3; ++nSeed) {
        SCOPED_TRACE(nSeed);
        RunAgainstTheWalk<CIndexItem>(m_app, nSeed, "IndexItem");
        CIndexItem::EraseAll();
        RunAgainstTheWalk<CIndexPlain>(m_app, nSeed, "IndexPlain");
        CIndexPlain::EraseAll();
        RunAgainstTheWalk<CAgent>(m_app, nSeed, "Agent");
        CAgent::EraseAll();
    }
}

// A value kind has no token to tell an instance by: the same instance stored under another key (a
// stored version must not change; changed here only to make the finding) is still found.
TEST_F(RegistryIndexTest, AValueKindFindsTheSameInstanceUnderAnotherKey)
{
    CCallResultTemplate::EraseAll();
    auto pTemplate = std::make_shared<CCallResultTemplate>();
    pTemplate->SetTemplateId(4);
    pTemplate->SetName(u"Short");
    ASSERT_TRUE(CCallResultTemplate::Add(pTemplate, true));
    pTemplate->SetTemplateId(9);
    pTemplate->SetName(u"Long");
    EXPECT_TRUE(CCallResultTemplate::Add(pTemplate, false));
    ASSERT_EQ(1u, m_app.Errors().size());
    EXPECT_EQ("Object (Type: CallResultTemplate, ID:9) was already in our global object map with different ID!",
              m_app.Errors()[0]);
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
    CCallResultTemplate::EraseAll();
}

// Loading asks no stored object about an unrelated new one: each Add costs a few index searches.
TEST_F(RegistryIndexTest, FillingARegistryAsksOnlyTheObjectsThatMatter)
{
    for (bool bCheck : {true, false}) {
        m_app.m_bCheck = bCheck;
        CCountedItem::EraseAll();
        CCountedItem::s_nAsked = 0;
        constexpr LONG kObjects = 2000;
        for (LONG nId = 1; nId <= kObjects; ++nId) {
            auto p = std::make_shared<CCountedItem>();
            p->SetId(nId);
            p->SetName(lfobjectmap::NumberedName(u"item", nId));
            ASSERT_TRUE(CCountedItem::Add(p, true));
        }
        EXPECT_EQ(0, CCountedItem::s_nAsked);
        // A clash is still found, among the bearers of the name only.
        auto pClash = std::make_shared<CCountedItem>();
        pClash->SetId(kObjects + 1);
        pClash->SetName(lfobjectmap::NumberedName(u"item", 7));
        EXPECT_FALSE(CCountedItem::Add(pClash, true));
        EXPECT_EQ(1, CCountedItem::s_nAsked);
        EXPECT_TRUE(m_app.Errors().empty());
    }
}

}  // namespace
