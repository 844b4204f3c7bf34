// Survey tasks: their defaults, copy and assignment (the Guid stays behind), equality (requirements as a
// set; the Guid and the extended properties left out), the "SurveyTask" element with its computed
// "WebSurvey", the property-list form, the extended properties, and the look-ups over the web connections
// and contact lists.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/groups/webconnection.h"
#include "model/lists/contactlist.h"
#include "model/tasks/surveytask.h"
#include "model/tests/modeltestutil.h"
#include "model/tests/xmltestutil.h"
#include "platform/timeutil.h"
#include "tevcmn/propertylist.h"

namespace {

using xmltest::AssertsInDebug;
using xmltest::Parse;
using xmltest::U8;

// A survey state whose web publication the test sets.
class CPublishedSurveyState : public CSurveyTaskSharedState {
public:
    explicit CPublishedSurveyState(LONG nTaskId) : CSurveyTaskSharedState(nTaskId) {}
    void SetWebSurvey(bool bWebSurvey) override { m_bWebSurvey = bWebSurvey; }
    bool IsWebSurvey() const override { return m_bWebSurvey; }

private:
    // Starts false, so a survey with a new state counts as unpublished until a test sets the flag.
    std::atomic<bool> m_bWebSurvey{false};
};

// Has the signature that SetStateFactory takes. While it is registered, surveys that get a state
// get one whose web flag the tests can switch.
std::shared_ptr<CSurveyTaskSharedState> MakePublishedSurveyState(LONG nTaskId)
{
    return std::make_shared<CPublishedSurveyState>(nTaskId);
}

class SurveyTaskBaseTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        xmltest::CAssertCounter::SetUp();
        CSurveyTask::SetStateFactory(&MakePublishedSurveyState);
    }
    void TearDown() override
    {
        // The factory, the connections and the lists are static and outlive the fixture. Left in
        // place, a connection publishing survey 12 or a busy list of task 12 would change the
        // look-ups of a later test, since most tests use the same ID. The base class is torn down
        // last, in the reverse order of SetUp.
        CSurveyTask::SetStateFactory(nullptr);
        CWebConnection::EraseAll();
        CContactList::EraseAll();
        xmltest::CAssertCounter::TearDown();
    }

    // New tasks take their creation and modification times from the clock, to the second.
    CTestClock m_clock;

    // A stored survey (with its state) whose fields all differ from the defaults.
    static std::unique_ptr<CSurveyTask> FullSurvey(LONG nId = 12)
    {
        auto pSurvey = std::make_unique<CSurveyTask>();
        pSurvey->SetId(nId);
        pSurvey->SetName(u"Brand study");
        // Locking is what sets this survey apart from the loose ones in the tests below, which
        // have no state even with an ID and a name. The ID is set first because the state is made
        // for a task ID.
        pSurvey->Lock();
        pSurvey->SetQuotaMinimumTargetCount(40);
        pSurvey->SetQuotaMaximumTargetCount(60);
        pSurvey->SetInterviewStorage(1);
        pSurvey->SetDataEncryption(3);
        pSurvey->SetDatabaseConnectionConfigurationId(8);
        pSurvey->SetKeepIncompletes(true);
        pSurvey->SetAllowBlock(true);
        pSurvey->SetProgressionType(4);
        pSurvey->SetInterviewFilterBefore(COleDateTime(2026, 3, 4, 5, 6, 7));
        pSurvey->SetInterviewFilterCallbackBehavior(2);
        pSurvey->SetFeedbackType(5);
        pSurvey->SetQuestionTelephone(u"Q_PHONE");
        pSurvey->SetQuestionEmail(u"Q_MAIL");
        pSurvey->SetWebLiveEndDate(COleDateTime(2026, 12, 31, 23, 0, 0));
        CSurveySkillMinimumArray arrSkills;
        // In this text "|" separates requirements and ";" the pieces of one: question, response,
        // then entries as key:skill:minimum. The second requirement, for 3 and 4, thus has two
        // entries. Keys 5 and 6 differ from their skills 7 and 8 while key 9 equals its skill,
        // which lets the tests see where a key is lost.
        SkillMinimumsFromText(arrSkills, u"1;2;5:7:2|3;4;6:8:1;9:9:3");
        pSurvey->SetSkillMinimums(arrSkills);
        return pSurvey;
    }

    static void AddList(LONG nId, LONG nTaskId)
    {
        auto pList = std::make_shared<CContactList>(nId);
        CString strName;
        strName.Format(u"List %ld", nId);
        pList->SetName(strName);
        // Target type and target ID together tie the list to the task; the look-up for idle lists
        // depends on them.
        pList->SetTargetType(CContactListBase::TARGET_TASK);
        pList->SetTargetId(nTaskId);
        EXPECT_TRUE(CContactList::Add(pList, true));
    }

    // Sets a Guid by reading an element that has no other attribute. The remaining fields compared
    // by IsEqualTo stay as they are, which the "Guid" row of the equality test relies on. Callers
    // that want just the side effect ignore the result.
    static CGuid GuidFromXml(CSurveyTask& survey, const char16_t* pszGuid)
    {
        survey.LoadFromXml(Parse(CString(u"<SurveyTask Guid=\"") + pszGuid + u"\"/>").get());
        return survey.GetGuid();
    }

    static std::vector<std::string> Keys(const CString& strList) { return modeltest::PropertyKeys(strList); }
};

