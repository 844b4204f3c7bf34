// Reports with their filters and formulas, the report field types and the report files, on both backends.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "model/reports/report.h"
#include "model/reports/reportfieldtype.h"
#include "platform/timeutil.h"
#include "server/configdb/qryreports.h"
#include "server/tests/configtablestestenv.h"
#include "testsupport/tempdir.h"
#include "tevcmn/zip.h"

namespace {

// Gives the report tests a shared way to write a full report and to reach the ReportFile column
// directly, past the upload and download that are being tested. Each test works on the tables, the
// database object and the log that come from the base fixture.
class ConfigReportsTest : public CConfigTablesTest {
protected:
    void TearDown() override
    {
        // Reports, the default report and the field types are reached through static calls, so
        // they outlive the fixture object. Left in place, they could be counted or found by a
        // later test that expects an empty registry.
        CReport::EraseAll();
        CReport::SetDefaultObject(nullptr);
        CReportFieldType::EraseAll();
        CConfigTablesTest::TearDown();
    }

    // Turns the Id into text that can be put at the end of a WHERE clause. A number needs no
    // quoting, so it can go straight into the statement.
    static CString Id(LONG nId) { return CString::FromUtf8(std::to_string(nId)); }

    // Builds a filter whose comparison operator and numeric values are fixed. pszValue has two
    // uses: with value type 2 it becomes the question to ask, with another type the fixed text, so
    // one call sets just one of the two.
    static std::shared_ptr<CReportFilter> Filter(const char16_t* pszTable, const char16_t* pszField, LONG nFieldType, int nValueType,
                                                 const char16_t* pszValue, const char16_t* pszFormula)
    {
        auto pFilter = std::make_shared<CReportFilter>();
        pFilter->SetTableName(CString(pszTable));
        pFilter->SetFieldName(CString(pszField));
        pFilter->SetFieldType(nFieldType);
        pFilter->SetValueType(nValueType);
        pFilter->SetComparisonOperator(2);
        if (nValueType == 2)
            pFilter->SetQuestion(CString(pszValue));
        else
            pFilter->SetStringValue(CString(pszValue));
        // Both numbers have an exact binary form (a quarter and a half), so the round trip can be
        // compared with EXPECT_EQ and needs no tolerance.
        pFilter->SetNumericValue(45321.25);
        pFilter->SetNumericValue2(-0.5);
        pFilter->SetFormulaName(CString(pszFormula));
        return pFilter;
    }

    // A saved report with three filters (an asked agent, a fixed text, a connector) and two formulas.
    LONG SaveFullReport(CReport& report)
    {
        report.SetName(CString(u"Calls per agent"));
        // The apostrophes here, in the filter text "it's" and around 'North' would end an SQL
        // literal early if the texts went into the statement unescaped.
        report.SetDescription(CString(u"O'Brien's view"));
        // The report has to be saved before its filters and formulas: their rows carry the
        // ReportID, and a new report gets its Id from this save.
        EXPECT_TRUE(m_pDb->SaveReport(report));
        // The list order becomes the Sequence: the agent filter is 0, the note filter 1, the
        // connector 2. The filter built from a single text is the connector; its row has
        // IsOperator 1 and holds "AND" in strValue.
        report.SetFilters({Filter(u"Calls", u"AgentID", -20, 2, u"Which agent?", u"AgentName"),
                           Filter(u"Calls", u"Note", -9, 1, u"it's", u""), std::make_shared<CReportFilter>(CString(u"AND"))});
        auto pRegion = std::make_shared<CReportFormula>(CString(u"Region"));
        pRegion->SetValue(CString(u"'North'"));
        pRegion->SetType(0);
        pRegion->SetAskValue(true);
        auto pSilent = std::make_shared<CReportFormula>(CString(u"Silent"));
        // The prompt has to be emptied by hand, because a new formula starts with one made from
        // its name, here "Silent ?". It covers the case of an empty prompt that must not turn into
        // NULL.
        pSilent->SetPrompt(CString());
        pSilent->SetType(1);
        pSilent->SetValue(CString(u"3"));
        report.SetFormulas({pRegion, pSilent});
        EXPECT_TRUE(m_pDb->SaveReportFilters(report));
        EXPECT_TRUE(m_pDb->SaveReportFormulas(report));
        return report.GetId();
    }

