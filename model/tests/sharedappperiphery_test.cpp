/*
 * Checks what the shared application offers around its core: report menus, temp files and the
 * paths of installed tools. The report tests fill static registries, have the application rebuild
 * its lists and then query them by filter code, by object type or by a running index over several
 * codes. The temp file tests work on the real file system, below a directory of their own that
 * stands in for the system's temp folder. The tests for installed programs replace the register
 * and the program folders with data held in memory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "model/core/qxsharedapp.h"
#include "model/reports/report.h"
#include "model/tasks/surveytask.h"
#include "model/tasks/vxscripttask.h"
#include "testapp.h"
#include "testsupport/tempdir.h"

namespace {

std::shared_ptr<CReport> MakeReport(LONG nId, const char16_t* pszName, std::vector<LONG> arrCodes, bool bDeleted = false)
{
    auto pReport = std::make_shared<CReport>();
    pReport->SetId(nId);
    pReport->SetName(pszName);
    pReport->SetFilterObjectTypes(arrCodes);
    pReport->SetDeleted(bDeleted);
    return pReport;
}

class ReportMenusTest : public ::testing::Test {
protected:
    // Clears first as well, since the registries are static and may hold objects from other tests
    // in the same program.
    void SetUp() override
    {
        Clear();
        for (const auto& pReport : {MakeReport(1, u"Report 10", {-20, -21}), MakeReport(2, u"report 9", {-21}),
                                    MakeReport(3, u"Task calls", {-31}), MakeReport(4, u"Gone", {-21}, true),
                                    MakeReport(5, u"Keyword hits", {-42})})
            ASSERT_TRUE(CReport::Add(pReport, true));
        // The lists are a snapshot of the registry, so this must follow the adds; a later change
        // in the registry does not move entries until the next rebuild.
        m_app.RebuildReportLists();
    }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        CSurveyTask::EraseAll(false);
        CVxScriptTask::EraseAll(false);
        CTasks::EraseAll();
        CReport::EraseAll();
    }
    // Reads a list the way a menu would, by count and position, and checks that each position
    // below the count delivers a report.
    std::vector<LONG> Ids(int nCode)
    {
        std::vector<LONG> arrIds;
        for (int i = 0; i < m_app.GetReportCount(nCode); ++i) {
            CReport report;
            EXPECT_TRUE(m_app.GetReportAt(nCode, i, report));
            arrIds.push_back(report.GetId());
        }
        return arrIds;
    }

    CTestSharedApp m_app;
};

// A null pSelection means that no selection is given, which is not the same call as one with an
// empty array.
CArray<int, int> Codes(CTestSharedApp& app, EObjectType nType, const CArray<LONG, LONG>* pSelection = nullptr)
{
    CArray<int, int> arrCodes;
    app.GetReportFilterTypes(static_cast<SHORT>(nType), arrCodes, pSelection);
    return arrCodes;
}

// Copies into a vector, whose comparison also checks length and order.
std::vector<int> AsVector(const CArray<int, int>& arr)
{
    return std::vector<int>(arr.GetData(), arr.GetData() + arr.GetSize());
}

}  // namespace

// Plain character order would put "Report 10" first, because 'R' comes before 'r' and '1' before
// '9'. Natural order ignores case and compares 9 with 10 as numbers.
TEST_F(ReportMenusTest, ListsPerFilterTypeInNaturalOrder)
{
    // Report 10 stands under both of its types; "report 9" sorts before "Report 10"; deleted ones are out.
    EXPECT_EQ((std::vector<LONG>{2, 1}), Ids(-21));
    EXPECT_EQ((std::vector<LONG>{1}), Ids(-20));
    EXPECT_EQ(0, m_app.GetReportCount(-22));
    CReport report;
    // The list has two entries, so index 2 is the first one past its end.
    EXPECT_FALSE(m_app.GetReportAt(-21, 2, report));

    // A report deleted after the rebuild is refused.
    auto pDeleted = std::make_shared<CReport>(*CReport::GetObject(2));
    pDeleted->SetDeleted(true);
    // Replaces the registered version without a rebuild. Id 2 is still first in the list, so the
    // refusal must come from looking at the current report.
    ASSERT_TRUE(CReport::Replace(CReport::GetObject(2), pDeleted));
    EXPECT_FALSE(m_app.GetReportAt(-21, 0, report));
}

// The order of the codes matters as well as their presence, because FindReportByIndex counts
// through them in this order.
TEST_F(ReportMenusTest, FilterTypesByObjectType)
{
    EXPECT_EQ((std::vector<int>{-21, -31, -30, -20}), AsVector(Codes(m_app, EObjectType::OutboundGroup)));
    EXPECT_EQ((std::vector<int>{-42}), AsVector(Codes(m_app, EObjectType::SpeechJobLink)));
    EXPECT_EQ((std::vector<int>{-37, -31, -30}), AsVector(Codes(m_app, EObjectType::VxScriptTask)));
    EXPECT_EQ((std::vector<int>{}), AsVector(Codes(m_app, EObjectType::Alarm)));

    auto pSurvey = std::make_shared<CSurveyTask>();
    pSurvey->SetId(50);
    pSurvey->SetName(u"Survey");
    ASSERT_TRUE(CSurveyTask::Add(pSurvey, true));
    auto pScript = std::make_shared<CVxScriptTask>();
    pScript->SetId(51);
    pScript->SetName(u"Script");
    pScript->SetObjectState(std::make_shared<CVxScriptTaskSharedState>(51));
    ASSERT_TRUE(CVxScriptTask::Add(pScript, false));
    // Three selections: surveys alone, a survey with a script task, and nothing.
    CArray<LONG, LONG> arrSurveys, arrMixed, arrNone;
    arrSurveys.Add(50);
    arrMixed.Add(50);
    arrMixed.Add(51);
    // Code -35 is added when the selected tasks are all surveys. One other task removes it, and an
    // empty selection does not count as all surveys.
    EXPECT_EQ((std::vector<int>{-31, -30, -35}), AsVector(Codes(m_app, EObjectType::Task, &arrSurveys)));
    EXPECT_EQ((std::vector<int>{-31, -30}), AsVector(Codes(m_app, EObjectType::Task, &arrMixed)));
    EXPECT_EQ((std::vector<int>{-31, -30}), AsVector(Codes(m_app, EObjectType::Task, &arrNone)));
}

TEST_F(ReportMenusTest, FindByIndexAndHasReports)
{
    CArray<int, int> arrCodes = Codes(m_app, EObjectType::OutboundGroup);
    // The index runs on across the codes {-21, -31, -30, -20}. Code -21 has two reports for 0 and
    // 1, -31 has one for 2, -30 has none and is passed over, and -20 supplies 3. Index 4 is past
    // the end and yields code 0, while -1 finds nothing but still yields the first code.
    struct {
        int nIndex;
        bool bFound;
        int nCode;
        LONG nId;
    } const arrCases[] = {
        {0, true, -21, 2}, {1, true, -21, 1}, {2, true, -31, 3}, {3, true, -20, 1}, {4, false, 0, 0}, {-1, false, -21, 0},
    };
    for (const auto& c : arrCases) {
        // A start value that no case expects shows that nCode is written even when nothing is
        // found.
        int nCode = 99;
        CReport report;
        EXPECT_EQ(c.bFound, m_app.FindReportByIndex(arrCodes, c.nIndex, nCode, report)) << c.nIndex;
        EXPECT_EQ(c.nCode, nCode) << c.nIndex;
        if (c.bFound) {
            EXPECT_EQ(c.nId, report.GetId()) << c.nIndex;
        }
    }

    EXPECT_TRUE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::SpeechJobLink)));
    EXPECT_TRUE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::InboundGroup)));  // its agents' reports
    EXPECT_FALSE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::Location)));
    // A single VxScript task whose script defines reports has reports of its own.
    auto pScript = std::make_shared<CVxScriptTask>();
    pScript->SetId(60);
    auto pState = std::make_shared<CVxScriptTaskSharedState>(60);
    pScript->SetObjectState(pState);
    ASSERT_TRUE(CVxScriptTask::Add(pScript, false));
    // With no reports left in the registry, a positive answer below can come only from the script
    // task.
    CReport::EraseAll();
    m_app.RebuildReportLists();
    CArray<LONG, LONG> arrOne;
    arrOne.Add(60);
    EXPECT_FALSE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::VxScriptTask), &arrOne));
    // The task holds this same state object, so the new names show without replacing the task in
    // the registry.
    pState->SetReportNames(std::make_shared<std::vector<CString>>(std::vector<CString>{CString(u"Calls")}));
    EXPECT_TRUE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::VxScriptTask), &arrOne));
    EXPECT_TRUE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::Task), &arrOne));
    // The same id twice makes a selection of two, and the script's own reports count for a single
    // task only.
    arrOne.Add(60);
    EXPECT_FALSE(m_app.HasReportsFor(static_cast<SHORT>(EObjectType::VxScriptTask), &arrOne));
}

TEST(ReportMenus, ActionEntriesAndCommandDecoding)
{
    // An expected text id of 0 means that this type has no entry for the action.
    struct {
        int nType, nAction;
        UINT nTextId;
    } const arrCases[] = {
        {0, 0, 64293}, {1, 0, 64285}, {0, 3, 62330}, {1, 3, 0}, {1, 5, 64288}, {0, 13, 62339}, {0, 14, 0}, {2, 2, 64287},
    };
    for (const auto& c : arrCases)
        EXPECT_EQ(c.nTextId, CQxSharedApp::GetReportActionTextId(c.nType, c.nAction)) << c.nType << "/" << c.nAction;
    int nIndex = -1, nAction = -1;
    // Each report takes 15 command numbers from 50000 on. The offset is 35, so 35 / 15 gives index
    // 2 and the remainder is action 5.
    CQxSharedApp::DecodeReportCommand(50000 + 15 * 2 + 5, nIndex, nAction);
    EXPECT_EQ(2, nIndex);
    EXPECT_EQ(5, nAction);
}

namespace {
// An application with a register of installed programs and program folders of the test's own.
class CInstallApp : public CTestSharedApp {
public:
    // The name also becomes the name of the application's folder below the temp directory.
    explicit CInstallApp(LPCTSTR pszName = u"qeltest") : CTestSharedApp(pszName) {}
    void GetInstalledProgramEntries(CStringArray& arrEntries) override
    {
        arrEntries.RemoveAll();
        for (const auto& [strEntry, mapValues] : m_mapRegister)
            arrEntries.Add(strEntry);
    }
    // False means that the entry or the value does not exist and leaves strValue alone. An
    // existing but empty value gives true, a difference the tool search has to cope with.
    bool GetInstalledProgramValue(const CString& strEntry, const CString& strName, CString& strValue) override
    {
        auto it = m_mapRegister.find(strEntry);
        if (it == m_mapRegister.end() || it->second.count(strName) == 0)
            return false;
        strValue = it->second.at(strName);
        return true;
    }
    void GetProgramFolders(CStringArray& arrFolders) override { arrFolders.Copy(m_arrFolders); }

    std::map<CString, std::map<CString, CString>> m_mapRegister;
    CStringArray m_arrFolders;
};

}  // namespace

TEST(TempFiles, FolderFilesAndRemovalAtExit)
{
    CTempDir dir;
    // Must be in place before the application first asks for its temp folder.
    CScopedTmpDir tmp(dir.Dir());
    CInstallApp app;
    CString strFolder = app.GetTempFolder();
    EXPECT_EQ(dir.Dir() + "/qeltest/", strFolder.ToUtf8());

    // One letter more than the prefix may have: the name has to begin with "RPT".
    CString strFile = app.GetTempFileName(u"RPTX");
    ASSERT_FALSE(strFile.IsEmpty());
    // Cuts bytes by a length counted in UTF-16 units, which agree as long as the path is plain
    // ASCII.
    std::string strName = strFile.ToUtf8().substr(strFolder.GetLength());
    EXPECT_EQ("RPT", strName.substr(0, 3));
    EXPECT_EQ(".tmp", strName.substr(strName.size() - 4));
    EXPECT_TRUE(app.IsTempFileRegistered(strFile));
    // The same prefix must give a new name each time.
    EXPECT_NE(strFile, app.GetTempFileName(u"RPT"));

    std::string strOther = dir.Utf8("qeltest/unregistered");
    std::ofstream(strOther) << "x";
    // A file in the right folder but not registered is refused and stays on disk.
    EXPECT_FALSE(app.DeleteTempFile(CString::FromUtf8(strOther)));
    EXPECT_TRUE(FileExists(strOther));
    // Removed by hand, as the application will not do it and the folder could then not be emptied
    // at the end.
    unlink(strOther.c_str());

    CString strSub = strFolder + u"export";
    ASSERT_EQ(0, mkdir(strSub.ToUtf8().c_str(), 0700));
    std::ofstream(strSub.ToUtf8() + "/inner.txt") << "y";
    // Registered like a file although it is a folder; its removal has to take the file inside
    // along.
    app.RegisterTempFile(strSub);
    // A folder added as such goes with everything below it.
    CString strEdit = strFolder + u"edit";
    ASSERT_EQ(0, mkdir(strEdit.ToUtf8().c_str(), 0700));
    ASSERT_EQ(0, mkdir((strEdit.ToUtf8() + "/deeper").c_str(), 0700));
    std::ofstream(strEdit.ToUtf8() + "/deeper/Study.qex") << "z";
    app.AddTempFolder(strEdit);
    // Deletes a registered file early, before the general removal.
    EXPECT_TRUE(app.DeleteTempFile(app.GetTempFileName(u"DEL")));
    app.RemoveTempFiles();
    EXPECT_FALSE(FileExists(strSub.ToUtf8()));
    EXPECT_FALSE(FileExists(strEdit.ToUtf8()));
    EXPECT_FALSE(FileExists(strFile.ToUtf8()));
    EXPECT_FALSE(FileExists(dir.Utf8("qeltest")));  // emptied, so removed
}

TEST(TempFiles, ForeignOrSharedFolderIsNotUsed)
{
    CTempDir dir;
    CScopedTmpDir tmp(dir.Dir());
    // A folder of that name that others may write to (or a link planted there) is not taken over.
    ASSERT_EQ(0, mkdir(dir.Utf8("qeltest").c_str(), 0777));
    // The mode given to mkdir is reduced by the process's umask, so write access for others has to
    // be set explicitly.
    chmod(dir.Utf8("qeltest").c_str(), 0777);
    {
        CInstallApp app;
        // Falls back to the temp directory itself, without a folder of its own.
        EXPECT_EQ(dir.Dir() + "/", app.GetTempFolder().ToUtf8());
        CString strFile = app.GetTempFileName(u"abc");
        // The four extra characters are the slash and the prefix "abc".
        EXPECT_EQ(dir.Dir() + "/abc", strFile.ToUtf8().substr(0, dir.Dir().size() + 4));
        // In the shared directory the application may remove its own files, but none of the
        // folders.
        app.RemoveTempFiles();
        EXPECT_TRUE(FileExists(dir.Dir()));  // the system temp folder itself is never removed
        EXPECT_TRUE(FileExists(dir.Utf8("qeltest")));
        EXPECT_FALSE(FileExists(strFile.ToUtf8()));
    }

    // An existing private folder is used as it is.
    CTempDir other;
    CScopedTmpDir tmp2(other.Dir());
    ASSERT_EQ(0, mkdir(other.Utf8("qeltest").c_str(), 0700));
    CInstallApp app2;
    EXPECT_EQ(other.Dir() + "/qeltest/", app2.GetTempFolder().ToUtf8());
}

TEST(InstalledPrograms, ProductValuesAndToolPaths)
{
    CTempDir dir;
    {
        CInstallApp other;
        // With nothing to search the result is an empty path, not an error.
        EXPECT_EQ("", other.GetAnalysisToolPath().ToUtf8());  // nothing registered, no program folders
    }
    CInstallApp app;
    // The second value has 64 characters, just enough to be refused.
    app.m_mapRegister[u"QEL"] = {{u"Publisher", u"Vantrel"}, {u"Long", CString(std::u16string(64, u'x').c_str())}};
    EXPECT_EQ("Vantrel", app.GetProductInstallValue(u"Publisher").ToUtf8());
    EXPECT_EQ("", app.GetProductInstallValue(u"Long").ToUtf8());  // longer than the value buffer
    EXPECT_EQ("", app.GetProductInstallValue(u"Missing").ToUtf8());

    // The suite's entry with an empty location does not end the search; the program folders come next.
    app.m_mapRegister[u"{suite}"] = {{u"DisplayName", u"Vantrel Survey Suite"}, {u"InstallLocation", u""}};
    app.m_arrFolders.Add(CString::FromUtf8(dir.Dir()));
    ASSERT_EQ(0, mkdir(dir.Utf8("Vantrel").c_str(), 0700));
    ASSERT_EQ(0, mkdir(dir.Utf8("Vantrel/Survey Suite").c_str(), 0700));
    std::ofstream(dir.Utf8("Vantrel/Survey Suite/SurveyAnalysis")) << "tool";
    // The path is composed of the program folder, the two subfolders and the file name, and the
    // file has to exist there.
    EXPECT_EQ(dir.Dir() + "/Vantrel/Survey Suite/SurveyAnalysis", app.GetAnalysisToolPath().ToUtf8());

    // This entry matches and its location is a real folder, yet an existing folder alone must not
    // produce a path.
    app.m_mapRegister[u"{vx}"] = {{u"DisplayName", u"VxScript 4"}, {u"InstallLocation", CString::FromUtf8(dir.Dir())}};
    EXPECT_EQ("", app.GetScriptToolPath().ToUtf8());  // the folder holds no script tool
}