constexpr const char16_t* kSurveyGuid = u"{0123ABCD-0001-0002-0304-05060708090A}";

}  // namespace

TEST_F(SurveyTaskBaseTest, NewSurveyHasTheKindsDefaults)
{
    const CSurveyTask survey;
    EXPECT_EQ(static_cast<SHORT>(EObjectType::SurveyTask), survey.GetObjectType());
    EXPECT_EQ(0, survey.GetTaskKind());
    EXPECT_EQ(CString(u".qex"), survey.GetFileExtension());
    EXPECT_EQ(0, survey.GetApplicationId());
    EXPECT_EQ(CString(u"Survey"), survey.GetTaskKindName());
    EXPECT_TRUE(survey.IsSurveyTask() && !survey.IsVBScriptTask() && !survey.IsVxScriptTask());
    EXPECT_EQ(0, survey.GetLockKeepId());
    EXPECT_EQ(0, survey.GetQuotaMinimumTargetCount());
    EXPECT_EQ(0, survey.GetQuotaMaximumTargetCount());
    // 2 is also the value that the property-list reader falls back to when it meets a storage
    // number out of range.
    EXPECT_EQ(2, survey.GetInterviewStorage());
    EXPECT_EQ(0, survey.GetDataEncryption());
    EXPECT_EQ(-1, survey.GetDatabaseConnectionConfigurationId());
    EXPECT_FALSE(survey.IsKeepIncompletes() || survey.IsAllowBlock());
    EXPECT_EQ(1, survey.GetProgressionType());
    EXPECT_FALSE(survey.HasInterviewFilter());
    EXPECT_EQ(1, survey.GetInterviewFilterCallbackBehavior());
    EXPECT_EQ(0, survey.GetFeedbackType());
    EXPECT_TRUE(survey.GetGuid().IsNull());
    // The date has the status null, so the test asks for the status and not for a particular date
    // value.
    EXPECT_EQ(COleDateTime::null, survey.GetWebLiveEndDate().GetStatus());
    EXPECT_FALSE(survey.HasSkillMinimums());
    EXPECT_EQ(CString(), survey.GetSkillsText(false));
    EXPECT_TRUE(survey.GetQuestionEmail().IsEmpty() && survey.GetQuestionTelephone().IsEmpty());
    EXPECT_EQ(CString(u"SurveyTask"), survey.GetXmlClassName());
}

TEST_F(SurveyTaskBaseTest, CopiesAndAssignmentsTakeEveryFieldButTheGuid)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    pSurvey->GetExtendedProperties().SetSpeederThreshold(2.5);
    GuidFromXml(*pSurvey, kSurveyGuid);
    // Without a Guid in the source, the null Guid of the copy would prove nothing.
    ASSERT_FALSE(pSurvey->GetGuid().IsNull());

    const CSurveyTask copy(*pSurvey);
    EXPECT_TRUE(copy.GetGuid().IsNull());
    EXPECT_TRUE(copy.IsEqualTo(*pSurvey));
    EXPECT_EQ(pSurvey->GetSkillsText(false), copy.GetSkillsText(false));
    // Compared separately because IsEqualTo leaves the extended properties out: a copy that lost
    // them would still count as equal.
    EXPECT_FALSE(copy.GetExtendedProperties() != pSurvey->GetExtendedProperties());
    EXPECT_EQ(CString(u"Q_PHONE"), copy.GetQuestionTelephone());
    EXPECT_TRUE(copy.GetWebLiveEndDate() == pSurvey->GetWebLiveEndDate());

    // Assignment keeps the target's own Guid, and a self-assignment changes nothing.
    CSurveyTask target;
    // The target gets a Guid different from the source's, so the check after the assignment can
    // tell a kept Guid from a copied and from a cleared one.
    const CGuid guidTarget = GuidFromXml(target, u"{11111111-2222-3333-4444-555555555555}");
    target = *pSurvey;
    EXPECT_TRUE(target.GetGuid() == guidTarget);
    EXPECT_TRUE(target.IsEqualTo(*pSurvey));
    // Assigning through a reference keeps compilers from warning about the obvious
    // self-assignment. An assignment that cleared its requirements before copying them would lose
    // them here, which the skills text below would show.
    CSurveyTask& self = target;
    target = self;
    EXPECT_TRUE(target.IsEqualTo(*pSurvey));
    EXPECT_EQ(pSurvey->GetSkillsText(false), target.GetSkillsText(false));
}

