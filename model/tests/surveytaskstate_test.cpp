// The run-time state of a survey task: whether it has a quota, the questionnaire's revision date and
// responses, the order of its locks, its output-only XML, and the survey task's accessors over it, its
// encryption keys and a VxScript task's report names.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/core/masterkey.h"
#include "model/quota/quotaqel.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/surveytaskstate.h"
#include "model/tasks/vxscripttask.h"
#include "model/tests/xmltestutil.h"
#include "platform/memfile.h"
#include "tevcmn/encryptionkey.h"
#include "tevcmn/questionnaire.h"
#include "tevcmn/quota.h"
#include "tevcmn/zip.h"

namespace {

using xmltest::AssertsInDebug;
using xmltest::CAssertCounter;
using xmltest::g_nAsserts;

// A response that carries a code and nothing else. Entry code and caption stay empty, because the
// tests below compare positions and codes.
class CStateTestResponse : public CModalite {
public:
    explicit CStateTestResponse(LONG nCode) : m_nCode(nCode) {}
    CString GetEntryCode() const override { return CString(); }
    CString GetCaption(int) const override { return CString(); }
    LONG GetCode() const override { return m_nCode; }

private:
    LONG m_nCode;
};

// A closed question: responses by id (id i at position i - 1), and those of its linked questions after its own.
class CStateTestQuestion : public CQuestion {
public:
    // Both lists go into one vector, and m_nOwnCount marks the border between them. With own codes
    // {10, 20, 30} and linked codes {40, 50} the vector has five entries and the border is 3:
    // positions 0 to 2 are the question's own, 3 and 4 the linked ones. The order of the two loops
    // matters, as the border would otherwise cut the wrong end.
    CStateTestQuestion(LONG nCode, std::vector<LONG> arrOwnCodes, std::vector<LONG> arrLinkedCodes)
        : m_nCode(nCode), m_nOwnCount(arrOwnCodes.size())
    {
        for (LONG n : arrOwnCodes)
            m_arrResponses.emplace_back(n);
        for (LONG n : arrLinkedCodes)
            m_arrResponses.emplace_back(n);
    }
    LONG GetCodeQuestion() const override { return m_nCode; }
    int GetTypeQuestion() const override { return 1; }
    bool EstMultiple() const override { return false; }
    int GetNbreModaliteIncludingLinkedQuestions() const override { return static_cast<int>(m_arrResponses.size()); }
    // The flag is ignored here: the codes of the linked questions are part of the result whatever
    // the caller passes. The vector is cleared first, so a caller may reuse one.
    void GetAllModalityCodes(std::vector<LONG>& arrCodes, bool) const override
    {
        arrCodes.clear();
        for (const auto& r : m_arrResponses)
            arrCodes.push_back(r.GetCode());
    }
    // The pointers lead into m_arrResponses and hold only as long as this question exists and its
    // vector is left alone. Without the linked responses the loop stops at m_nOwnCount.
    void GetAdrModalities(std::vector<const CModalite*>& arr, bool bIncludingLinked) const override
    {
        arr.clear();
        const size_t nCount = bIncludingLinked ? m_arrResponses.size() : m_nOwnCount;
        for (size_t i = 0; i < nCount; ++i)
            arr.push_back(&m_arrResponses[i]);
    }
    // Ids start at 1 and positions at 0, so id 3 gives position 2. Id 4 is refused although
    // position 3 is filled, because that entry belongs to a linked question. On a miss nPosition
    // is not touched, which the tests check by presetting it.
    bool FindModaliteById(LONG nResponseId, LONG& nPosition) const override
    {
        if (nResponseId < 1 || static_cast<size_t>(nResponseId) > m_nOwnCount)
            return false;
        nPosition = nResponseId - 1;
        return true;
    }

private:
    LONG m_nCode;
    size_t m_nOwnCount;
    std::vector<CStateTestResponse> m_arrResponses;
};

class CStateTestRevision : public CRevision {
public:
    explicit CStateTestRevision(const COleDateTime& odt) : m_odt(odt) {}
    COleDateTime GetDate() const override { return m_odt; }

private:
    COleDateTime m_odt;
};

class CStateTestQuestionnaire : public CQuestionnaire {
public:
    std::vector<CStateTestQuestion> m_arrQuestions;
    std::vector<CStateTestRevision> m_arrRevisions;

