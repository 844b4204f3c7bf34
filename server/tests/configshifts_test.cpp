// The callback shift plans of lists, survey tasks and projects in the configuration database, on both
// backends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/contacts/callbackoptions.h"
#include "server/tests/configtablestestenv.h"

namespace {

constexpr LONG kNone = CQelDbODBC::kNoShiftOwner;

struct CWindow {
    SHORT nDay;
    LONG nStart;
    LONG nEnd;
};

CShift MakeShift(SHORT nNumber, const char16_t* pszDescription, std::vector<CWindow> vecWindows, bool bLastResort = false)
{
    CShift shift(nNumber);
    shift.SetDescription(CString(pszDescription));
    shift.SetLastResort(bLastResort);
    for (const CWindow& w : vecWindows) shift.AddShiftNode(CShiftNode(w.nDay, w.nStart, w.nEnd));
    return shift;
}

std::shared_ptr<const CCallbackOptions> Plan(const std::vector<CShift>& vecShifts)
{
    CShiftArray arrShifts;
    for (const CShift& shift : vecShifts) arrShifts.Add(shift);
    auto pOptions = std::make_shared<CCallbackOptions>();
    pOptions->SetShifts(arrShifts);
    return pOptions;
}

// "number:description:lastresort[day start-end ...]" per shift, as read back.
std::string Describe(const CShiftArray& arrShifts)
{
    std::string str;
    for (const CShift& shift : arrShifts) {
        str += std::to_string(shift.GetShiftNumber()) + ":" + shift.GetDescription().ToUtf8() + ":" +
               (shift.IsLastResort() ? "1" : "0") + "[";
        for (const CShiftNode& node : shift.GetShiftNodes()) {
            EXPECT_EQ(node.GetShiftNumber(), shift.GetShiftNumber());
            str += std::to_string(node.GetWeekday()) + " " + std::to_string(node.GetStartTime()) + "-" +
                   std::to_string(node.GetEndTime()) + ";";
        }
        str += "]";
    }
    return str;
}

class ConfigShiftsTest : public CConfigTablesTest {
protected:
    std::string Read(LONG nSurveyId, LONG nListId, LONG nProjectId)
    {
        CShiftArray arrShifts;
        arrShifts.Add(CShift(99));  // emptied first
        EXPECT_TRUE(m_pDb->GetCallBackShifts(nSurveyId, nListId, nProjectId, arrShifts));
        return Describe(arrShifts);
    }
    std::vector<int64_t> Ids(const char16_t* pszSql)
    {
        std::vector<int64_t> vec;
        auto pStatement = m_pConn->Prepare(Dialect().TranslateFragment(CString(pszSql)));
        pStatement->Execute();
        while (pStatement->Fetch()) vec.push_back(pStatement->GetInt(0));
        return vec;
    }
    int64_t Count(const char16_t* pszTable) { return Int(CString(u"SELECT COUNT(*) FROM [") + pszTable + u"]"); }
};

TEST_P(ConfigShiftsTest, PlanOfEachOwnerKindSavesAndReadsBackInOrder)
{
    // Saved out of order: read back by number, and the windows by day and start.
    const auto pPlan = Plan({MakeShift(2, u"Evening", {{4, 1080, 1320}, {0, 1080, 1320}}, true),
                             MakeShift(1, u"Day", {{1, 600, 720}, {1, 480, 540}})});
    struct {
        const char* pszOwner;
        LONG nSurvey, nList, nProject;
        const char16_t* pszOwnerColumn;
    } const arrOwners[] = {
        {"list", kNone, 3, kNone, u"ListID"},
        {"survey", 3, kNone, kNone, u"SurveyID"},
        {"project", kNone, kNone, 3, u"ProjectID"},
    };
    for (const auto& owner : arrOwners) {
        SCOPED_TRACE(owner.pszOwner);
        ASSERT_TRUE(m_pDb->SaveCallBackShifts(owner.nSurvey, owner.nList, owner.nProject, pPlan));
        EXPECT_EQ(Read(owner.nSurvey, owner.nList, owner.nProject),
                  "1:Day:0[1 480-540;1 600-720;]2:Evening:1[0 1080-1320;4 1080-1320;]");
        // The owner columns of the other kinds stay empty.
        EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallBackShifts] WHERE [") + owner.pszOwnerColumn +
                      u"]=3 AND (CASE WHEN [ListID] IS NULL THEN 0 ELSE 1 END + CASE WHEN [SurveyID] IS NULL THEN 0 ELSE 1 END + "
                      u"CASE WHEN [ProjectID] IS NULL THEN 0 ELSE 1 END)=1"),
                  2);
    }
    EXPECT_EQ(Count(u"CallBackShifts"), 6);
    // The list decides over the survey and the project.
    EXPECT_EQ(Read(3, 3, 3), Read(kNone, 3, kNone));
    EXPECT_EQ(Read(kNone, 4, kNone), "");
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigShiftsTest, RowsAreReusedByPositionAddedAndDeleted)
{
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 7, kNone,
                                          Plan({MakeShift(1, u"A", {{0, 0, 60}, {1, 0, 60}}), MakeShift(2, u"B", {{2, 0, 60}}),
                                                MakeShift(3, u"C", {{3, 0, 60}, {4, 0, 60}})})));
    const std::vector<int64_t> vecShiftRows = Ids(u"SELECT [CallBackShiftID] FROM [CallBackShifts] ORDER BY [CallBackShiftID]");
    const std::vector<int64_t> vecNodeRows = Ids(u"SELECT [CallBackShiftNodeID] FROM [CallBackShiftNodes] ORDER BY [CallBackShiftNodeID]");
    ASSERT_EQ(vecShiftRows.size(), 3u);
    ASSERT_EQ(vecNodeRows.size(), 5u);

    // Two shifts over three rows: the two lowest rows are edited, the third goes; the windows reuse the
    // oldest window rows and the surplus goes.
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 7, kNone,
                                          Plan({MakeShift(1, u"X", {{5, 10, 20}}), MakeShift(2, u"Y", {{6, 30, 40}, {6, 50, 60}})})));
    EXPECT_EQ(Ids(u"SELECT [CallBackShiftID] FROM [CallBackShifts] ORDER BY [CallBackShiftID]"),
              (std::vector<int64_t>{vecShiftRows[0], vecShiftRows[1]}));
    EXPECT_EQ(Ids(u"SELECT [CallBackShiftNodeID] FROM [CallBackShiftNodes] ORDER BY [CallBackShiftNodeID]"),
              (std::vector<int64_t>{vecNodeRows[0], vecNodeRows[1], vecNodeRows[2]}));
    EXPECT_EQ(Read(kNone, 7, kNone), "1:X:0[5 10-20;]2:Y:0[6 30-40;6 50-60;]");

    // Four shifts over two rows: two edited, two added; the new shifts' windows carry their new rows.
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 7, kNone,
                                          Plan({MakeShift(1, u"P", {}), MakeShift(2, u"Q", {{0, 1, 2}}),
                                                MakeShift(3, u"R", {{1, 3, 4}}), MakeShift(4, u"S", {{2, 5, 6}})})));
    EXPECT_EQ(Count(u"CallBackShifts"), 4);
    EXPECT_EQ(Count(u"CallBackShiftNodes"), 3);
    EXPECT_EQ(Read(kNone, 7, kNone), "1:P:0[]2:Q:0[0 1-2;]3:R:0[1 3-4;]4:S:0[2 5-6;]");
    EXPECT_EQ(Int(CString(u"SELECT COUNT(*) FROM [CallBackShiftNodes] n WHERE NOT EXISTS (SELECT 1 FROM [CallBackShifts] s "
                          u"WHERE s.[CallBackShiftID] = n.[CallBackShiftID])")),
              0);

    // An empty plan leaves the owner without shifts and windows; another owner's plan is not touched.
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(5, kNone, kNone, Plan({MakeShift(1, u"Other", {{0, 0, 10}})})));
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 7, kNone, Plan({})));
    EXPECT_EQ(Read(kNone, 7, kNone), "");
    EXPECT_EQ(Count(u"CallBackShifts"), 1);
    EXPECT_EQ(Count(u"CallBackShiftNodes"), 1);
    EXPECT_EQ(Read(5, kNone, kNone), "1:Other:0[0 0-10;]");
}