TEST_F(SurveyTaskBaseTest, EqualityLeavesOutGuidAndExtendedPropertiesAndMatchesRequirementsAsASet)
{
    const std::unique_ptr<CSurveyTask> pBase = FullSurvey();
    // Each row applies one change to a copy of the full survey. The filter dates are built from
    // m_dt, which counts days, so 0.4 / 86400 is 0.4 seconds. The two rows put the tolerance
    // between 0.4 and 0.6 seconds: the first date still counts as equal, the second does not. A
    // field added to the comparison needs a row here.
    const struct {
        const char* pszCase;
        std::function<void(CSurveyTask&)> change;
        bool bEqual;
    } cases[] = {
        {"nothing", [](CSurveyTask&) {}, true},
        {"requirements in another order",
         [](CSurveyTask& s) {
             // Swaps the two requirements and also the two entries of the one for 3 and 4. The
             // entries end up in the same map either way; the requirements really are stored in
             // another order.
             CSurveySkillMinimumArray arr;
             SkillMinimumsFromText(arr, u"3;4;9:9:3;6:8:1|1;2;5:7:2");
             s.SetSkillMinimums(arr);
         },
         true},
        {"Guid", [](CSurveyTask& s) { GuidFromXml(s, kSurveyGuid); }, true},
        {"extended property", [](CSurveyTask& s) { s.GetExtendedProperties().SetSpeederBehaviour(2); }, true},
        {"filter date 0.4 s later",
         [](CSurveyTask& s) { s.SetInterviewFilterBefore(COleDateTime(s.GetInterviewFilterBefore().m_dt + 0.4 / 86400)); },
         true},
        {"filter date 0.6 s later",
         [](CSurveyTask& s) { s.SetInterviewFilterBefore(COleDateTime(s.GetInterviewFilterBefore().m_dt + 0.6 / 86400)); },
         false},
        {"filter date null",
         [](CSurveyTask& s) {
             // A null date against a real one is a difference, whatever number the null date still
             // holds.
             COleDateTime odt;
             odt.SetStatus(COleDateTime::null);
             s.SetInterviewFilterBefore(odt);
         },
         false},
        {"web end date", [](CSurveyTask& s) { s.SetWebLiveEndDate(COleDateTime(2027, 1, 1, 0, 0, 0)); }, false},
        {"e-mail question in other case", [](CSurveyTask& s) { s.SetQuestionEmail(u"q_mail"); }, false},
        {"telephone question", [](CSurveyTask& s) { s.SetQuestionTelephone(u"Q_TEL"); }, false},
        {"one requirement fewer",
         [](CSurveyTask& s) {
             // Works on a copy of the array and sets it back, so the survey ends up with one
             // requirement against the base's two.
             CSurveySkillMinimumArray arr = s.GetSkillMinimums();
             arr.pop_back();
             s.SetSkillMinimums(arr);
         },
         false},
        {"a requirement's minimum",
         [](CSurveyTask& s) { s.GetSkillMinimums()[0].GetSkillMinimums().begin()->second.m_nMinimumValue = 9; }, false},
        {"minimum target", [](CSurveyTask& s) { s.SetQuotaMinimumTargetCount(41); }, false},
        {"maximum target", [](CSurveyTask& s) { s.SetQuotaMaximumTargetCount(61); }, false},
        {"storage", [](CSurveyTask& s) { s.SetInterviewStorage(2); }, false},
        {"encryption", [](CSurveyTask& s) { s.SetDataEncryption(0); }, false},
        {"database configuration", [](CSurveyTask& s) { s.SetDatabaseConnectionConfigurationId(-1); }, false},
        {"incompletes", [](CSurveyTask& s) { s.SetKeepIncompletes(false); }, false},
        {"blocking", [](CSurveyTask& s) { s.SetAllowBlock(false); }, false},
        {"progression", [](CSurveyTask& s) { s.SetProgressionType(1); }, false},
        {"feedback", [](CSurveyTask& s) { s.SetFeedbackType(0); }, false},
        {"callback behaviour", [](CSurveyTask& s) { s.SetInterviewFilterCallbackBehavior(1); }, false},
        {"name (task part)", [](CSurveyTask& s) { s.SetName(u"Other"); }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy per row keeps the changes from adding up. The copy has no Guid and neither
        // does the base, so the "Guid" row differs in that alone.
        CSurveyTask changed(*pBase);
        c.change(changed);
        // The four calls ask the same question from both sides and through the pointer and general
        // forms. They must agree in every row, so a field added to one form has to count in the
        // others too.
        EXPECT_EQ(c.bEqual, changed.IsEqualTo(*pBase)) << c.pszCase;
        EXPECT_EQ(c.bEqual, pBase->IsEqualTo(changed)) << c.pszCase;
        EXPECT_EQ(c.bEqual, changed.IsEqual(pBase.get())) << c.pszCase;
        EXPECT_EQ(c.bEqual, changed.Equals(*pBase)) << c.pszCase;
    }
    EXPECT_TRUE(pBase->IsEqualTo(*pBase));
    // A null pointer is an allowed argument and compares unequal.
    EXPECT_FALSE(pBase->IsEqual(nullptr));

    // With equal counts a requirement that occurs twice is matched by a single equal one: the set test
    // looks one way only.
    CSurveyTask twice(*pBase), mixed(*pBase);
    CSurveySkillMinimumArray arrTwice, arrMixed;
    SkillMinimumsFromText(arrTwice, u"1;2;5:7:2|1;2;5:7:2");
    SkillMinimumsFromText(arrMixed, u"1;2;5:7:2|3;4;6:8:1");
    twice.SetSkillMinimums(arrTwice);
    mixed.SetSkillMinimums(arrMixed);
    // Both surveys have two requirements, so the counts pass. The two equal ones of "twice" both
    // find 1;2;5:7:2 in "mixed". The other way round, 3;4;6:8:1 finds no partner in "twice". The
    // requirements of the object asked are the ones looked up.
    EXPECT_TRUE(twice.IsEqualTo(mixed));
    EXPECT_FALSE(mixed.IsEqualTo(twice));
}

TEST_F(SurveyTaskBaseTest, XmlCarriesTheFieldsAndTheComputedWebSurvey)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    const std::string strXml = xmltest::Xml(*pSurvey);
    // The parts are searched one by one, so the order of the attributes is not fixed here. The
    // leading space makes the whole attribute name match and not the tail of a longer one. In the
    // "Skills" part, the stored key 5 of skill 7 does not appear.
    for (const char* pszPart :
         {"<SurveyTask ", " QuotaMinimumTargetCount=\"40\"", " QuotaMaximumTargetCount=\"60\"", " InterviewStorage=\"1\"",
          " DataEncryption=\"3\"", " DatabaseConnectionConfiguration=\"8\"", " KeepIncompletes=\"true\"",
          " IsAllowBlock=\"true\"", " ProgressionType=\"4\"", " FeedbackType=\"5\"",
          " InterviewFilterCallbackBehavior=\"2\"", " WebSurvey=\"false\"",
          "<Skills><SurveySkillMinimum CodeQuestion=\"1\" CodeResponse=\"2\"><SkillMinimums>"
          "<SkillMinimum MinimumValue=\"2\" SkillId=\"7\" /></SkillMinimums></SurveySkillMinimum>"})
        EXPECT_NE(std::string::npos, strXml.find(pszPart)) << pszPart << " in " << strXml;
    // The fields that travel in the property list only.
    for (const char* pszAbsent : {"Q_PHONE", "Q_MAIL", "WebLiveEndDate", "ExpProp"})
        EXPECT_EQ(std::string::npos, strXml.find(pszAbsent)) << pszAbsent;

    // "WebSurvey" follows the state; reading it back leaves the state alone.
    ASSERT_TRUE(pSurvey->SetWebSurvey(true));
    const std::string strPublished = xmltest::Xml(*pSurvey);
    EXPECT_NE(std::string::npos, strPublished.find(" WebSurvey=\"true\""));
    CSurveyTask read(*pSurvey);
    read.LoadFromXml(Parse(u"<SurveyTask WebSurvey=\"false\"/>").get());
    EXPECT_TRUE(pSurvey->IsWebSurvey());

    // Everything else reads back; the copy above was made before and keeps no Guid. The reader is made a
    // second later, so its own creation and modification times differ from the survey's.
    m_clock.Advance(1000);
    CSurveyTask fresh;
    fresh.LoadFromXml(Parse(CString::FromUtf8(strPublished.c_str())).get());
    // The text says WebSurvey="true", but this survey has no state to keep the flag in.
    EXPECT_FALSE(fresh.IsWebSurvey());
    // Requirements read from XML are keyed by their skills, so they differ from the stored rows' keys.
    EXPECT_EQ(CString(u"1;2;7:7:2|3;4;8:8:1;9:9:3"), fresh.GetSkillsText(false));
    EXPECT_FALSE(fresh.IsEqualTo(*pSurvey));
    // From here on, the differences that XML leaves are removed group by group: first the keys,
    // then the questions and the web end date, then the dates. Equality may come true at the last
    // step and not earlier. A newly compared field that XML does not carry must be copied here
    // too.
    fresh.SetSkillMinimums(pSurvey->GetSkillMinimums());
    EXPECT_FALSE(fresh.IsEqualTo(*pSurvey));  // the questions and the web end date are not in XML
    fresh.SetQuestionEmail(pSurvey->GetQuestionEmail());
    fresh.SetQuestionTelephone(pSurvey->GetQuestionTelephone());
    fresh.SetWebLiveEndDate(pSurvey->GetWebLiveEndDate());
    // Once a standard call-result template is in force (any earlier test may have set one) the XML carries
    // the results in force, which read back as the task's own.
    fresh.SetCallResultSettings(pSurvey->GetCallResultSettings());
    EXPECT_FALSE(fresh.IsEqualTo(*pSurvey)) << "the dates are written, never read";
    fresh.SetDateCreated(pSurvey->GetDateCreated());
    fresh.SetDateModified(pSurvey->GetDateModified());
    EXPECT_TRUE(fresh.IsEqualTo(*pSurvey)) << strPublished;
    const CGuid guid = GuidFromXml(fresh, kSurveyGuid);
    EXPECT_FALSE(guid.IsNull());
    // The Guid was just read into this survey, and a copy still leaves it behind.
    EXPECT_TRUE(CSurveyTask(fresh).GetGuid().IsNull());

    // An empty "Skills" element empties the requirements.
    fresh.LoadFromXml(Parse(u"<SurveyTask><Skills/></SurveyTask>").get());
    EXPECT_FALSE(fresh.HasSkillMinimums());
}

