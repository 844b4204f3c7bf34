// The frame of the ADO statistics store: the recorded form of a failure, the coding-operation recordset
// renewed with every close, version numbers, files and binary fields moved for attachments, the id map of
// an import, and the upgrade steps answering as not supported.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/ado/adoconnection.h"
#include "db/dbconnection.h"
#include "platform/comerror.h"
#include "platform/lasterror.h"
#include "platform/memfile.h"
#include "server/stats/qrycodingoperation.h"
#include "server/stats/statado.h"
#include "server/tests/statdbtestenv.h"
#include "testsupport/logcapture.h"

namespace {

// The store with the parts its operations use reachable.
class CStatADOFrameProbe : public CStatADO {
public:
    CStatADOFrameProbe() : CStatADO(false) {}
    using CStatADO::RecordFailureAndClose;
    // The pointer is only lent and is good until the next close, which replaces the recordset.
    CQryCodingOperation* CodingOperation() const { return m_pQryCodingOperation.get(); }
};

// Adds an ADO connection of the test's own to the same database as the store's. The statistics
// tables are not created here, so a test that needs them has to call CreateStatTables itself.
class StatADOFrameTest : public CStatDbBackendTest {
protected:
    std::shared_ptr<ado::Connection> OpenTestConnection()
    {
        auto pConnection = std::make_shared<ado::Connection>();
        pConnection->Open(StoreString());
        return pConnection;
    }
    // A temporary table on the store's connection shows whether that connection is still the same.
    static void MarkConnection(CStatADO& store)
    {
        store.ExecuteSQL(CString(u"CREATE TEMPORARY TABLE frame_mark (n INTEGER); INSERT INTO frame_mark VALUES (4)"),
                         CString(u"mark.sql"));
    }
    // A new connection lacks the table, so the query fails and gives 0 instead of 4. That failure
    // closes the store's connection too, so a false answer also changes the store.
    static bool SameConnection(CStatADO& store)
    {
        CMemoryAppLog quiet;  // the failed read of a closed connection's table is not the test's
        return store.RunStoredProcedure(CString(u"SELECT n FROM frame_mark")) == 4;
    }
};

TEST_P(StatADOFrameTest, ACommandFailureIsRecordedWithTheStatementAndItsValuesAndClosesTheConnection)
{
    CStatADOFrameProbe store;
    MarkConnection(store);
    ASSERT_TRUE(SameConnection(store));

    // The statement fails on a connection of its own, so the failure itself cannot harm the
    // store's. If that one is closed afterwards, RecordFailureAndClose has done it.
    CADOConnection connection(OpenTestConnection());
    CADOCommand command;
    command.SetCommand(CString(u"INSERT INTO ") + Q(u"NoSuchTable") + u" (" + Q(u"CLI") + u", " + Q(u"ID") + u") VALUES (?, ?)",
                       false);
    // The parameters are taken in the order of the question marks and set by an index from 0, so
    // the text belongs to CLI and the 12 to ID.
    command.AddParameter(ado::adVarWChar, 50);
    command.AddParameter(ado::adInteger, -1);
    command.SetParameterString(0, CString(u"0301234"));
    command.SetParameterLong(1, 12);
    try {
        command.Execute(connection);
        FAIL() << "the table does not exist";
    } catch (const _com_error& e) {
        // One failure is recorded twice, the second time on a store that is already closed. The
        // recorded text must be the same at both levels, while the log line with the values
        // appears only at 4.
        for (const SHORT nDebugLevel : {4, 3}) {
            CMemoryAppLog log(nDebugLevel);
            store.RecordFailureAndClose(u"CStatADO::SaveKeyInStat", e, command);
            const CString strExpected = CString(u"Error accessing database in CStatADO::SaveKeyInStat : [") + e.Source() + u"] " +
                                        e.Description() + u" Query: " + command.GetFullQuery();
            EXPECT_EQ(store.GetLastErrorText(), strExpected);
            EXPECT_GE(store.GetLastErrorText().Find(u"0301234"), 0) << "the values are part of the recorded text";
            EXPECT_EQ(store.GetLastHResult(), e.Error());
            const auto lines = log.Lines();
            if (nDebugLevel >= 4) {
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_EQ(lines[0].first, 6) << "debug level 4";
                EXPECT_GE(lines[0].second.Find(strExpected), 0) << lines[0].second.ToUtf8();
            } else {
                EXPECT_EQ(lines.size(), 0u) << "below debug level 4 the values reach no log line";
            }
        }
    }
    EXPECT_FALSE(SameConnection(store)) << "the failure closed the store's connection";
}

TEST_P(StatADOFrameTest, AnOpenConnectionIsUsedAsItIsAndOnlyTheNextOpenReadsTheConfiguration)
{
    CMemoryAppLog log;
    CStatADO store(false);
    ASSERT_TRUE(store.OpenDatabaseNow());
    // The new target cannot be opened on either backend, so a reconnect by the still open store
    // would show at once as a failure and a log line.
    SetStatConnectionString(m_bPg ? CString(u"Driver=PostgreSQL;Server=127.0.0.1;Port=1;Database=none;UID=u;PWD=x")
                                  : CString(u"Driver=SQLite3;Database=/nonexistent-dir/stat.db"));
    EXPECT_TRUE(store.OpenDatabaseNow()) << "the open connection is not checked against the configuration";
    EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT 3")), 3);
    EXPECT_EQ(log.Lines().size(), 0u);

    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.OpenDatabaseNow()) << "a closed store connects with what is configured now";
    EXPECT_EQ(log.CountContaining(u"Error accessing database in CStatADO::OpenDatabaseNow : "), 1u);
}