    // Reads the column as it stands in the row, without the unpacking that DownloadReport does for
    // a report definition. That makes it possible to tell a zipped file from a plain one.
    std::vector<BYTE> StoredFile(LONG nReportId)
    {
        auto pStmt = m_pConn->Prepare(Dialect().TranslateFragment(CString(u"SELECT [ReportFile] FROM [Reports] WHERE [ReportID]=") + Id(nReportId)));
        pStmt->Execute();
        EXPECT_TRUE(pStmt->Fetch());
        return pStmt->GetBlob(0);
    }
    // Writes bytes into the column without the zipping that UploadReport does for a definition, so
    // a definition can be given contents that are no valid archive.
    void StoreFile(LONG nReportId, const std::string& strBytes)
    {
        auto pStmt = m_pConn->Prepare(Dialect().TranslateFragment(CString(u"UPDATE [Reports] SET [ReportFile]=? WHERE [ReportID]=") + Id(nReportId)));
        // strBytes belongs to the caller and lives until after Execute, so the bound pointer stays
        // valid for the whole statement.
        pStmt->BindBlob(0, reinterpret_cast<const BYTE*>(strBytes.data()), strBytes.size());
        pStmt->Execute();
    }
    // The stream is a temporary: it is flushed and closed at the end of the statement, so the code
    // under test can open the complete file right afterwards. Binary mode keeps line feed bytes
    // from being changed on Windows.
    static void WriteFile(const std::string& strPath, const std::string& strBytes)
    {
        std::ofstream(strPath, std::ios::binary) << strBytes;
    }
};

// Saves a full report, checks the raw rows, loads it again and compares object with object. The
// same report then serves for the NULL columns and for the removal of its child rows, so the steps
// depend on their order.
TEST_P(ConfigReportsTest, ReportWithFiltersAndFormulasRoundTrips)
{
    CReport report;
    const LONG nId = SaveFullReport(report);
    // Numbering of ordinary reports starts at 1, since 0 is the Id of the default report.
    EXPECT_EQ(1, nId);
    EXPECT_EQ(report.GetDateCreated(), report.GetDateModified());
    const CString strWhere = CString(u" WHERE [ReportID]=") + Id(nId);

    // Rows in their order; an asked value keeps its question in strValue; an empty formula name is NULL; an
    // empty prompt is an empty text.
    EXPECT_EQ(3, Int(CString(u"SELECT COUNT(*) FROM [ReportsFilter]") + strWhere));
    EXPECT_EQ(CString(u"Which agent?"), Text(CString(u"SELECT [strValue] FROM [ReportsFilter]") + strWhere + u" AND [Sequence]=0"));
    EXPECT_TRUE(Value(CString(u"SELECT [strFormulaName] FROM [ReportsFilter]") + strWhere + u" AND [Sequence]=1").IsNull());
    EXPECT_EQ(CString(u"AND"), Text(CString(u"SELECT [strValue] FROM [ReportsFilter]") + strWhere + u" AND [Sequence]=2"));
    EXPECT_EQ(1, Int(CString(u"SELECT [IsOperator] FROM [ReportsFilter]") + strWhere + u" AND [Sequence]=2"));
    // NULL and an empty text must be told apart here, because the load treats them differently:
    // the empty text stays empty, while NULL is replaced by a prompt made from the name.
    const CDbValue prompt = Value(CString(u"SELECT [Prompt] FROM [ReportsFormula]") + strWhere + u" AND [Formula]='Silent'");
    EXPECT_FALSE(prompt.IsNull());
    EXPECT_EQ(u"", prompt.AsText());

    // The table may hand the filter rows back in any order: the load sorts them by Sequence.
    Exec(CString(u"CREATE TABLE [FilterCopy] AS SELECT * FROM [ReportsFilter]; DELETE FROM [ReportsFilter];"
                 u"INSERT INTO [ReportsFilter] SELECT * FROM [FilterCopy] WHERE [Sequence]=2;"
                 u"INSERT INTO [ReportsFilter] SELECT * FROM [FilterCopy] WHERE [Sequence]<>2; DROP TABLE [FilterCopy]"));

    ASSERT_TRUE(m_pDb->GetReportList());
    std::shared_ptr<const CReport> pLoaded = CReport::GetObject(nId);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(CString(u"Calls per agent"), pLoaded->GetName());
    EXPECT_EQ(CString(u"O'Brien's view"), pLoaded->GetDescription());
    EXPECT_EQ(0, pLoaded->GetType());
    EXPECT_NE(nullptr, pLoaded->GetState());
    // Filling the report from the tables must not count as an edit, although the load sets both
    // lists.
    EXPECT_FALSE(pLoaded->IsFilterModified());
    EXPECT_FALSE(pLoaded->IsFormulasModified());
    // Of the filters' field types -20 and -9 just -20 is listed: the text field adds no object
    // type, and neither does the connector.
    EXPECT_EQ(std::vector<LONG>{-20}, pLoaded->GetFilterObjectTypes());
    ASSERT_EQ(3, pLoaded->GetFilterCount());
    for (int i = 0; i < 3; ++i) {
        const CReportFilter& saved = *report.GetFilterAt(i);
        const CReportFilter& loaded = *pLoaded->GetFilterAt(i);
        EXPECT_EQ(saved.GetTableName(), loaded.GetTableName()) << i;
        EXPECT_EQ(saved.GetFieldName(), loaded.GetFieldName()) << i;
        EXPECT_EQ(saved.GetFieldType(), loaded.GetFieldType()) << i;
        EXPECT_EQ(saved.GetValueType(), loaded.GetValueType()) << i;
        EXPECT_EQ(saved.GetComparisonOperator(), loaded.GetComparisonOperator()) << i;
        EXPECT_EQ(saved.GetStringValue(), loaded.GetStringValue()) << i;
        EXPECT_EQ(saved.GetQuestion(), loaded.GetQuestion()) << i;
        EXPECT_EQ(saved.GetNumericValue(), loaded.GetNumericValue()) << i;
        EXPECT_EQ(saved.GetNumericValue2(), loaded.GetNumericValue2()) << i;
        EXPECT_EQ(saved.IsOperator(), loaded.IsOperator()) << i;
        EXPECT_EQ(saved.GetFormulaName(), loaded.GetFormulaName()) << i;
    }
    ASSERT_EQ(2, pLoaded->GetFormulaCount());
    // Formulas are matched by name because, unlike the filters, no order is expected of them. The
    // count of 2 asserted before keeps both index loops within the list.
    for (int i = 0; i < 2; ++i) {
        const CReportFormula& saved = *report.GetFormulaAt(i);
        std::shared_ptr<CReportFormula> pMatch;
        for (int j = 0; j < 2; ++j)
            if (pLoaded->GetFormulaAt(j)->GetName() == saved.GetName()) pMatch = pLoaded->GetFormulaAt(j);
        ASSERT_NE(nullptr, pMatch) << i;
        EXPECT_EQ(saved.GetValue(), pMatch->GetValue()) << i;
        EXPECT_EQ(saved.GetType(), pMatch->GetType()) << i;
        EXPECT_EQ(saved.GetAskValue(), pMatch->GetAskValue()) << i;
        EXPECT_EQ(saved.GetPrompt(), pMatch->GetPrompt()) << i;
    }

    // A NULL Type keeps the type of a new report; a NULL Prompt gives the prompt of a new formula.
    Exec(CString(u"UPDATE [Reports] SET [Type]=NULL") + strWhere);
    // The same formula came back with an empty prompt above. With NULL in the column it now gets
    // its name followed by " ?", which gives "Silent ?".
    Exec(CString(u"UPDATE [ReportsFormula] SET [Prompt]=NULL") + strWhere + u" AND [Formula]='Silent'");
    ASSERT_TRUE(m_pDb->GetReportList());
    // Fetched again after the load, since pLoaded may still hold the object from before the
    // columns were set to NULL.
    pLoaded = CReport::GetObject(nId);
    EXPECT_EQ(0, pLoaded->GetType());
    for (int j = 0; j < 2; ++j) {
        if (pLoaded->GetFormulaAt(j)->GetName() == CString(u"Silent")) {
            EXPECT_EQ(CString(u"Silent ?"), pLoaded->GetFormulaAt(j)->GetPrompt());
        }
    }

    // Saved with no filters and no formulas, the report keeps no rows in either table.
    CReport edited(*pLoaded);
    // The registry hands out const reports, so the change is made on a copy. The copy keeps the
    // Id, and through it the two saves find the rows to remove.
    edited.SetFilters({});
    edited.SetFormulas({});
    ASSERT_TRUE(m_pDb->SaveReportFilters(edited));
    ASSERT_TRUE(m_pDb->SaveReportFormulas(edited));
    // Counted without a WHERE clause: the test has one report, so both tables must be empty as a
    // whole.
    EXPECT_EQ(0, Int(CString(u"SELECT COUNT(*) FROM [ReportsFilter]")));
    EXPECT_EQ(0, Int(CString(u"SELECT COUNT(*) FROM [ReportsFormula]")));
    // The text after << is evaluated just when the expectation fails, that is, when there is at
    // least one error, so front() is not called on an empty list.
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Follows the table from empty to three rows: the default report with Id 0, an ordinary report and
// a deleted one. Later counts build on the rows of the earlier steps.
TEST_P(ConfigReportsTest, DefaultRecordDeletedRowsAndIds)
{
    ASSERT_EQ(0, Int(CString(u"SELECT COUNT(*) FROM [Reports]")));
    ASSERT_TRUE(m_pDb->GetReportList());
    // The load itself makes the missing default row. The default report is kept apart from the
    // registry, whose count therefore stays 0.
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Reports] WHERE [ReportID]=0")));
    ASSERT_NE(nullptr, CReport::GetDefaultObject());
    EXPECT_EQ(0, CReport::GetDefaultObject()->GetId());
    EXPECT_EQ(0, CReport::GetRegistry().GetCount());

    // The default report is saved onto its own row; a second load fills it from there.
    CReport defaults(*CReport::GetDefaultObject());
    defaults.SetDescription(CString(u"starting values"));
    // Two things together lead to the default row: the flag true and Id 0. The cases below break
    // one of them each, Id 0 without the flag and the flag with Id -7, and both get a new Id.
    ASSERT_TRUE(m_pDb->SaveReport(defaults, true));
    EXPECT_EQ(0, defaults.GetId());
    ASSERT_TRUE(m_pDb->GetReportList());
    EXPECT_EQ(CString(u"starting values"), CReport::GetDefaultObject()->GetDescription());
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Reports]")));