TEST_F(SurveyTaskBaseTest, DifferencesNameTheDatabaseConfigurationAndNeverTheWebFlag)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    pSurvey->SetWebSurvey(true);
    // One survey is published and the other is not, so the flag does differ. It must still stay
    // out of the difference.
    CSurveyTask loose;  // no state: not published
    loose.SetId(12);
    loose.SetName(u"Brand study");
    std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(pSurvey.get(), &loose));
    EXPECT_EQ(std::string::npos, strDelta.find("WebSurvey")) << strDelta;
    EXPECT_NE(std::string::npos, strDelta.find("DatabaseConnectionConfiguration=\"8\"")) << strDelta;

    // The copy has the same database configuration, 8, and differs in its name. The configuration
    // is written all the same, whereas an unchanged field such as the minimum target is left out.
    CSurveyTask renamed(*pSurvey);
    renamed.SetName(u"Renamed");
    strDelta = U8(CXmlSerializable::WriteDeltaXml(&renamed, pSurvey.get()));
    EXPECT_NE(std::string::npos, strDelta.find("DatabaseConnectionConfiguration=\"8\"")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("QuotaMinimumTargetCount")) << strDelta;
}

TEST_F(SurveyTaskBaseTest, PropertyListWritesTheSurveyKeysInOrderAndReadsThemBack)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    // One value goes in through its typed setter and one as raw text under its number.
    // Detect-after is number 6, written as "10,30"; number 3 is the speeder threshold.
    pSurvey->GetExtendedProperties().SetSpeederDetectAfter({10, 30});
    pSurvey->GetExtendedProperties().SetText(3, u"2.5");
    const CString strList = pSurvey->ToPropertyList();
    std::vector<std::string> vecKeys = Keys(strList);
    const std::vector<std::string> vecSurveyKeys = {
        "Survey",       "TargetMinimum", "TargetMaximum",     "IntvwStorage",   "Encryption", "DbConfig",
        "KeepInc",      "IsAllowBlock",  "Progression",       "FeedbackType",   "Filter",     "FilterCB",
        "WebSurvey",    "Skills",        "Revision",          "QuestionEmail",  "QuestionTelephone",
        "WebLiveEndDate", "ExpProp3",    "ExpProp6"};
    // Guards the iterator arithmetic below: with fewer keys than expected it would point before
    // the beginning of the vector.
    ASSERT_GE(vecKeys.size(), vecSurveyKeys.size());
    // Compares the tail of the list, because the keys of the general task part come before the
    // survey's own. The order of the survey keys is fixed by this, and the extended properties
    // close the list.
    EXPECT_EQ(vecSurveyKeys, std::vector<std::string>(vecKeys.end() - static_cast<long>(vecSurveyKeys.size()), vecKeys.end()));

    CPropertyList list(strList, false);
    EXPECT_EQ(CString(u"1"), list.GetPropertyString(u"Survey"));
    // Unlike XML, this form keeps the map keys: 5:7:2 stays 5:7:2. That is why the survey read
    // back below equals the original without having its requirements set again.
    EXPECT_EQ(CString(u"1;2;5:7:2|3;4;6:8:1;9:9:3"), list.GetPropertyString(u"Skills"));
    EXPECT_EQ(CString(u"10,30"), list.GetPropertyString(u"ExpProp6"));
    EXPECT_EQ(CString(u"2.5"), list.GetPropertyString(u"ExpProp3"));

    CSurveyTask read;
    read.FromPropertyList(strList);
    EXPECT_TRUE(read.IsEqualTo(*pSurvey));
    // IsEqualTo says nothing about the extended properties, so they need a check of their own.
    EXPECT_FALSE(read.GetExtendedProperties() != pSurvey->GetExtendedProperties());
    EXPECT_EQ(CString(u"Q_MAIL"), read.GetQuestionEmail());
    EXPECT_TRUE(read.GetWebLiveEndDate() == pSurvey->GetWebLiveEndDate());
}