TEST_P(StatADOFrameTest, EveryCloseLeavesAFreshUnopenedCodingOperationRecordset)
{
    CreateStatTables();
    if (HasFatalFailure()) return;
    CStatADOFrameProbe store;
    ASSERT_NE(store.CodingOperation(), nullptr) << "there from construction on";
    // The recordset is opened on this separate connection, so closing the store's connection does
    // not close it as a side effect. A closed recordset afterwards therefore comes from its
    // replacement.
    const std::shared_ptr<ado::Connection> pConnection = OpenTestConnection();

    const std::function<void()> closes[] = {
        [&] { EXPECT_TRUE(store.CloseDatabaseAndAllTablesNow()); },
        [&] { EXPECT_TRUE(store.Close()); },
        [&] {
            // A failure in the logged form closes as well.
            CMemoryAppLog log;
            EXPECT_EQ(store.RunStoredProcedure(CString(u"SELECT n FROM no_such_table")), 0);
        },
    };
    for (const auto& close : closes) {
        ASSERT_TRUE(store.OpenDatabaseNow());
        CQryCodingOperation* pOld = store.CodingOperation();
        // The filter and the open state mark the old recordset, so one that was merely closed and
        // kept would be noticed by its filter.
        pOld->FilterBySessionApiID(7);
        static_cast<CADORecordset_qel&>(*pOld).Open(pConnection, ado::adOpenForwardOnly, ado::adLockReadOnly);
        ASSERT_TRUE(static_cast<CADORecordset_qel&>(*pOld).IsOpen());
        close();
        // The old recordset has been destroyed by now, so pOld may be compared as an address but
        // no longer used.
        CQryCodingOperation* pNew = store.CodingOperation();
        ASSERT_NE(pNew, nullptr);
        EXPECT_NE(pNew, pOld);
        EXPECT_FALSE(static_cast<CADORecordset_qel&>(*pNew).IsOpen());
        EXPECT_TRUE(pNew->GetFilter().IsEmpty()) << "not the old recordset's filter";
    }
}