    // A report with Id 0 saved as an ordinary one, or with a negative Id, gets a row of its own; the
    // default row is never reached so.
    CReport zero;
    zero.SetId(0);
    zero.SetName(CString(u"zero"));
    ASSERT_TRUE(m_pDb->SaveReport(zero));
    EXPECT_GT(zero.GetId(), 0);
    CReport negative;
    negative.SetId(-7);
    negative.SetName(CString(u"negative"));
    ASSERT_TRUE(m_pDb->SaveReport(negative, true));
    EXPECT_GT(negative.GetId(), zero.GetId());
    EXPECT_EQ(CString(u"starting values"), Text(CString(u"SELECT [Description] FROM [Reports] WHERE [ReportID]=0")));

    // A deleted report keeps its row and is not loaded.
    negative.SetDeleted(true);
    // Deleting is an ordinary save with the flag set; the report keeps its Id and its row.
    ASSERT_TRUE(m_pDb->SaveReport(negative));
    EXPECT_EQ(1, Int(CString(u"SELECT [IsDeleted] FROM [Reports] WHERE [ReportID]=") + Id(negative.GetId())));
    ASSERT_TRUE(m_pDb->GetReportList());
    // The table has three rows now, but the registry has one report: the default one is held apart
    // and the deleted one is skipped.
    EXPECT_EQ(1, CReport::GetRegistry().GetCount());
    EXPECT_NE(nullptr, CReport::GetObject(zero.GetId()));