TEST_F(SurveyTaskBaseTest, PropertyListReaderTargetsStorageAndAbsentKeys)
{
    // "Target" sets both limits, and the specific keys override it: 50 alone gives 50/50, with a
    // maximum of 80 it gives 50/80, and a minimum of 10 on top gives 10/80. Without any of them,
    // the old maximum of 60 drops to the minimum of 40. For the storage, 1 and 2 are taken, 0 and
    // 3 become 2 with a report, and "x", not being a number, leaves the old 1 without one.
    const struct {
        const char16_t* pszList;
        LONG nMinimum, nMaximum;
        int nStorage;
        int nAsserts;
    } cases[] = {
        // The full survey starts at 40/60 and storage 1.
        {u"Target=50", 50, 50, 1, 0},
        {u"Target=50&TargetMaximum=80", 50, 80, 1, 0},
        {u"Target=50&TargetMinimum=10&TargetMaximum=80", 10, 80, 1, 0},
        // Without any target key the maximum still follows the minimum.
        {u"", 40, 40, 1, 0},
        {u"IntvwStorage=2", 40, 40, 2, 0},
        {u"IntvwStorage=1", 40, 40, 1, 0},
        {u"IntvwStorage=3", 40, 40, 2, 1},
        {u"IntvwStorage=0", 40, 40, 2, 1},
        {u"IntvwStorage=x", 40, 40, 1, 0},
    };
    for (const auto& c : cases) {
        // Every row starts from a new full survey, since the expected values build on its 40/60
        // and storage 1 and the reader changes the object.
        const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
        // Cleared after the survey is built, so that the count covers the reading alone.
        xmltest::g_nAsserts = 0;
        pSurvey->FromPropertyList(CString(u"Id=12&Name=Brand%20study&") + c.pszList);
        const std::string strCase = U8(CString(c.pszList));
        EXPECT_EQ(c.nMinimum, pSurvey->GetQuotaMinimumTargetCount()) << strCase;
        EXPECT_EQ(c.nMaximum, pSurvey->GetQuotaMaximumTargetCount()) << strCase;
        EXPECT_EQ(c.nStorage, pSurvey->GetInterviewStorage()) << strCase;
        EXPECT_EQ(AssertsInDebug(c.nAsserts), xmltest::g_nAsserts) << strCase;
        // Absent keys leave the fields, except the requirements, which go.
        EXPECT_EQ(5, pSurvey->GetFeedbackType()) << strCase;
        EXPECT_EQ(4, pSurvey->GetProgressionType()) << strCase;
        EXPECT_TRUE(pSurvey->HasInterviewFilter()) << strCase;
        EXPECT_EQ(CString(u"Q_PHONE"), pSurvey->GetQuestionTelephone()) << strCase;
        EXPECT_FALSE(pSurvey->HasSkillMinimums()) << strCase;
    }

    // "WebSurvey" goes to the state; without one nothing is kept.
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    CPropertyList input;
    input.SetProperty(u"Id", 12);
    input.SetProperty(u"WebSurvey", true);
    // The entry is a bare skill with neither key nor minimum. It gets the made-up key -1 and the
    // minimum 1, so it is written back in full as -1:7:1.
    input.SetProperty(u"Skills", u"1;2;7");
    pSurvey->FromPropertyList(input.GetString());
    EXPECT_TRUE(pSurvey->IsWebSurvey());
    EXPECT_EQ(CString(u"1;2;-1:7:1"), pSurvey->GetSkillsText(false));
    // Never locked, so there is no state to take the flag, and reading it has no effect.
    CSurveyTask loose;
    loose.FromPropertyList(u"WebSurvey=1");
    EXPECT_FALSE(loose.IsWebSurvey());
}