TEST_P(StatADOFrameTest, ABinaryFieldIsWrittenToTheFileAndAnyOtherValueLeavesItAsItWas)
{
    const CString strBlob = m_bPg ? CString(u"BYTEA") : CString(u"BLOB");
    m_pConn->Execute(CString(u"CREATE TABLE frame_files (n INTEGER, f ") + strBlob + u", t VARCHAR(10))");
    const std::vector<BYTE> bytes = {0, 1, 2, 0xFF, 'a'};
    static const BYTE s_noBytes[1] = {0};  // a pointer with no length: an empty value, not NULL
    const std::unique_ptr<CDbStatement> pInsert = m_pConn->Prepare(CString(u"INSERT INTO frame_files VALUES (?, ?, ?)"));
    // One row for each kind of value: five bytes, a value of length zero and NULL. The bytes
    // include 0 and 0xFF, which a transfer as text could cut or change.
    for (int n = 1; n <= 3; ++n) {
        pInsert->BindInt(0, n);
        if (n == 1) pInsert->BindBlob(1, bytes.data(), bytes.size());
        if (n == 2) pInsert->BindBlob(1, s_noBytes, 0);
        if (n == 3) pInsert->BindNull(1);
        pInsert->BindText(2, u"abc");
        pInsert->Execute();
    }
    ado::Recordset rs;
    // Sorted by n, so the records come in the order of the cases below, and the MoveNext at the
    // end of the loop keeps the two in step.
    rs.Open(CString(u"SELECT f, t FROM frame_files ORDER BY n"), OpenTestConnection());
    CMemoryAppLog log;
    struct {
        const char* pszCase;
        bool bWritten;
    } const rows[] = {{"bytes", true}, {"empty bytes", false}, {"null", false}};
    for (const auto& row : rows) {
        ASSERT_FALSE(rs.IsEOF()) << row.pszCase;
        // The byte already in the file shows that the field is added behind it and that a refused
        // value truncates nothing: six bytes after the first row, only the x after the others.
        const BYTE prefix[] = {'x'};
        CMemFile file;
        file.Write(prefix, 1);
        EXPECT_EQ(CStatADO::ReadFileFromField(rs.GetField(0), &file), row.bWritten) << row.pszCase;
        std::vector<BYTE> expected = {'x'};
        if (row.bWritten) expected.insert(expected.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(file.GetData(), expected) << row.pszCase;

        CMemFile text;
        EXPECT_FALSE(CStatADO::ReadFileFromField(rs.GetField(1), &text)) << "a text is no byte array";
        EXPECT_EQ(text.GetLength(), 0u);
        EXPECT_FALSE(CStatADO::ReadFileFromField(rs.GetField(0), nullptr)) << row.pszCase << ": no file";
        rs.MoveNext();
    }
    EXPECT_EQ(log.Lines().size(), 0u);
}

// A file whose reads fail as a disk can.
class CFailingFrameFile : public CMemFile {
public:
    // The three bytes give the file a length, so there is something to read and the overridden
    // Read is reached.
    explicit CFailingFrameFile(CString strName) : m_strName(std::move(strName)) { Write("abc", 3); }
    UINT Read(void*, UINT) override { throw CFileException(CFileException::hardIO, 23, m_strName); }

private:
    CString m_strName;
};

TEST(StatADOFrameFiles, AFileBecomesItsWholeContentFromItsStartAsBytes)
{
    CMemoryAppLog log;
    EXPECT_EQ(CStatADO::FileToVariant(nullptr).vt, VT_EMPTY);

    // An empty file gives a byte array without elements, while no file at all gives VT_EMPTY, so a
    // caller can tell the two apart.
    CMemFile empty;
    const _variant_t vEmpty = CStatADO::FileToVariant(&empty);
    EXPECT_EQ(vEmpty.vt, VT_ARRAY | VT_UI1);
    EXPECT_TRUE(vEmpty.GetBytes().empty());

    const std::vector<BYTE> bytes = {'P', 'K', 0, 3, 0xFE};
    CMemFile file;
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));  // left at its end, as after writing it
    // The position is 5, the end of the file, so a read without going back to the start would find
    // no bytes.
    const _variant_t v = CStatADO::FileToVariant(&file);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(v.GetBytes(), bytes);
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST(StatADOFrameFiles, AFileThatCannotBeReadIsLoggedWithItsMessageCutAndGivesNothing)
{
    CMemoryAppLog log;
    // Never opened, so reading from it fails. The result is the same VT_EMPTY as for a null file,
    // but here a line is logged.
    CFile closed;
    EXPECT_EQ(CStatADO::FileToVariant(&closed).vt, VT_EMPTY);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_GE(log.Lines()[0].second.Find(u"[in function CStatADO::FileToVariant]"), 0) << log.Lines()[0].second.ToUtf8();

    CString strLongName;
    // 40 times 11 characters make a name of 440, so the message that contains it is longer than
    // the 254 characters kept in the log.
    for (int i = 0; i < 40; ++i) strLongName += u"/attachment";
    CFailingFrameFile failing(strLongName);
    EXPECT_EQ(CStatADO::FileToVariant(&failing).vt, VT_EMPTY);
    ASSERT_EQ(log.Lines().size(), 2u);
    const CString strMessage = CFileException(CFileException::hardIO, 23, strLongName).GetErrorMessage();
    // With a shorter message the expectation below would pass without a cut having taken place.
    ASSERT_GT(strMessage.GetLength(), 254);
    const CString strLine = log.Lines()[1].second;
    // The closing quote has to follow directly on the 254th character, which shows that the
    // message ends there.
    EXPECT_GE(strLine.Find(CString(u"'") + strMessage.Left(254) + u"' [in function CStatADO::FileToVariant]"), 0)
        << strLine.ToUtf8();
}