    // A save that does not find its row by its Id adds none over another.
    const COleDateTime odtCreated = zero.GetDateCreated();
    zero.SetName(CString(u"renamed"));
    // Here the row exists, so it is updated in place: the creation time stays, and the count
    // remains 3 for the default, the renamed and the deleted report.
    ASSERT_TRUE(m_pDb->SaveReport(zero));
    EXPECT_EQ(odtCreated, zero.GetDateCreated());
    EXPECT_EQ(3, Int(CString(u"SELECT COUNT(*) FROM [Reports]")));
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

TEST_P(ConfigReportsTest, FieldTypesAreTheBuiltInOnesAndTheUndeletedRows)
{
    // The flags at the end alternate as 1, 0, 1, 0, 1, so two neighbouring columns read in the
    // wrong order would show in the checks on type 4 below.
    Exec(CString(u"INSERT INTO [ReportsFieldType] ([TypeID],[Description],[SQLCommand],[Length],[Mask],[Hint],[IsEditBox],"
                 u"[IsAllowExtraOperators],[IsAllowMultiSelected],[IsDeleted],[IsNumeric]) VALUES "
                 u"(4,'Campaign','SELECT [Id] FROM [Campaigns]',12,'999','pick one',1,0,1,0,1)"));
    Exec(CString(u"INSERT INTO [ReportsFieldType] ([TypeID],[Description],[IsDeleted]) VALUES (5,'Gone',1)"));
    ASSERT_TRUE(m_pDb->GetReportFieldTypeList());
    // Of the two rows just inserted, type 4 is among the 30 and the deleted type 5 is not, which
    // leaves 29 types that come from neither row.
    EXPECT_EQ(30, CReportFieldType::GetRegistry().GetCount());

    struct {
        LONG nId;
        const char16_t* pszDescription;
        bool bNumeric;
        int nLength;
        const char16_t* pszMask;
        // Compared with GetAEO and GetAMS. For a stored type these give IsAllowExtraOperators and
        // IsAllowMultiSelected, as the row with 0 and 1 in these columns shows below.
        bool bEditBox, bAEO, bAMS;
    } const arrCases[] = {
        {-1, u"Date", false, 10, u"99/99/9999", false, true, false},
        {-4, u"Date / Time Interval", false, 0, u"From 99/99/9999 99:99:99 till 99/99/9999 99:99:99", false, false, false},
        {-7, u"Integer", true, 0, u"", true, true, false},
        {-9, u"String", false, 0, u"", true, false, false},
        {-23, u"Supervisor CapiGroups", true, 0, u"", false, false, true},
        {-34, u"Supervisor Coding Group", true, 0, u"", false, false, true},
        {-39, u"Supervisor Reports", true, 0, u"", false, false, true},
    };
    // The Id is added to each message, since a failure would otherwise not tell which case it
    // belongs to. A missing type ends the test at once, before its pointer is used.
    for (const auto& c : arrCases) {
        std::shared_ptr<const CReportFieldType> pType = CReportFieldType::GetObject(c.nId);
        ASSERT_NE(nullptr, pType) << c.nId;
        EXPECT_EQ(CString(c.pszDescription), pType->GetDescription()) << c.nId;
        EXPECT_EQ(c.bNumeric, pType->IsNumeric()) << c.nId;
        EXPECT_EQ(c.nLength, pType->GetLength()) << c.nId;
        EXPECT_EQ(CString(c.pszMask), pType->GetMask()) << c.nId;
        EXPECT_EQ(c.bEditBox, pType->IsEditBox()) << c.nId;
        EXPECT_EQ(c.bAEO, pType->GetAEO()) << c.nId;
        EXPECT_EQ(c.bAMS, pType->GetAMS()) << c.nId;
        EXPECT_TRUE(pType->GetSQL().IsEmpty()) << c.nId;
    }
    // The built-in Ids have gaps, and the lookup gives null for an Id in a gap just as for the
    // deleted row 5.
    for (LONG nId : {-10, -19, -40, -42, 5}) EXPECT_EQ(nullptr, CReportFieldType::GetObject(nId)) << nId;

    // A stored type: Mask and Hint are not read.
    std::shared_ptr<const CReportFieldType> pStored = CReportFieldType::GetObject(4);
    ASSERT_NE(nullptr, pStored);
    EXPECT_EQ(CString(u"Campaign"), pStored->GetDescription());
    EXPECT_EQ(CString(u"SELECT [Id] FROM [Campaigns]"), pStored->GetSQL());
    EXPECT_EQ(12, pStored->GetLength());
    // The row holds the mask '999' and the hint 'pick one', and still both come back empty, while
    // Length and SQLCommand from the same row are taken over.
    EXPECT_TRUE(pStored->GetMask().IsEmpty());
    EXPECT_TRUE(pStored->GetHint().IsEmpty());
    EXPECT_TRUE(pStored->IsEditBox());
    EXPECT_FALSE(pStored->GetAEO());
    EXPECT_TRUE(pStored->GetAMS());
    EXPECT_TRUE(pStored->IsNumeric());
    EXPECT_FALSE(pStored->IsDeleted());
}

// Covers two kinds of failure: a statement that fails in the middle of a rewrite and a missing
// connection. The report saved at the start is the measure in both, as its rows must come through
// unchanged.
TEST_P(ConfigReportsTest, FailedRewriteKeepsTheRowsAndSavesNeedTheConnection)
{
    CReport report;
    const LONG nId = SaveFullReport(report);

    // Two formulas of one name break the table's key: the save fails and the stored formulas stay.
    report.SetFormulas({std::make_shared<CReportFormula>(CString(u"Twice")), std::make_shared<CReportFormula>(CString(u"Twice"))});
    m_log.Clear();
    EXPECT_FALSE(m_pDb->SaveReportFormulas(report));
    EXPECT_TRUE(m_log.Contains(CString(u"in CQelDbODBC::SaveReportFormulas")));
    // The count shows that no row of the failed set was left behind, and the search for Region
    // that the old formulas themselves are there, not two other rows.
    EXPECT_EQ(2, Int(CString(u"SELECT COUNT(*) FROM [ReportsFormula] WHERE [ReportID]=") + Id(nId)));
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [ReportsFormula] WHERE [Formula]='Region'")));

    // The saves test only the connected flag: false at once, nothing written, nothing said.
    m_pDb->Disconnect();
    // Cleared after Disconnect, so that lines logged by the disconnecting itself do not count
    // against the saves.
    m_log.Clear();
    // The new name exists just in this object. The load at the end still finds "Calls per agent",
    // which proves that the refused save wrote nothing.
    report.SetName(CString(u"never"));
    EXPECT_FALSE(m_pDb->SaveReport(report));
    EXPECT_FALSE(m_pDb->SaveReportFilters(report));
    EXPECT_FALSE(m_pDb->SaveReportFormulas(report));
    EXPECT_TRUE(m_log.Lines().empty());
    // The loads reconnect.
    EXPECT_TRUE(m_pDb->GetReportList());
    EXPECT_EQ(CString(u"Calls per agent"), CReport::GetObject(nId)->GetName());
}

// Uploads one file to two reports that differ in their type, looks at the raw column, and
// downloads both again. The type alone decides whether the file is zipped on the way in and
// unpacked on the way out.
TEST_P(ConfigReportsTest, ReportFilesAreStoredAsTheyComeOrZipped)
{
    CTempDir dir;
    std::string strBytes(200000, '\0');
    // Takes the low byte of i * 7919 / 8: i = 0 gives 0x00, i = 1 gives 989, cut to 0xDD, and i =
    // 2 gives 1979, cut to 0xBB. The zero bytes would cut the contents short if they were handled
    // as a terminated text.
    for (size_t i = 0; i < strBytes.size(); ++i) strBytes[i] = static_cast<char>((i * 7919) >> 3);
    WriteFile(dir.Utf8("report.rpt"), strBytes);

    CReport rpt;
    rpt.SetName(CString(u"File"));
    ASSERT_TRUE(m_pDb->SaveReport(rpt));
    CReport rdl;
    rdl.SetName(CString(u"Definition"));
    rdl.SetType(1);
    ASSERT_TRUE(m_pDb->SaveReport(rdl));
    const COleDateTime odtModified = rdl.GetDateModified();
    // The old time makes a change by the upload visible even when save and upload fall within the
    // same second.
    Exec(CString(u"UPDATE [Reports] SET [LastModificationTime]='2001-02-03 04:05:06'"));
    // Read back as text instead of being compared with the literal, as the backends may write a
    // time in different forms.
    const CString strRowModified = Text(CString(u"SELECT [LastModificationTime] FROM [Reports] WHERE [ReportID]=") + Id(rdl.GetId()));

    // A report file goes in unchanged; a report definition as a zip archive with one entry "data".
    ASSERT_TRUE(m_pDb->UploadReport(rpt, dir.Path("report.rpt")));
    const std::vector<BYTE> arrStored = StoredFile(rpt.GetId());
    EXPECT_EQ(strBytes, std::string(arrStored.begin(), arrStored.end()));
    ASSERT_TRUE(m_pDb->UploadReport(rdl, dir.Path("report.rpt")));
    const std::vector<BYTE> arrZip = StoredFile(rdl.GetId());
    // The archive is opened in memory, so arrZip has to stay alive and unchanged until CloseZipU.
    HZIP hZip = OpenZipU(arrZip.data(), static_cast<unsigned>(arrZip.size()), ZIP_MEMORY);
    ASSERT_NE(nullptr, hZip);
    ZIPENTRYW entry;
    ASSERT_EQ(ZR_OK, GetZipItemW(hZip, 0, &entry));
    EXPECT_EQ(CString(u"data"), entry.name);
    EXPECT_EQ(strBytes.size(), entry.unc_size);
    // Asking for a second entry must fail; this shows that "data" is the one entry of the archive.
    EXPECT_NE(ZR_OK, GetZipItemW(hZip, 1, &entry));
    std::vector<BYTE> arrData;
    EXPECT_EQ(ZR_OK, UnzipItem(hZip, 0, arrData, ZIP_MEMORY));
    EXPECT_EQ(strBytes, std::string(arrData.begin(), arrData.end()));
    CloseZipU(hZip);
    // The row's modification time moves; the report object's does not.
    EXPECT_NE(strRowModified, Text(CString(u"SELECT [LastModificationTime] FROM [Reports] WHERE [ReportID]=") + Id(rdl.GetId())));
    // After an upload the object in the caller's hands therefore has an older time than its row.
    EXPECT_EQ(odtModified, rdl.GetDateModified());

    // Both come back byte for byte; the load of the reports never reads the files.
    ASSERT_TRUE(m_pDb->DownloadReport(rpt.GetId(), dir.Path("back.rpt")));
    EXPECT_EQ(strBytes, ReadBytes(dir.Utf8("back.rpt")));
    ASSERT_TRUE(m_pDb->DownloadReport(rdl.GetId(), dir.Path("back.rdl")));
    EXPECT_EQ(strBytes, ReadBytes(dir.Utf8("back.rdl")));
    ASSERT_TRUE(m_pDb->GetReportList());
    EXPECT_EQ(2, CReport::GetRegistry().GetCount());
    // The same query runs without and with the file column. Without it there are 7 fields and the
    // blob stays empty; with it there are 8, and the blob has the size of the stored archive, not
    // of the unpacked file.
    for (bool bWithFile : {false, true}) {
        CQryReports rs(&m_pDb->GetDatabase(), bWithFile);
        rs.FilterByReportID(rdl.GetId());
        rs.Open();
        EXPECT_EQ(bWithFile ? 8 : 7, rs.GetODBCFieldCount());
        EXPECT_EQ(bWithFile ? arrZip.size() : 0u, rs.m_ReportFile.m_hData.size());
    }
    EXPECT_TRUE(m_log.Errors().empty()) << m_log.Errors().front().ToUtf8();
}

// Goes through the failures of upload and download on one report. The steps share its row: the
// column is empty at first, then holds "RPT bytes", and at the end a broken archive.
TEST_P(ConfigReportsTest, ReportFileFailures)
{
    CTempDir dir;
    WriteFile(dir.Utf8("small.rpt"), "RPT bytes");
    CReport report;
    report.SetName(CString(u"R"));
    ASSERT_TRUE(m_pDb->SaveReport(report));

    // A file that cannot be opened: message 63150 with the path.
    m_log.Clear();
    EXPECT_FALSE(m_pDb->UploadReport(report, dir.Path("missing.rpt")));
    // The text is compared up to the colon; the reason that follows comes from the system and may
    // differ by platform.
    EXPECT_TRUE(m_log.Contains(CString(u"Unable to open report file '") + dir.Path("missing.rpt") + u"': "));

    // A report without a row: eleven opens, ten pauses of 100 ms, then the not-found line; nothing stored.
    {
        // With the test clock in this scope the time can be compared exactly: eleven opens have
        // ten gaps, and 10 * 100 ms make 1000. The real clock would give a little more and make
        // the test slow.
        CTestClock clock;
        const ULONGLONG nStart = GetTickCount64();
        CReport absent;
        absent.SetId(99);
        m_log.Clear();
        EXPECT_FALSE(m_pDb->UploadReport(absent, dir.Path("small.rpt")));
        EXPECT_EQ(1000u, GetTickCount64() - nStart);
    }
    EXPECT_TRUE(m_log.Contains(CString(u"Error while saving report file '") + dir.Path("small.rpt") +
                               u"' in database: Report with ID 99 not found."));
    EXPECT_EQ(1, Int(CString(u"SELECT COUNT(*) FROM [Reports]")));

    // Downloads: an empty column gives an empty file and false; a missing row no file at all; a folder
    // that does not exist false without a word.
    EXPECT_FALSE(m_pDb->DownloadReport(report.GetId(), dir.Path("empty.rpt")));
    // A file on disk is thus no sign of success; a caller has to go by the return value.
    EXPECT_TRUE(FileExists(dir.Utf8("empty.rpt")));
    EXPECT_EQ("", ReadBytes(dir.Utf8("empty.rpt")));
    EXPECT_FALSE(m_pDb->DownloadReport(99, dir.Path("none.rpt")));
    EXPECT_FALSE(FileExists(dir.Utf8("none.rpt")));
    // The column is filled first, so that the missing folder is the one reason left for the next
    // download to fail.
    ASSERT_TRUE(m_pDb->UploadReport(report, dir.Path("small.rpt")));
    m_log.Clear();
    EXPECT_FALSE(m_pDb->DownloadReport(report.GetId(), dir.Path("no/such/folder.rpt")));
    EXPECT_TRUE(m_log.Lines().empty());

    // A report definition whose stored bytes are no zip archive: the bytes as stored, and false.
    Exec(CString(u"UPDATE [Reports] SET [Type]=1 WHERE [ReportID]=") + Id(report.GetId()));
    // Just the row was changed to type 1, and the report object still has its old type.
    // DownloadReport gets an Id and goes by the type in the row.
    EXPECT_FALSE(m_pDb->DownloadReport(report.GetId(), dir.Path("raw.rdl")));
    EXPECT_EQ("RPT bytes", ReadBytes(dir.Utf8("raw.rdl")));
    // Begins with the signature of a zip entry, so a look at the first bytes alone would take it
    // for an archive. The length is 4 bytes of signature and 7 for " broken", together 11.
    StoreFile(report.GetId(), std::string("PK\x03\x04 broken", 11));
    EXPECT_FALSE(m_pDb->DownloadReport(report.GetId(), dir.Path("broken.rdl")));
    EXPECT_EQ(std::string("PK\x03\x04 broken", 11), ReadBytes(dir.Utf8("broken.rdl")));
}

}  // namespace

// The TEST_P bodies become runnable tests through this instantiation, which supplies the backend
// as their parameter.
QEL_INSTANTIATE_BACKENDS(ConfigReportsTest);