TEST_F(SurveyTaskBaseTest, StatePropertiesCarryTheCompletedCount)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey();
    pSurvey->SetInterviewsCompletedCount(17);
    CPropertyList list;
    pSurvey->WriteStateProperties(list);
    // The fallback -1 tells an absent key from a count of 0.
    EXPECT_EQ(17, list.GetPropertyLong(u"Sample", -1));

    // A survey with another ID and a count of its own, so a 17 found there can only have come from
    // the list.
    const std::unique_ptr<CSurveyTask> pOther = FullSurvey(13);
    pOther->SetInterviewsCompletedCount(3);
    // A list without "Sample" must leave the count at 3 and not reset it to 0.
    pOther->ReadStateProperties(CPropertyList(u"Other=1", false));
    EXPECT_EQ(3, pOther->GetInterviewsCompletedCount());
    pOther->ReadStateProperties(list);
    EXPECT_EQ(17, pOther->GetInterviewsCompletedCount());
}

TEST_F(SurveyTaskBaseTest, ExtendedPropertiesReadDefaultsAndWriteOnlyOwnValues)
{
    CSurveyTask survey;
    // Nothing has been set on this survey, so the getters below answer with the defaults. These
    // are looked up when asked for and not stored, which is why the property list further down has
    // no key for them.
    const CSurveyTask::CExtendedProperties& properties = survey.GetExtendedProperties();
    EXPECT_EQ(0, properties.GetSpeederBehaviour());
    EXPECT_EQ(1, properties.GetSpeederMeasure());
    EXPECT_DOUBLE_EQ(3.0, properties.GetSpeederThreshold());
    EXPECT_EQ(1, properties.GetSpeederRepeatEvery());
    EXPECT_DOUBLE_EQ(40.0, properties.GetInitialSpeedMedian());
    EXPECT_EQ(std::vector<int32_t>{20}, properties.GetSpeederDetectAfter());
    EXPECT_EQ(0, properties.GetStraightlinerBehaviour());
    EXPECT_EQ(3, properties.GetStraightlinerMinRows());
    EXPECT_EQ(5, properties.GetStraightlinerMinColumns());
    EXPECT_DOUBLE_EQ(0.3, properties.GetOpposedGridDetection());
    EXPECT_DOUBLE_EQ(5.0, properties.GetStraightlinerDetectionPercent());
    EXPECT_EQ(1, properties.GetExitAfterOpposedGrids());
    EXPECT_EQ(1, properties.GetExitAfterNonOpposedGrids());
    EXPECT_DOUBLE_EQ(2.0, properties.GetNonOpposedGridThreshold());
    EXPECT_EQ((std::vector<int32_t>{20, 50, 100}), properties.GetStraightlinerDetectAfter());
    EXPECT_EQ(0, properties.GetStraightlinerRepeatEvery());
    // Of the numbers 1 to 16 that have a default, 4, 5, 6, 15 and 16 are not in this list.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 7, 8, 9, 10, 11, 12, 13, 14}), CSurveyTask::CExtendedProperties::GetWebNumbers());
    // rfind with position 0 gives 0 exactly when the key starts with "ExpProp", so no key of an
    // untouched survey may carry an extended property.
    for (const std::string& strKey : Keys(survey.ToPropertyList()))
        EXPECT_NE(0u, strKey.rfind("ExpProp", 0)) << strKey;

    // A number of neither a value nor a default is a fault and reads 0.
    EXPECT_EQ(0, properties.GetLong(17));
    EXPECT_EQ(0.0, properties.GetDouble(17));
    // Counts over the whole test up to here, so none of the default getters above may have
    // reported anything.
    EXPECT_EQ(AssertsInDebug(2), xmltest::g_nAsserts);

    // Each setter stores a text its getter reads back, under its own number.
    CSurveyTask::CExtendedProperties set;
    set.SetSpeederBehaviour(2);
    set.SetSpeederMeasure(3);
    set.SetSpeederThreshold(1.25);
    set.SetSpeederRepeatEvery(7);
    set.SetSpeederDetectAfter({10, 30});
    set.SetStraightlinerBehaviour(1);
    set.SetStraightlinerMinRows(4);
    set.SetStraightlinerMinColumns(6);
    set.SetOpposedGridDetection(0.75);
    set.SetStraightlinerDetectionPercent(12.5);
    set.SetExitAfterOpposedGrids(2);
    set.SetExitAfterNonOpposedGrids(3);
    set.SetNonOpposedGridThreshold(4.5);
    // An empty list is a value of its own: it is stored as an empty text and reads back as empty,
    // while an unset number 15 would read as 20, 50, 100.
    set.SetStraightlinerDetectAfter({});
    set.SetStraightlinerRepeatEvery(9);
    // Maps each number to the text its setter must have stored. Number 5 is the exception: no
    // setter was called for it, so its "40" is the default of the initial median given as text.
    const struct {
        int nNumber;
        const char16_t* pszText;
    } texts[] = {{1, u"2"},     {2, u"3"}, {3, u"1.25"}, {4, u"7"}, {6, u"10,30"}, {7, u"1"},  {8, u"4"},
                 {9, u"6"},     {10, u"0.75"}, {11, u"12.5"}, {12, u"2"}, {13, u"3"}, {14, u"4.5"}, {15, u""},
                 {16, u"9"},    {5, u"40"}};
    for (const auto& t : texts) EXPECT_EQ(CString(t.pszText), set.GetText(t.nNumber)) << t.nNumber;
    EXPECT_TRUE(set.GetStraightlinerDetectAfter().empty());
    EXPECT_DOUBLE_EQ(12.5, set.GetStraightlinerDetectionPercent());

    // Only the own values travel, in the known numbers' order; other numbers are not read.
    CPropertyList list;
    set.WriteProperties(list);
    std::vector<std::string> vecKeys = Keys(list.GetString());
    // Fifteen keys: number 5 has no own value and is left out, and number 15 is written although
    // its text is empty. Number 6 stands between 3 and 4, because the order is that of the known
    // numbers and not numeric.
    EXPECT_EQ((std::vector<std::string>{"ExpProp1", "ExpProp2", "ExpProp3", "ExpProp6", "ExpProp4", "ExpProp7",
                                        "ExpProp8", "ExpProp9", "ExpProp10", "ExpProp11", "ExpProp12", "ExpProp13",
                                        "ExpProp14", "ExpProp15", "ExpProp16"}),
              vecKeys);
    CSurveyTask::CExtendedProperties read;
    read.ReadProperties(list);
    EXPECT_FALSE(read != set);
    CSurveyTask::CExtendedProperties unknown;
    // 17 is not a known number, so the reader passes over it, while number 3 in the same list is
    // still taken.
    unknown.ReadProperties(CPropertyList(u"ExpProp17=5&ExpProp3=2.5", false));
    EXPECT_EQ(CString(), unknown.GetText(17));
    EXPECT_DOUBLE_EQ(2.5, unknown.GetSpeederThreshold());
    // One own value is enough to make the properties differ from a default set.
    EXPECT_TRUE(unknown != CSurveyTask::CExtendedProperties());
}