TEST(StatADOFrameNumbers, AVersionOfFourNumbersIsOneNumberAndAnyOtherTextIsMinusOne)
{
    struct {
        const char16_t* pszVersion;
        int nNumber;
    } const cases[] = {
        {u"10.5.3.1", 10050301},
        {u"5.6.1.0", 5060100},
        {u"0.0.0.0", 0},
        {u"5.4.5.99", 5040599},
        {u"10.5.3", -1},
        {u"1.2.3.4.5", -1},
        {u"", -1},
        {u"5.x.1.0", -1},
        {u"3000.0.0.0", static_cast<int>(3000000000u)},  // wraps as a 32-bit number
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStatADO::VersionToNumber(CString(c.pszVersion)), c.nNumber) << CString(c.pszVersion).ToUtf8();
}

TEST(StatADOFrameNumbers, AnImportedIdIsMappedWithinItsObjectType)
{
    // The outer key is the object type and the inner one the old id, so id 5 becomes 50 for type 2
    // and 710 for type 71. A mapping to 0 is a real result; -1 stands for a missing id, a type
    // without entries and an unknown type alike.
    const std::map<int, std::map<int, int>> ids = {{2, {{5, 50}, {6, 0}}}, {10, {}}, {71, {{5, 710}}}};
    struct {
        int nType;
        int nId;
        int nMapped;
    } const cases[] = {{2, 5, 50}, {2, 6, 0}, {71, 5, 710}, {2, 7, -1}, {10, 5, -1}, {3, 5, -1}};
    for (const auto& c : cases) EXPECT_EQ(GetMappedObjectId(c.nType, c.nId, ids), c.nMapped) << c.nType << "/" << c.nId;
}

TEST(StatADOFrameUpgrades, TheUpgradeStepsAnswerAsNotSupportedWithoutTouchingADatabase)
{
    CMemoryAppLog log;
    CStatADO store(false);  // no statistics database configured: a step that opened one would log
    const COleDateTime odtStart(2020, 3, 1, 0, 0, 0), odtEnd(2020, 10, 1, 0, 0, 0);
    const CString strTable(u"Statistic_Call"), strA(u"StartTime"), strB(u"StartTimeUTC");
    // Wrapped as functions without arguments, so that steps with different parameters go through
    // the same checks.
    const std::function<bool()> steps[] = {
        [&] { return store.VerifyDatabase_UpdateUTC(); },
        [&] { return store.VerifyDatabase_UpdateUTCRange(odtStart, odtEnd, 3600); },
        [&] { return store.VerifyDatabase_UpdateUTCColumn(strTable, strB, strA, odtStart, odtEnd, 3600); },
        [&] { return store.VerifyDatabase_UpdateUTCOffsetColumn(strTable, strA, strB, odtStart, odtEnd, 3600); },
        [&] { return store.VerifyDatabase_UpdateSessionId(); },
        [&] { return store.VerifyDatabase_UpdateJobInstance543(); },
        [&] { return store.VerifyDatabase_UpdateAnnotation545(); },
        [&] { return store.VerifyDatabase_UpdateRecordingProcessingStatus546(); },
        [&] { return store.VerifyDatabase_UpdateRecordingProcessingStatus551(); },
        [&] { return store.VerifyDatabase_UpdateRecordedConversations546(); },
    };
    for (const auto& step : steps) {
        EXPECT_FALSE(step());
        // The code is what tells a step that is not supported from one that failed in the
        // database, as the plain false would be the same for both.
        EXPECT_EQ(store.GetLastHResult(), E_NOTIMPL);
    }
    EXPECT_EQ(log.Lines().size(), 0u);
}

// Covers only the tests that need a backend. The suites declared with plain TEST run once and open
// no database.
QEL_INSTANTIATE_BACKENDS(StatADOFrameTest);

}  // namespace