TEST_P(ConfigShiftsTest, AnEndOfZeroIsMidnightAndShiftsOfOneNumberShareTheLaterRow)
{
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, kNone, 9, Plan({MakeShift(1, u"Night", {{2, 1320, 1440}})})));
    Exec(CString(u"UPDATE [CallBackShiftNodes] SET [EndTime]=0"));
    CShiftArray arrShifts;
    ASSERT_TRUE(m_pDb->GetCallBackShifts(kNone, kNone, 9, arrShifts));
    EXPECT_EQ(Describe(arrShifts), "1:Night:0[2 1320-1440;]");
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, kNone, 9, Plan({arrShifts[0]})));
    EXPECT_EQ(Int(CString(u"SELECT [EndTime] FROM [CallBackShiftNodes]")), 1440);

    // Two shifts numbered alike: the windows of both go to the later one's row.
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, kNone, 9,
                                          Plan({MakeShift(1, u"First", {{0, 0, 10}}), MakeShift(1, u"Second", {{1, 0, 10}})})));
    EXPECT_EQ(Read(kNone, kNone, 9), "1:First:0[]1:Second:0[0 0-10;1 0-10;]");
}

TEST_P(ConfigShiftsTest, NoOwnerIsRefusedAndAFailedSaveKeepsThePlan)
{
    const auto pPlan = Plan({MakeShift(1, u"Kept", {{0, 0, 10}}), MakeShift(2, u"Also kept", {{1, 0, 10}})});
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 2, kNone, pPlan));
    ASSERT_TRUE(m_pDb->SaveCallBackShifts(kNone, 3, kNone, pPlan));
    // Without an owner nothing is read or written (a debug build also reports the call): the filter would
    // reach every owner's plan.
    CShiftArray arrShifts;
    EXPECT_FALSE(m_pDb->GetCallBackShifts(kNone, kNone, kNone, arrShifts));
    EXPECT_FALSE(m_pDb->SaveCallBackShifts(kNone, kNone, kNone, Plan({})));
    EXPECT_EQ(Count(u"CallBackShifts"), 4);

    // A window the table refuses fails the save after the shifts were written: all of it is undone.
    Exec(CString(u"DROP TABLE [CallBackShiftNodes]"));
    Exec(CString(u"CREATE TABLE [CallBackShiftNodes] (") + Dialect().IdentityColumn(CString(u"CallBackShiftNodeID")) +
         u", [CallBackShiftID] " + Type(DbColumnType::Int) + u" NOT NULL, [Day] " + Type(DbColumnType::Int) +
         u" NOT NULL, [StartTime] " + Type(DbColumnType::Int) + u" NOT NULL, [EndTime] " + Type(DbColumnType::Int) +
         u" NOT NULL CHECK ([EndTime] < 1000))");
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveCallBackShifts(kNone, 2, kNone,
                                           Plan({MakeShift(1, u"Changed", {{0, 0, 1439}}), MakeShift(2, u"Changed too", {})})));
    const std::vector<CString> errors = m_log.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_GT(errors[0].Find(u"' in CQelDbODBC::SaveCallBackShifts"), 0) << errors[0].ToUtf8();
    EXPECT_EQ(Text(CString(u"SELECT [Description] FROM [CallBackShifts] WHERE [ListID]=2 AND [ShiftNr]=1")), CString(u"Kept"));
    EXPECT_EQ(Count(u"CallBackShifts"), 4);
}

TEST_P(ConfigShiftsTest, ASaveInsideTheCallersTransactionBecomesPartOfIt)
{
    // A list save that writes its plan among its other rows undoes the plan with them.
    CDatabase& database = m_pDb->GetDatabase();
    database.BeginTrans();
    EXPECT_TRUE(m_pDb->SaveCallBackShifts(kNone, 4, kNone, Plan({MakeShift(1, u"Undone", {{0, 0, 10}})})));
    database.Rollback();
    EXPECT_EQ(Count(u"CallBackShifts"), 0);
    EXPECT_EQ(Count(u"CallBackShiftNodes"), 0);
    database.BeginTrans();
    EXPECT_TRUE(m_pDb->SaveCallBackShifts(kNone, 4, kNone, Plan({MakeShift(1, u"Kept", {{0, 0, 10}})})));
    database.CommitTrans();
    EXPECT_EQ(Read(kNone, 4, kNone), "1:Kept:0[0 0-10;]");
}

QEL_INSTANTIATE_BACKENDS(ConfigShiftsTest);

}  // namespace