TEST_F(SurveyTaskBaseTest, WebConnectionIdIsThatOfTheFirstConnectionPublishingTheSurvey)
{
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey(12);
    EXPECT_EQ(-1, pSurvey->GetWebConnectionId());
    // Both connections exist before any of them publishes a survey, so the look-up has to go by
    // the published survey and not by the presence of a connection.
    for (LONG nId : {3, 4}) {
        auto pConnection = std::make_shared<CWebConnection>();
        pConnection->SetId(nId);
        CString strName;
        strName.Format(u"Farm %ld", nId);
        pConnection->SetName(strName);
        ASSERT_TRUE(CWebConnection::Add(pConnection, true));
    }
    CWebLiveSurvey other;
    other.SetSurveyId(13);
    // Connection 3 publishes survey 13. The look-up for survey 12 must pass it over and still
    // answer -1, and must go on to connection 4 once that one publishes survey 12.
    CWebConnection::GetObject(3)->SetWebSurvey(other);
    EXPECT_EQ(-1, pSurvey->GetWebConnectionId());
    CWebLiveSurvey published;
    published.SetSurveyId(12);
    CWebConnection::GetObject(4)->SetWebSurvey(published);
    EXPECT_EQ(4, pSurvey->GetWebConnectionId());
}

TEST_F(SurveyTaskBaseTest, ActiveListsAreIdleUntilOneIsBusy)
{
    CSurveyTask loose;
    // Without a state the answer is false, although there are no lists that could be busy. With a
    // state and no lists it is true, as the next check shows.
    EXPECT_FALSE(loose.AreActiveListsIdle());  // no survey state
    const std::unique_ptr<CSurveyTask> pSurvey = FullSurvey(12);
    EXPECT_TRUE(pSurvey->AreActiveListsIdle());  // no lists
    AddList(7, 12);
    AddList(8, 12);
    AddList(9, 13);
    // List 8 stands in the order text with a minus sign and still counts: the loop below makes
    // this very list busy and expects the survey to notice.
    pSurvey->SetListOrderText(u"7;-8");
    EXPECT_TRUE(pSurvey->AreActiveListsIdle());
    // A busy list of another task does not count.
    CContactList::GetObject(9)->SetContactsBeingImported(true);
    EXPECT_TRUE(pSurvey->AreActiveListsIdle());
    // Each of the four flags alone must make the survey count as busy. The setters work on a const
    // list, since the look-up hands out pointers to const objects.
    const struct {
        const char* pszCase;
        std::function<bool(const CContactList&, bool)> set;
    } busy[] = {
        {"importing", [](const CContactList& l, bool b) { return l.SetContactsBeingImported(b); }},
        {"exporting", [](const CContactList& l, bool b) { return l.SetContactsBeingExported(b); }},
        {"loading", [](const CContactList& l, bool b) { return l.SetLoading(b); }},
        {"updating data", [](const CContactList& l, bool b) { return l.SetDataBeingUpdated(b); }},
    };
    for (const auto& c : busy) {
        const std::shared_ptr<const CContactList> pList = CContactList::GetObject(8);
        ASSERT_TRUE(c.set(*pList, true)) << c.pszCase;
        EXPECT_FALSE(pSurvey->AreActiveListsIdle()) << c.pszCase;
        // Clearing the flag brings the list back to idle for the next row. A flag left set would
        // keep the answer false and hide a kind of work that is not being looked at.
        c.set(*pList, false);
        EXPECT_TRUE(pSurvey->AreActiveListsIdle()) << c.pszCase;
    }
    // None of the look-ups above may report anything, including the one on the survey without a
    // state.
    EXPECT_EQ(0, xmltest::g_nAsserts);
}