    int GetNbreQuestion() const override { return static_cast<int>(m_arrQuestions.size()); }
    // The pointer given back leads into m_arrQuestions, so adding a question afterwards can leave
    // it dangling. On a miss the caller's pointer keeps its value and the result alone tells.
    bool FindQuestionById(LONG lCode, const CQuestion*& pQuestion) const override
    {
        for (const auto& q : m_arrQuestions) {
            if (q.GetCodeQuestion() == lCode) {
                pQuestion = &q;
                return true;
            }
        }
        return false;
    }
    // The same search as the overload above, chosen by the type of the second argument: it gives
    // the zero-based index instead of the question.
    bool FindQuestionById(LONG lCode, int& nIndex) const override
    {
        for (size_t i = 0; i < m_arrQuestions.size(); ++i) {
            if (m_arrQuestions[i].GetCodeQuestion() == lCode) {
                nIndex = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    int GetRevisionCount() const override { return static_cast<int>(m_arrRevisions.size()); }
    // The use of at() makes a wrong index throw instead of reading past the vector. A negative
    // index becomes a huge size_t in the cast and throws as well.
    const CRevision* GetRevision(int nIndex) const override { return &m_arrRevisions.at(static_cast<size_t>(nIndex)); }
};

// The model's own survey state: published nowhere.
class CStateTestSurveyState : public CSurveyTaskSharedState {
public:
    explicit CStateTestSurveyState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    // The web mark is not stored: whatever is set here, IsWebSurvey goes on answering false. A
    // test that needs the mark can't use this class.
    void SetWebSurvey(bool) override {}
    bool IsWebSurvey() const override { return false; }
};

// Question 7 with responses 1..3 (codes 10, 20, 30) and two of a linked question (codes 40, 50).
std::shared_ptr<CStateTestQuestionnaire> SevenQuestionnaire()
{
    // The questionnaire starts without revisions. Tests that need a date add them to
    // m_arrRevisions through the pointer they keep.
    auto p = std::make_shared<CStateTestQuestionnaire>();
    p->m_arrQuestions.emplace_back(7, std::vector<LONG>{10, 20, 30}, std::vector<LONG>{40, 50});
    return p;
}

class SurveyTaskStateTest : public CAssertCounter {
protected:
    CStateTestSurveyState m_state{5};
};

// A quota object alone does not count as a quota. HasQuota wants a question, an allocation for an
// agent, or a minimum that differs from the maximum: 50 and 50 is no quota, 50 and 80 is one.
// HasQuotaQuestions is narrower and becomes true in the last case alone.
TEST_F(SurveyTaskStateTest, HasQuotaNeedsQuestionsATargetRangeOrAnAllocation)
{
    EXPECT_FALSE(m_state.HasQuota());
    EXPECT_FALSE(m_state.HasQuotaQuestions());

    struct Case {
        const char* pszName;
        // A plain function pointer is enough because none of the lambdas in the table captures
        // anything. A case that needs a value from outside would have to have another type here.
        void (*pfnShape)(CQuota&);
        bool bHasQuota;
        bool bHasQuestions;
    };
    const Case kCases[] = {
        {"an empty quota object", [](CQuota&) {}, false, false},
        {"equal non-zero targets", [](CQuota& q) { q.SetMinimumTarget(50); q.SetMaximumTargetCount(50); }, false, false},
        {"one personal allocation",
         [](CQuota& q) { q.SetAllocationForFexaAgent(3, std::make_shared<CQuotaAllocation>()); }, true, false},
        {"one web allocation", [](CQuota& q) { q.SetAllocationForWebAgent(4, std::make_shared<CQuotaAllocation>()); },
         true, false},
        {"differing targets", [](CQuota& q) { q.SetMinimumTarget(50); q.SetMaximumTargetCount(80); }, true, false},
        {"a question",
         [](CQuota& q) {
             // The question gets its code before it is moved into the quota, since pQuestion must
             // not be used after the move.
             auto pQuestion = std::make_unique<CQuotaQuestion>();
             pQuestion->SetCodeQuestion(7);
             q.AddQuestion(0, std::move(pQuestion));
         },
         true, true},
    };
    // Each case gets a new quota but goes into the same state, so every SetQuota also replaces the
    // quota of the case before it.
    for (const Case& c : kCases) {
        auto pQuota = std::make_shared<CQuotaQel>(5);
        c.pfnShape(*pQuota);
        m_state.SetQuota(pQuota);
        EXPECT_EQ(pQuota, m_state.GetQuota()) << c.pszName;
        EXPECT_EQ(c.bHasQuota, m_state.HasQuota()) << c.pszName;
        EXPECT_EQ(c.bHasQuestions, m_state.HasQuotaQuestions()) << c.pszName;
    }
    // A writer of the quota already holding QuotaLock may set it again.
    {
        CWriteLockGuard guard(m_state.GetQuotaLock());
        m_state.SetQuota(nullptr);
    }
    // The last case left both answers true, so this shows that setting null really takes the quota
    // away.
    EXPECT_FALSE(m_state.HasQuota());
    // No step above may assert, and that includes setting the quota with its lock already held by
    // the same thread.
    EXPECT_EQ(0, g_nAsserts.load());
}

TEST_F(SurveyTaskStateTest, TheRevisionDateIsTheLastRevisionsOrNull)
{
    // Two different gaps lead to the same null date: here there is no questionnaire at all, and
    // further down there is one that has no revisions.
    EXPECT_EQ(COleDateTime::null, m_state.GetLatestRevisionDate().GetStatus());
    auto pQuestionnaire = SevenQuestionnaire();
    m_state.SetQuestionnaire(pQuestionnaire);
    EXPECT_EQ(COleDateTime::null, m_state.GetLatestRevisionDate().GetStatus());
    // The days are out of order, so the expected 5 April shows that the place in the list decides
    // and not the latest date, which would be 9 April. The revisions are added after
    // SetQuestionnaire, so a date remembered at that moment would fail the test.
    for (int nDay : {3, 9, 5})
        pQuestionnaire->m_arrRevisions.emplace_back(COleDateTime(2026, 4, nDay, 8, 30, 0));
    const COleDateTime odt = m_state.GetLatestRevisionDate();
    EXPECT_EQ(COleDateTime::valid, odt.GetStatus());
    EXPECT_EQ(COleDateTime(2026, 4, 5, 8, 30, 0), odt);
}

TEST_F(SurveyTaskStateTest, ResponsePositionsAndCodes)
{
    m_state.SetQuestionnaire(SevenQuestionnaire());
    // The value 99 is no position in this questionnaire, so finding it again later proves that a
    // failed search wrote nothing.
    LONG nPosition = 99;
    EXPECT_TRUE(m_state.FindResponseIndex(7, 3, nPosition));
    EXPECT_EQ(2, nPosition);
    // Response ids of 0 or below and unknown ones find nothing and leave the position.
    for (LONG nResponse : {0, -4, 4}) {
        nPosition = 99;
        EXPECT_FALSE(m_state.FindResponseIndex(7, nResponse, nPosition)) << nResponse;
        EXPECT_EQ(99, nPosition) << nResponse;
    }
    // An unknown response id is an ordinary miss and must not assert, unlike the unknown question
    // and the bad positions below.
    EXPECT_EQ(0, g_nAsserts.load());

    // Positions count the linked question's responses too.
    LONG nCode = -1;
    EXPECT_TRUE(m_state.GetResponseCodeAt(7, 0, nCode));
    EXPECT_EQ(10, nCode);
    // Position 4 is the last of the five entries, the second response of the linked question.
    // FindResponseIndex could not have led here, as it stops at the three own responses.
    EXPECT_TRUE(m_state.GetResponseCodeAt(7, 4, nCode));
    EXPECT_EQ(50, nCode);
    EXPECT_EQ(0, g_nAsserts.load());
    // There are five entries, so 5 is the first position past the end and -1 the first one below
    // the start. Both are refused, and the code keeps its preset value.
    for (LONG nBad : {5, -1}) {
        nCode = -1;
        EXPECT_FALSE(m_state.GetResponseCodeAt(7, nBad, nCode)) << nBad;
        EXPECT_EQ(-1, nCode);
    }
    // One assertion for each of the two bad positions: a position out of range is a caller's
    // mistake, whereas a missing response id is not.
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());

    // An unknown question and a state without questionnaire are faults: an assertion each, then false.
    g_nAsserts = 0;
    EXPECT_FALSE(m_state.FindResponseIndex(8, 1, nPosition));
    EXPECT_FALSE(m_state.GetResponseCodeAt(8, 0, nCode));
    // Question 7 was found before. Once the questionnaire is gone, the same calls must fail
    // instead of answering from anything remembered.
    m_state.SetQuestionnaire(nullptr);
    EXPECT_FALSE(m_state.FindResponseIndex(7, 1, nPosition));
    EXPECT_FALSE(m_state.GetResponseCodeAt(7, 0, nCode));
    EXPECT_EQ(AssertsInDebug(4), g_nAsserts.load());
}

TEST_F(SurveyTaskStateTest, SurveyLockIsTheParentOfTheQuotaLock)
{
    // Taking the root as writer while holding its child is a fault; QuotaLock, linked last, is the child
    // the root checks.
    struct Case {
        const char* pszName;
        // A reference, because the lock under test has to be the very one that belongs to m_state.
        CReaderWriterLock& lock;
        int nAsserts;
    };
    const Case kCases[] = {
        {"QuotaLock", m_state.GetQuotaLock(), AssertsInDebug(1)},
        {"SurveyDataLock", m_state.GetSurveyDataLock(), 0},
        {"FraudDetectionLock", m_state.GetFraudDetectionLock(), 0},
    };
    for (const Case& c : kCases) {
        // The count starts again for each lock, otherwise the assertion from the QuotaLock case
        // would be added to the cases after it.
        g_nAsserts = 0;
        {
            // The wrong order is taken here on purpose: first the child as reader, then the root
            // as writer. The inner braces release both locks before the count is compared.
            CReadLockGuard child(c.lock);
            CWriteLockGuard root(m_state.GetSurveyLock());
            // The wrong order is reported but not refused: the root lock is still granted.
            EXPECT_TRUE(root.IsLocked()) << c.pszName;
        }
        EXPECT_EQ(c.nAsserts, g_nAsserts.load()) << c.pszName;
    }
    // Parent before child is the order to take them in.
    g_nAsserts = 0;
    {
        CWriteLockGuard root(m_state.GetSurveyLock());
        CWriteLockGuard quota(m_state.GetQuotaLock());
        EXPECT_TRUE(quota.IsLocked());
    }
    EXPECT_EQ(0, g_nAsserts.load());
}

TEST_F(SurveyTaskStateTest, StatesAreNeverEqualAndTheirCounterIsOutputOnly)
{
    // The other state has the same task id, 5, so the result below can't come from differing ids.
    CStateTestSurveyState other(5);
    // Both overloads answer false and assert once each, which makes the two assertions expected
    // below. Comparing states at all is treated as a mistake.
    EXPECT_FALSE(m_state.IsEqual(other));
    EXPECT_FALSE(m_state.IsEqual(static_cast<const CXmlSerializable*>(&m_state)));
    EXPECT_EQ(AssertsInDebug(2), g_nAsserts.load());

    m_state.SetInterviewsCompletedCount(7);
    const std::string strXml = xmltest::Xml(m_state);
    EXPECT_NE(std::string::npos, strXml.find("InterviewsCompletedCount=\"7\"")) << strXml;
    // Position 0 means that the state writes its own element as the outermost one, with nothing
    // before it.
    EXPECT_EQ(0u, strXml.find("<ObjectState")) << strXml;
    m_state.LoadFromXml(xmltest::Parse(u"<ObjectState InterviewsCompletedCount=\"40\"/>").get());
    // The text read just before says 40, yet the count stays at 7: the attribute is written but
    // not taken in on loading.
    EXPECT_EQ(7, m_state.GetInterviewsCompletedCount());
}

TEST_F(SurveyTaskStateTest, FraudDetectionFiguresAreKeptWhole)
{
    CFraudDetectionState figures;
    figures.m_dDurationMedian = 312.5;
    figures.m_dSpeedMedian = 0.8;
    figures.m_nCountAtLastComputation = 40;
    figures.m_arrOpposedCoefficients = {0.25, -1};
    // Before anything is set, the state gives the same figures as a default-constructed object, so
    // callers need no check for absent ones.
    EXPECT_EQ(CFraudDetectionState(), m_state.GetFraudDetectionState());
    m_state.SetFraudDetectionState(figures);
    EXPECT_EQ(figures, m_state.GetFraudDetectionState());
}

class SurveyTaskAccessTest : public CAssertCounter {
protected:
    // The master key is set through a free function and outlives the test object. Clearing it
    // here, which also happens after a failed ASSERT, keeps it from reaching the next test, and
    // one test of this fixture relies on starting without a key.
    void TearDown() override
    {
        SetMasterEncryptionKey(CString());
        CAssertCounter::TearDown();
    }
};

TEST_F(SurveyTaskAccessTest, WithoutStateTheAccessorsGiveTheirNeutralResults)
{
    // Ids 0 (a default task) and -1 (a new one) have no state and need none; a stored survey (Id 5)
    // without one is a fault, each accessor asserting once.
    for (const LONG nId : {0L, -1L, 5L}) {
        g_nAsserts = 0;
        CSurveyTask survey;
        survey.SetId(nId);
        EXPECT_EQ(0, survey.GetInterviewsCompletedCount());
        EXPECT_FALSE(survey.SetInterviewsCompletedCount(3));
        EXPECT_FALSE(survey.SetWebSurvey(true));
        EXPECT_FALSE(survey.IsWebSurvey());
        // This differs from the state's own answer: the state gives a date with null status,
        // whereas a survey without a state gives a valid date of value 0, which is 30 December
        // 1899 in OLE dates. Checking the status alone would not reveal it.
        const COleDateTime odt = survey.GetRevisionDate();
        EXPECT_EQ(COleDateTime::valid, odt.GetStatus());
        EXPECT_EQ(0.0, static_cast<DATE>(odt));
        EXPECT_EQ(nullptr, survey.GetQuestionnaire());
        EXPECT_FALSE(survey.SetQuota(std::make_shared<CQuotaQel>(nId)));
        EXPECT_EQ(nullptr, survey.GetQuota());
        EXPECT_FALSE(survey.HasQuota());
        EXPECT_FALSE(survey.HasQuotaQuestions());
        EXPECT_FALSE(survey.SetVisualiseDataHandle(std::make_shared<int>(1)));
        EXPECT_EQ(nullptr, survey.GetVisualiseDataHandle());
        EXPECT_FALSE(survey.SetSemiOpenWindow(nullptr));
        // The 13 stands for the thirteen accessor calls since the survey was created, one
        // assertion each. Whoever adds or removes a call above has to change it.
        EXPECT_EQ(nId > 0 ? AssertsInDebug(13) : 0, g_nAsserts.load()) << nId;
        // The locks handed out guard nothing, but they are locks of the object's own.
        CSurveyTask other;
        EXPECT_NE(&survey.GetSurveyLock(), &other.GetSurveyLock());
        EXPECT_NE(&survey.GetQuotaLock(), &survey.GetSurveyLock());
        // The lock must work and not merely exist, so that callers can take it without first
        // asking whether there is a state.
        CWriteLockGuard guard(survey.GetQuotaLock());
        EXPECT_TRUE(guard.IsLocked());
    }
}

TEST_F(SurveyTaskAccessTest, AStoredSurveyAndItsCopiesReachOneState)
{
    CSurveyTask survey;
    survey.SetId(9);
    // Lock gives the survey its state, since the id alone does not. It comes before the copy, so
    // that the copy takes over the same state.
    survey.Lock();
    const CSurveyTask copy(survey);
    const auto pState = survey.GetSurveyState();
    ASSERT_NE(nullptr, pState);
    auto pQuota = std::make_shared<CQuotaQel>(9);
    pQuota->SetAllocationForWebAgent(2, std::make_shared<CQuotaAllocation>());
    // The copy is const and can still set the quota, because the setter changes the shared state
    // and not the task. Writing through the copy and reading through the original shows that both
    // reach the same object.
    EXPECT_TRUE(copy.SetQuota(pQuota));
    EXPECT_EQ(pQuota, survey.GetQuota());
    EXPECT_TRUE(survey.HasQuota());
    // The addresses are compared because a lock taken through one copy protects the state only if
    // every copy hands out that same lock.
    EXPECT_EQ(&pState->GetSurveyLock(), &copy.GetSurveyLock());
    EXPECT_EQ(&pState->GetQuotaLock(), &copy.GetQuotaLock());
    auto pQuestionnaire = SevenQuestionnaire();
    pQuestionnaire->m_arrRevisions.emplace_back(COleDateTime(2025, 12, 1, 0, 0, 0));
    pState->SetQuestionnaire(pQuestionnaire);
    EXPECT_EQ(pQuestionnaire, copy.GetQuestionnaire());
    EXPECT_EQ(COleDateTime(2025, 12, 1, 0, 0, 0), copy.GetRevisionDate());
    auto pHandle = std::make_shared<int>(4);
    EXPECT_TRUE(copy.SetVisualiseDataHandle(pHandle));
    EXPECT_EQ(pHandle, survey.GetVisualiseDataHandle());
    EXPECT_EQ(0, g_nAsserts.load());
}

TEST_F(SurveyTaskAccessTest, EncryptionKeysNeedTheMasterKey)
{
    CSurveyTask survey;
    // Without a master key no key is made, and the next line checks that the failed attempt leaves
    // none behind.
    EXPECT_FALSE(survey.GenerateEncryptionKey(CSurveyTask::KEY_DATA));
    EXPECT_FALSE(survey.HasEncryptionKey(CSurveyTask::KEY_DATA));

    SetMasterEncryptionKey(u"master of the survey test");
    ASSERT_TRUE(survey.GenerateEncryptionKey(CSurveyTask::KEY_DATA));
    ASSERT_TRUE(survey.GenerateEncryptionKey(CSurveyTask::KEY_ANONYMIZED_DATA));
    const std::vector<BYTE> arrData = survey.GetEncryptionKeyData(CSurveyTask::KEY_DATA);
    const std::vector<BYTE> arrAnonymized = survey.GetEncryptionKeyData(CSurveyTask::KEY_ANONYMIZED_DATA);
    EXPECT_FALSE(arrData.empty());
    // Each kind of key has bytes of its own. Equal bytes would mean that one key serves both the
    // data and the anonymized data.
    EXPECT_NE(arrData, arrAnonymized);
    // The stored bytes open again under the same master key.
    CEncryptionKey reopened(arrData.data(), arrData.size(), GetMasterEncryptionKey());
    EXPECT_TRUE(reopened.Open());
}

std::vector<BYTE> ZipOf(const std::vector<std::u16string>& arrNames)
{
    HZIP hZip = CreateZipZ(1 << 20, ZIP_MEMORY);
    // Each entry holds the single byte "x", since the test is about names and not contents. The
    // entries keep the order of arrNames, and the expected report names follow it.
    for (const auto& strName : arrNames)
        ZipAdd(hZip, CString(strName.c_str()), "x", 1, ZIP_MEMORY);
    void* pBuffer = nullptr;
    unsigned long nLength = 0;
    ZipGetMemory(hZip, &pBuffer, &nLength);
    // The bytes are copied before CloseZipZ, because the buffer belongs to the open archive and
    // goes away with it.
    std::vector<BYTE> arr(static_cast<BYTE*>(pBuffer), static_cast<BYTE*>(pBuffer) + nLength);
    CloseZipZ(hZip);
    return arr;
}

TEST(VxScriptReports, TheScriptsReportDefinitionsNameTheReports)
{
    CVxScriptTask task;
    CMemFile script;
    // Three of the seven entries count. The folder "reports/" and the ending ".rdl" match in any
    // case and are cut off, and the rest is put in lower case with its subfolder:
    // "Reports/Sub/Week.RDL" becomes "sub/week". "reports/.rdl" leaves an empty name, which is
    // kept. The others lack the folder at the start of the path or have another ending.
    script.SetData(ZipOf({u"project.xml", u"reports/Calls.rdl", u"Reports/Sub/Week.RDL", u"reports/.rdl",
                          u"reports.rdl", u"reports/notes.txt", u"old/reports/x.rdl"}));
    // Without a state there is nowhere to put them.
    EXPECT_FALSE(task.LoadScript(script));

    task.SetId(4);
    task.Lock();
    // GetState gives the general type, and the report names exist only in the VxScript state. A
    // state of another type would become null here and stop the test at the next line.
    const auto pState = std::dynamic_pointer_cast<CVxScriptTaskSharedState>(task.GetState());
    ASSERT_NE(nullptr, pState);
    ASSERT_TRUE(task.LoadScript(script));
    ASSERT_NE(nullptr, pState->GetReportNames());
    EXPECT_EQ((std::vector<CString>{u"calls", u"sub/week", u""}), *pState->GetReportNames());

    // Bytes that are no archive keep the names there are.
    CMemFile broken;
    broken.SetData({'n', 'o', 't', ' ', 'z', 'i', 'p'});
    EXPECT_FALSE(task.LoadScript(broken));
    // The three names from the good script are still there, the empty one included.
    EXPECT_EQ(3, pState->GetReportNameCount());
}

}  // namespace
