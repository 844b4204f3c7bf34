// The statistics store's writing procedures on both backends, run through their prepared commands as the
// store runs them: every parameter reaches its column, the local-time columns take the server's offset,
// the update-else-insert forms keep one row, and the procedures with statements of their own behave as
// their callers rely on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/ado/adocommand.h"
#include "db/ado/adoconnection.h"
#include "db/dbtext.h"
#include "platform/timeutil.h"
#include "server/stats/statado.h"
#include "server/stats/statdb.h"
#include "server/stats/statproceduredefs.h"
#include "server/stats/statprocedures.h"
#include "server/tests/statdbtestenv.h"
#include "tevcmn/guid.h"
#include "testsupport/logcapture.h"
#include "testsupport/timezone.h"

namespace {

// Finds a definition by a linear search over the names. An unknown name records a non-fatal
// failure and yields the first definition, so the caller still gets a valid reference and the test
// runs on against the wrong procedure; read the first failure first. Tests hold the reference
// across many calls, so they rely on the list outliving this function.
const CStatProcedureDef& ProcDef(const char16_t* pszName)
{
    for (const CStatProcedureDef& def : GetStatProcedureDefs())
        if (std::u16string_view(def.m_pszName) == pszName) return def;
    ADD_FAILURE() << CString(pszName).ToUtf8() << " is no procedure";
    return GetStatProcedureDefs().front();
}

// The position in m_params is also the parameter's index in the prepared command, which is why the
// result can go straight to SetParameter and its relatives. A name that isn't found records a
// failure and falls back to index 0.
SHORT ProcParamIndex(const CStatProcedureDef& def, const char16_t* pszName)
{
    for (size_t i = 0; i < def.m_params.size(); ++i)
        if (std::u16string_view(def.m_params[i].m_pszName) == pszName) return static_cast<SHORT>(i);
    ADD_FAILURE() << CString(pszName).ToUtf8() << " is no parameter of " << CString(def.m_pszName).ToUtf8();
    return 0;
}

// Distinct values per parameter and round; a text holds a quote and a letter beyond ASCII.
COleDateTime ProcTestTime(size_t nParam, int nRound)
{
    // A day is 1.0 in an OLE date, so 1/1440 is a minute and 1/86400 a second. Parameter 3 in
    // round 2 gets 3 * 7 + 2 = 23 minutes, that is 10:23:00.25. Times stay distinct while the
    // round is below 7. The quarter second makes a column that drops fractions fail the
    // millisecond comparison in ExpectRow.
    return COleDateTime(COleDateTime(2026, 1, 20, 10, 0, 0).m_dt + (static_cast<double>(nParam) * 7 + nRound) / 1440.0 + 0.25 / 86400.0);
}
// Parameter 0 of round 1 gives 101 and parameter 3 of round 2 gives 204. Values of different
// rounds can't meet while a procedure has fewer than 100 parameters, and with rounds counted from
// 1 none is 0, so a flag filled from one is expected to be set.
LONG ProcTestInt(size_t nParam, int nRound) { return static_cast<LONG>(100 * nRound + nParam + 1); }
CString ProcTestText(size_t nParam, int nRound)
{
    // Parameter 3 of round 2 becomes O'v2.3é. The quote would end an SQL literal early if the text
    // were pasted in unescaped, and the last letter is damaged by a wrong character conversion.
    return CString(u"O'v") + CString::FromUtf8(std::to_string(nRound) + "." + std::to_string(nParam)) + u"\u00e9";
}
GUID ProcTestGuid(size_t nParam, int nRound)
{
    // The parameter's index goes into the first field and the round into the second, so a GUID
    // written to the wrong column or left over from an earlier round is told apart.
    return GUID{0x1234567u + static_cast<DWORD>(nParam), static_cast<WORD>(nRound), 0xABCD, {1, 2, 3, 4, 5, 6, 7, 8}};
}

// Runs commands over a connection of its own, m_pAdo wrapped by m_connection, and reads the
// results back over the base class's m_pConn. What a procedure writes therefore shows up in the
// checks once it is committed.
class StatProcedureCommandTest : public CStatDbBackendTest {
protected:
    void SetUp() override
    {
        CStatDbBackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here; the same goes for CreateStatTables below. Leaving early keeps
        // m_pAdo null, which TearDown allows for.
        if (IsSkipped() || HasFatalFailure()) return;
        CreateStatTables();
        if (HasFatalFailure()) return;
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->Open(StoreString());
        // The wrapper shares the connection that m_pAdo holds; Prepare takes the dialect from
        // m_pAdo while Run and Query go through the wrapper.
        m_connection.Attach(m_pAdo);
    }
    void TearDown() override
    {
        // m_pAdo is null when SetUp left early. The command connection is closed before the base
        // class tears down its side.
        if (m_pAdo) m_pAdo->Close();
        CStatDbBackendTest::TearDown();
    }

    std::unique_ptr<CADOCommand> Prepare(const CStatProcedureDef& def)
    {
        auto pCommand = std::make_unique<CADOCommand>();
        // The dialect comes from the open connection, so the same test body serves both backends
        // and SetUp must have run first. The command can be run repeatedly with new parameter
        // values, as most tests here do.
        statprocedures::PrepareCommand(*pCommand, def, m_pAdo->GetDbConnection().GetDialect());
        return pCommand;
    }
    // Sets every parameter to its value of the round; the leading keys keep the first round's values so that
    // a second round meets the first one's row; outputs go NULL, an identity key as passed.
    static void SetAll(CADOCommand& command, const CStatProcedureDef& def, int nRound, LONG nIdentity = -1)
    {
        for (size_t i = 0; i < def.m_params.size(); ++i) {
            const CStatProcedureParam& param = def.m_params[i];
            const SHORT n = static_cast<SHORT>(i);
            // With two keys, round 2 gives integer parameters 0 and 1 the values 101 and 102
            // again, while parameter 2 moves on to 203. ExpectRow repeats this rule and must
            // change together with it.
            const int nValueRound = static_cast<int>(i) < def.m_nKeys ? 1 : nRound;
            if (param.m_eDirection == ado::adParamOutput) {
                command.SetParameterNull(n);
                continue;
            }
            // Just an integer that goes both ways and comes first is taken for an identity key.
            // The default -1 names no existing row, so the procedure inserts; a test that wants
            // the update passes the id it got back.
            if (param.m_eDirection == ado::adParamInputOutput && i == 0 && param.m_eType == ado::adInteger) {
                command.SetParameterLong(n, nIdentity);
                continue;
            }
            switch (param.m_eType) {
            case ado::adInteger: command.SetParameterLong(n, ProcTestInt(i, nValueRound)); break;
            // The flag follows the parity of index plus round: parameter 3 is false in round 1 (4)
            // and true in round 2 (5). A second round thus flips each flag that isn't a key.
            case ado::adBoolean: command.SetParameterBool(n, (i + static_cast<size_t>(nValueRound)) % 2 == 1); break;
            // A fraction of 0.25 is exact in binary, so the value isn't rounded before it reaches
            // the database; parameter 2 of round 1 is 3.25.
            case ado::adDouble: command.SetParameterDouble(n, static_cast<double>(i) + nValueRound + 0.25); break;
            case ado::adDBTimeStamp: command.SetParameterDateTime(n, ProcTestTime(i, nValueRound)); break;
            case ado::adGUID: command.SetParameterGuid(n, ProcTestGuid(i, nValueRound)); break;
            case ado::adVarBinary: {
                // The leading zero byte reveals a value cut off as if it were a terminated string,
                // and 255 one that was passed through a text conversion.
                const BYTE bytes[] = {0, static_cast<BYTE>(nValueRound), static_cast<BYTE>(i), 255};
                command.SetParameterBinary(n, bytes, sizeof(bytes));
                break;
            }
            // Types without a case of their own are set as text; ExpectRow's default branch reads
            // them back the same way.
            default: command.SetParameterString(n, ProcTestText(i, nValueRound)); break;
            }
        }
    }
    // Every column the round's parameters fill holds its value; a local-time column the UTC value plus the offset.
    void ExpectRow(const CStatProcedureDef& def, int nRound, LONG nOffsetSeconds, const CString& strWhere = CString())
    {
        const std::string strProc = CString(def.m_pszName).ToUtf8();
        // The count comes first because the column reads below take a single value: with a second
        // row in the table they could look at the wrong one. Without strWhere the whole table must
        // hold exactly one row.
        EXPECT_EQ(Rows(def.m_pszTable, strWhere), 1) << strProc;
        for (size_t i = 0; i < def.m_params.size(); ++i) {
            const CStatProcedureParam& param = def.m_params[i];
            // Parameters that return something, and those without a column, are passed over here.
            // Returned ids and earlier values are checked by the tests themselves.
            if (param.m_eDirection != ado::adParamInput || !param.m_pszColumn)
                continue;
            const int nValueRound = static_cast<int>(i) < def.m_nKeys ? 1 : nRound;
            const std::string strWhat = strProc + " " + CString(param.m_pszName).ToUtf8();
            const CDbValue value = Column(def.m_pszTable, param.m_pszColumn, strWhere);
            switch (param.m_eType) {
            case ado::adInteger: {
                // A number passed for a flag is stored as the flag.
                const LONG n = ProcTestInt(i, nValueRound);
                EXPECT_EQ(value.AsInt64(), std::u16string_view(param.m_pszSqlType) == u"bit" ? (n != 0) : n) << strWhat;
                break;
            }
            case ado::adBoolean: EXPECT_EQ(value.AsInt64(), (i + static_cast<size_t>(nValueRound)) % 2) << strWhat; break;
            case ado::adDouble: EXPECT_DOUBLE_EQ(value.AsDouble(), static_cast<double>(i) + nValueRound + 0.25) << strWhat; break;
            case ado::adDBTimeStamp: {
                // Dates are compared as whole milliseconds, since a fraction of a day held in a
                // double need not come back bit for bit.
                const int64_t nUTC = OleDateToMilliseconds(ProcTestTime(i, nValueRound).m_dt);
                EXPECT_EQ(OleDateToMilliseconds(value.AsDateTime().m_dt), nUTC) << strWhat;
                // Parameter 1 of round 1 is 10:08:00.25 UTC, so its local column must hold
                // 11:08:00.25 at an offset of 3600 and 05:08:00.25 at -18000.
                if (param.m_pszLocalColumn)
                    EXPECT_EQ(OleDateToMilliseconds(Column(def.m_pszTable, param.m_pszLocalColumn, strWhere).AsDateTime().m_dt),
                              nUTC + nOffsetSeconds * 1000LL)
                        << strWhat << " local";
                break;
            }
            case ado::adGUID:
                // Both sides are lowered, so it doesn't matter in which letter case a backend
                // hands the GUID back.
                EXPECT_EQ(DbLowerAscii(value.AsText()), DbLowerAscii(CGuid(ProcTestGuid(i, nValueRound)).ToString().view())) << strWhat;
                break;
            case ado::adVarBinary:
                EXPECT_EQ(value.AsBlob(), (std::vector<BYTE>{0, static_cast<BYTE>(nValueRound), static_cast<BYTE>(i), 255})) << strWhat;
                break;
            default: EXPECT_EQ(value.AsText(), ProcTestText(i, nValueRound).str()) << strWhat; break;
            }
        }
    }
    CDbValue Column(const char16_t* pszTable, const char16_t* pszColumn, const CString& strWhere = CString())
    {
        // strWhere is appended as it stands and must bring its own leading space and WHERE.
        // Without it the table should hold one row, or the query doesn't settle which row is read.
        return m_pConn->QueryValue(CString(u"SELECT ") + Q(pszColumn) + u" FROM " + Q(pszTable) + strWhere);
    }
    int64_t Rows(const char16_t* pszTable, const CString& strWhere = CString())
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(pszTable) + strWhere).AsInt64();
    }
    // Sets the named parameters and leaves every other one NULL.
    static void SetOnly(CADOCommand& command, const CStatProcedureDef& def, std::initializer_list<std::pair<const char16_t*, _variant_t>> values)
    {
        // Keeps track of what was named so that the rest can be set to NULL. Each call thus
        // replaces the whole parameter set, and a command used again carries over neither old
        // inputs nor results returned by its last run.
        std::vector<bool> set(def.m_params.size());
        for (const auto& [pszName, value] : values) {
            const SHORT n = ProcParamIndex(def, pszName);
            command.SetParameter(n, value);
            set[static_cast<size_t>(n)] = true;
        }
        for (size_t i = 0; i < set.size(); ++i)
            if (!set[i]) command.SetParameterNull(static_cast<SHORT>(i));
    }
    // The hour is meant as UTC. At Run's default offset the matching local column reads one hour
    // later, so Time(20, 9) is checked against Time(20, 10).
    static _variant_t Time(int nDay, int nHour) { return _variant_t(COleDateTime(2026, 1, nDay, nHour, 0, 0).m_dt, VT_DATE); }
    // Reads the date member without looking at the variant's type, so it must be given a value
    // from Time and not a NULL.
    static int64_t Ms(const _variant_t& v) { return OleDateToMilliseconds(v.date); }
    int64_t ColumnMs(const char16_t* pszTable, const char16_t* pszColumn, const CString& strWhere = CString())
    {
        return OleDateToMilliseconds(Column(pszTable, pszColumn, strWhere).AsDateTime().m_dt);
    }
    // Returns the number of rows affected, which the tests of updates by key and of the delete
    // rely on. The default offset is one hour east of UTC.
    LONG Run(CADOCommand& command, const CStatProcedureDef& def, LONG nOffsetSeconds = 3600)
    {
        return statprocedures::Execute(command, def, m_connection, nOffsetSeconds);
    }

    std::shared_ptr<ado::Connection> m_pAdo;
    CADOConnection m_connection;
};

TEST_P(StatProcedureCommandTest, EveryParameterReachesItsColumnAtTheOffsetGiven)
{
    // The two offsets the server can hold, east and west of UTC.
    for (const LONG nOffset : {3600L, -18000L}) {
        for (const CStatProcedureDef& def : GetStatProcedureDefs()) {
            // Updates by key and deletes need a row that is already there, and the select writes
            // nothing; they have tests of their own below.
            if (def.m_eForm == EStatProcedureForm::UpdateByKey || def.m_eForm == EStatProcedureForm::Delete ||
                std::u16string_view(def.m_pszName) == u"qxsp_SelectStatPredictive")
                continue;
            // Empties the table first, because the second offset comes back to the same tables and
            // several procedures can share one, while ExpectRow insists on a single row.
            m_pConn->Execute(CString(u"DELETE FROM ") + Q(def.m_pszTable));
            auto pCommand = Prepare(def);
            SetAll(*pCommand, def, 1);
            // A throw ends the test at once, with the full query in the message, since checking a
            // row that wasn't written would only add noise.
            ASSERT_NO_THROW(Run(*pCommand, def, nOffset)) << CString(def.m_pszName).ToUtf8() << " " << pCommand->GetFullQuery().ToUtf8();
            ExpectRow(def, 1, nOffset);
            const CStatProcedureParam& first = def.m_params.front();
            // ExpectRow skips parameters that go both ways, so the returned id is compared with
            // the stored one here.
            if (first.m_eDirection == ado::adParamInputOutput && first.m_pszColumn && first.m_eType == ado::adInteger)
                EXPECT_EQ(pCommand->GetParameterValue(0).lVal, Column(def.m_pszTable, first.m_pszColumn).AsInt64())
                    << CString(def.m_pszName).ToUtf8() << " returns the row's id";
        }
    }
}

TEST_P(StatProcedureCommandTest, UpdateElseInsertKeepsOneRowWithTheNewValues)
{
    for (const CStatProcedureDef& def : GetStatProcedureDefs()) {
        if (def.m_eForm != EStatProcedureForm::UpdateElseInsert && def.m_eForm != EStatProcedureForm::UpdateElseInsertReturningId)
            continue;
        // Tables aren't emptied between procedures. The one-row check holds as long as two
        // procedures of these forms that write the same table would also meet in the same row.
        auto pCommand = Prepare(def);
        SetAll(*pCommand, def, 1);
        Run(*pCommand, def);
        // An identity key comes back from the insert and selects the row the second time.
        const bool bIdentity = def.m_eForm == EStatProcedureForm::UpdateElseInsertReturningId;
        const LONG nId = bIdentity ? pCommand->GetParameterValue(0).lVal : -1;
        // Keys repeat and everything else changes: an integer at index 2 that isn't a key goes
        // from 103 to 203. If the second run inserted instead of updating, ExpectRow would count
        // two rows.
        SetAll(*pCommand, def, 2, nId);
        Run(*pCommand, def);
        ExpectRow(def, 2, 3600);
        if (bIdentity) EXPECT_EQ(pCommand->GetParameterValue(0).lVal, nId) << "an update keeps the id passed";
    }
}

TEST_P(StatProcedureCommandTest, UpdatesByKeyAndTheDeleteTouchOnlyTheRowTheyName)
{
    const CStatProcedureDef& insertCall = ProcDef(u"qxsp_InsertStatCall");
    const CStatProcedureDef& updateCall = ProcDef(u"qxsp_UpdateStatCall");
    auto pInsert = Prepare(insertCall);
    SetAll(*pInsert, insertCall, 1);
    Run(*pInsert, insertCall);
    auto pUpdate = Prepare(updateCall);
    SetAll(*pUpdate, updateCall, 2);
    EXPECT_EQ(Run(*pUpdate, updateCall), 1);
    ExpectRow(updateCall, 2, 3600);
    // Call 1, the other direction: no row to rewrite, nothing else changes.
    pUpdate->SetParameterLong(0, ProcTestInt(0, 1));
    // The stored row has 101 and 102 as its keys; this call asks for 101 and 103. The remaining
    // parameters are NULL, so if the second key were ignored the row would lose its round 2 values
    // and the ExpectRow below would fail.
    pUpdate->SetParameterLong(1, ProcTestInt(1, 1) + 1);
    for (SHORT n = 2; n < static_cast<SHORT>(updateCall.m_params.size()); ++n) pUpdate->SetParameterNull(n);
    EXPECT_EQ(Run(*pUpdate, updateCall), 0);
    ExpectRow(updateCall, 2, 3600);

    const CStatProcedureDef& insertTransfer = ProcDef(u"qxsp_InsertStatTransfer");
    const CStatProcedureDef& speaking = ProcDef(u"qxsp_UpdateStatTransferExternalSpeakingTime");
    auto pTransfer = Prepare(insertTransfer);
    // Writes two transfers that differ in nothing but their id, so the update can tell them apart
    // by the key alone.
    for (int i = 0; i < 2; ++i) {
        SetAll(*pTransfer, insertTransfer, 1);
        Run(*pTransfer, insertTransfer);
    }
    // The command still holds the result of its last run, which is the id of the second transfer.
    const LONG nSecond = pTransfer->GetParameterValue(0).lVal;
    auto pSpeaking = Prepare(speaking);
    pSpeaking->SetParameterLong(0, nSecond);
    // 77 lies below the smallest ProcTestInt value, 101, so the inserts can't have stored it and a
    // count of one proves that a single row was updated.
    pSpeaking->SetParameterLong(1, 77);
    Run(*pSpeaking, speaking);
    EXPECT_EQ(Rows(u"Statistic_Transfer", CString(u" WHERE ") + Q(u"ExternalSpeakingTime") + u" = 77"), 1);
    EXPECT_EQ(Column(u"Statistic_Transfer", u"ExternalSpeakingTime",
                     CString(u" WHERE ") + Q(u"StatTransferID") + u" = " + CString::FromUtf8(std::to_string(nSecond)))
                  .AsInt64(),
              77);

    const CStatProcedureDef& recording = ProcDef(u"qxsp_UpdateOrInsertStatRecording");
    const CStatProcedureDef& updateRecording = ProcDef(u"qxsp_UpdateStatRecording");
    const CStatProcedureDef& deleteRecording = ProcDef(u"qxsp_DeleteStatRecording");
    auto pRecording = Prepare(recording);
    SetAll(*pRecording, recording, 1);
    Run(*pRecording, recording);
    // This procedure returns the conversation id in parameter 1; parameter 0 tells whether the row
    // existed.
    const LONG nConversation = pRecording->GetParameterValue(1).lVal;
    auto pUpdateRecording = Prepare(updateRecording);
    SetAll(*pUpdateRecording, updateRecording, 2);
    pUpdateRecording->ResetParameter(0);
    // The key made up by SetAll is replaced with the id of the stored recording, without which the
    // update would find no row.
    pUpdateRecording->SetParameterLong(0, nConversation);
    EXPECT_EQ(Run(*pUpdateRecording, updateRecording), 1);
    // The 3 is the position of the message file among the update's parameters, so the expected
    // text is O'v2.3é. Reordering that definition means changing this index too.
    EXPECT_EQ(Column(u"Statistic_RecordedConversations", u"MessageFile").AsText(), ProcTestText(3, 2).str());
    auto pDelete = Prepare(deleteRecording);
    // The id after the only recording names no row, so nothing is deleted and the second call
    // still finds its row.
    pDelete->SetParameterLong(0, nConversation + 1);
    EXPECT_EQ(Run(*pDelete, deleteRecording), 0);
    pDelete->SetParameterLong(0, nConversation);
    EXPECT_EQ(Run(*pDelete, deleteRecording), 1);
    EXPECT_EQ(Rows(u"Statistic_RecordedConversations"), 0);
}

TEST_P(StatProcedureCommandTest, ATextLongerThanItsParameterIsCutToTheShorterOfCommandAndProcedure)
{
    struct {
        const char16_t* pszProcedure;
        const char16_t* pszParam;
        const char16_t* pszColumn;
        int nKept;
    } cases[] = {
        {u"qxsp_UpdateOrInsertStatSessionAPI", u"@Token", u"Token", 64},
        {u"qxsp_InsertStatTransfer", u"@TransferNumber", u"TransferNumber", 50},  // 255 in the command, 50 in the procedure
        {u"qxsp_InsertStatAppointment", u"@AppointmentMessage", u"AppointmentMessage", 1024},
        {u"qxsp_InsertStatExternalNumber", u"@ExternalNumber", u"ExternalNumber", 50},
        {u"qxsp_InsertStatPause", u"@Descr", u"Description", 255},
    };
    // Longer than the largest limit in the table, 1024, so each case really has something to cut.
    const CString strLong(std::u16string(2000, u'x'));
    for (const auto& c : cases) {
        const CStatProcedureDef& def = ProcDef(c.pszProcedure);
        auto pCommand = Prepare(def);
        // Fills the other parameters with ordinary values first, so the long text is the one thing
        // out of the ordinary in the row.
        SetAll(*pCommand, def, 1);
        const SHORT n = ProcParamIndex(def, c.pszParam);
        pCommand->ResetParameter(n);
        pCommand->SetParameterString(n, strLong);
        Run(*pCommand, def);
        // Reads without a WHERE, so each case needs a table that no earlier case has written to.
        EXPECT_EQ(Column(def.m_pszTable, c.pszColumn).AsText().size(), static_cast<size_t>(c.nKept)) << CString(c.pszProcedure).ToUtf8();
    }
}

TEST_P(StatProcedureCommandTest, AWebSessionIsFoundByListPanelAndStartAndKeepsWhatANullLeavesOpen)
{
    const CStatProcedureDef& def = ProcDef(u"qxsp_UpdateOrInsertStatWebInterviewSession");
    auto pCommand = Prepare(def);
    // Saves one session and returns its id. SetOnly clears the id parameter before each run, so an
    // id that repeats was found through list, panel and start and not passed back in.
    auto save = [&](const char16_t* pszFarm, LONG nSeed, const _variant_t& start, const _variant_t& end) {
        SetOnly(*pCommand, def, {{u"@ListId", _variant_t(5L)}, {u"@PanelId", _variant_t(7L)}, {u"@WebFarm", _variant_t(CString(pszFarm))},
                                 {u"@Seed", _variant_t(nSeed)}, {u"@StartTime", start}, {u"@EndTime", end}});
        Run(*pCommand, def);
        return pCommand->GetParameterValue(0).lVal;
    };
    const LONG nFirst = save(u"a", 1, Time(20, 9), Time(20, 10));
    EXPECT_GT(nFirst, 0);
    EXPECT_EQ(save(u"b", 2, Time(20, 9), _variant_t::Null()), nFirst) << "list, panel and start find it whatever farm and seed";
    EXPECT_EQ(Rows(u"Statistic_WebInterviewSession"), 1);
    EXPECT_EQ(Column(u"Statistic_WebInterviewSession", u"WebFarm").AsText(), u"b");
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterviewSession", u"EndTimeUTC"), Ms(Time(20, 10))) << "a NULL end keeps the stored one";
    // The end kept from the first save is 10:00 UTC, so the local column stays at 11:00 as well.
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterviewSession", u"EndTime"), Ms(Time(20, 11)));
    EXPECT_NE(save(u"b", 2, Time(20, 12), _variant_t::Null()), nFirst) << "another start is another session";
    EXPECT_EQ(Rows(u"Statistic_WebInterviewSession"), 2);
}

TEST_P(StatProcedureCommandTest, AWebInterviewCountsItsNewSessionsAndItsMailDatesAreKeptOneByOne)
{
    const CStatProcedureDef& def = ProcDef(u"qxsp_UpdateOrInsertStatWebInterview");
    auto pCommand = Prepare(def);
    LONG nId = 0;
    // Three saves of the same list and panel: the count goes to 1, stays at 1 for the save that
    // opens no session, and ends at 2. That middle save also passes no start time.
    for (const int nNew : {1, 0, 1}) {
        SetOnly(*pCommand, def, {{u"@ListId", _variant_t(5L)}, {u"@PanelId", _variant_t(7L)}, {u"@IsNewSession", _variant_t(nNew)},
                                 {u"@StartTime", nNew ? Time(20, 9) : _variant_t::Null()}});
        Run(*pCommand, def);
        // Remembers the id of the first save; the later ones must return the same.
        if (!nId) nId = pCommand->GetParameterValue(0).lVal;
        EXPECT_EQ(pCommand->GetParameterValue(0).lVal, nId);
    }
    EXPECT_EQ(Rows(u"Statistic_WebInterview"), 1);
    EXPECT_EQ(Column(u"Statistic_WebInterview", u"SessionCount").AsInt64(), 2);
    // The StartTime column is the local one, so the 9:00 UTC passed in is read back as 10:00.
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterview", u"StartTime"), Ms(Time(20, 10)));

    // The mail dates of a new list and panel: inserted, then one date at a time.
    const CStatProcedureDef& mail = ProcDef(u"qxsp_UpdateOrInsertStatWebInterview_Email");
    auto pMail = Prepare(mail);
    // List 15 and panel 17 match nothing stored above, so this call has to insert a row of its own
    // next to the one for 5 and 7.
    SetOnly(*pMail, mail, {{u"@ListId", _variant_t(15L)}, {u"@PanelId", _variant_t(17L)}, {u"@SendEmailDate", Time(21, 8)}});
    Run(*pMail, mail);
    const LONG nMailId = pMail->GetParameterValue(0).lVal;
    EXPECT_NE(nMailId, nId);
    // Passes the first reminder alone. SendEmailDate goes in as NULL here and must still hold 8:00
    // UTC on the 21st afterwards.
    SetOnly(*pMail, mail, {{u"@ListId", _variant_t(15L)}, {u"@PanelId", _variant_t(17L)}, {u"@SendReminder1Date", Time(22, 8)}});
    Run(*pMail, mail);
    EXPECT_EQ(pMail->GetParameterValue(0).lVal, nMailId);
    // The table now holds two interviews, so the reads must name the list.
    const CString strWhere = CString(u" WHERE ") + Q(u"ListId") + u" = 15";
    EXPECT_EQ(Rows(u"Statistic_WebInterview", strWhere), 1);
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterview", u"SendEmailDateUTC", strWhere), Ms(Time(21, 8)));
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterview", u"SendEmailDate", strWhere), Ms(Time(21, 9)));
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterview", u"SendReminder1DateUTC", strWhere), Ms(Time(22, 8)));
    EXPECT_EQ(ColumnMs(u"Statistic_WebInterview", u"SendReminder1Date", strWhere), Ms(Time(22, 9)));
    EXPECT_TRUE(Column(u"Statistic_WebInterview", u"SendReminder2DateUTC", strWhere).IsNull());
}

TEST_P(StatProcedureCommandTest, ProceduresThatReportWhatTheRowHeldBefore)
{
    // An interview returns the duration it had; a source not given stays.
    const CStatProcedureDef& interview = ProcDef(u"qxsp_UpdateStatInterview");
    auto pInterview = Prepare(interview);
    auto saveInterview = [&](LONG nDuration, const _variant_t& source) {
        SetOnly(*pInterview, interview, {{u"@TaskId", _variant_t(3L)}, {u"@TotalDuration", _variant_t(nDuration)}, {u"@LastSource", source}});
        pInterview->ResetParameter(1);
        // SetOnly has just set this key to NULL. The same GUID goes in each time, so the second
        // save meets the row of the first.
        pInterview->SetParameterGuid(1, ProcTestGuid(1, 1));
        Run(*pInterview, interview);
        // The earlier duration comes back in the last parameter: NULL after saving 30 into a new
        // row, then 30 after saving 50.
        return pInterview->GetParameterValue(static_cast<SHORT>(interview.m_params.size() - 1));
    };
    EXPECT_EQ(saveInterview(30, _variant_t(4L)).vt, VT_NULL) << "a new interview had no duration";
    EXPECT_EQ(DbValueFromVariant(saveInterview(50, _variant_t::Null())).AsInt64(), 30);
    EXPECT_EQ(Rows(u"Statistic_AgentInterview"), 1);
    EXPECT_EQ(Column(u"Statistic_AgentInterview", u"TotalDuration").AsInt64(), 50);
    EXPECT_EQ(Column(u"Statistic_AgentInterview", u"LastSource").AsInt64(), 4);

    // A recording tells whether its row existed; the key columns stay, the others take the new values.
    const CStatProcedureDef& recording = ProcDef(u"qxsp_UpdateOrInsertStatRecording");
    auto pRecording = Prepare(recording);
    auto saveRecording = [&](LONG nGroup) {
        // Passes 1 for @Exists although the first call has no row yet. The 0 expected back then
        // shows that the procedure sets the value itself and doesn't just return what it was
        // given.
        SetOnly(*pRecording, recording, {{u"@Exists", _variant_t(1L)}, {u"@CallID", _variant_t(8L)}, {u"@AgentID", _variant_t(9L)},
                                         {u"@MessageFile", _variant_t(CString(u"a.wav"))}, {u"@GroupID", _variant_t(nGroup)}});
        Run(*pRecording, recording);
        return std::make_pair(DbValueFromVariant(pRecording->GetParameterValue(0)).AsInt64(), pRecording->GetParameterValue(1).lVal);
    };
    const auto [nExistedFirst, nConversation] = saveRecording(1);
    EXPECT_EQ(nExistedFirst, 0);
    EXPECT_GT(nConversation, 0);
    // The second save finds the row by the same call, agent and file, so it reports 1 with the
    // same id, and the group changes from 1 to 2.
    EXPECT_EQ(saveRecording(2), std::make_pair(int64_t{1}, nConversation));
    EXPECT_EQ(Rows(u"Statistic_RecordedConversations"), 1);
    EXPECT_EQ(Column(u"Statistic_RecordedConversations", u"GroupID").AsInt64(), 2);

    // A processing state not given is 2 in a new row and keeps its value in an existing one.
    const CStatProcedureDef& status = ProcDef(u"qxsp_UpdateOrInsertStatRecordingProcessingStatus");
    auto pStatus = Prepare(status);
    SetOnly(*pStatus, status, {{u"@CallID", _variant_t(8L)}, {u"@JobInstanceId", _variant_t(3L)}, {u"@StateKWS", _variant_t(1L)}});
    Run(*pStatus, status);
    // Passes 0, which counts as a state given and must replace the 2 from the insert. StateKWS is
    // NULL this time and must keep its 1.
    SetOnly(*pStatus, status, {{u"@CallID", _variant_t(8L)}, {u"@JobInstanceId", _variant_t(3L)}, {u"@StateTAE", _variant_t(0L)}});
    Run(*pStatus, status);
    EXPECT_EQ(Rows(u"Statistic_RecordingProcessingStatus"), 1);
    const char16_t* const states[] = {u"StateTAE", u"StateKWS", u"StateSTT", u"StateSQE"};
    // In the order of states: TAE was set to 0 by the second run, KWS to 1 by the first, and STT
    // and SQE were never given, so they hold the 2 of a new row.
    const int64_t expected[] = {0, 1, 2, 2};
    for (size_t i = 0; i < std::size(states); ++i)
        EXPECT_EQ(Column(u"Statistic_RecordingProcessingStatus", states[i]).AsInt64(), expected[i]) << CString(states[i]).ToUtf8();
}

TEST_P(StatProcedureCommandTest, PredictivePeriodsAreReadBackForTheirGroupAndTimeRange)
{
    const CStatProcedureDef& insert = ProcDef(u"qxsp_InsertStatPredictive");
    auto pInsert = Prepare(insert);
    // Group 4 gets periods from 9 to 10 and from 12 to 13, group 5 one from 9 to 10. The hour is
    // also stored as the dialing maximum, so a row read back shows which period it is.
    for (const auto& [nGroup, nHour] : {std::pair{4L, 9}, std::pair{4L, 12}, std::pair{5L, 9}}) {
        SetOnly(*pInsert, insert, {{u"@OutboundGroupID", _variant_t(nGroup)}, {u"@StartTime", Time(20, nHour)}, {u"@EndTime", Time(20, nHour + 1)},
                                   {u"@MaxTotalDialingNumbers", _variant_t(static_cast<LONG>(nHour))}, {u"@PercentageNuisance", _variant_t(1.5)},
                                   {u"@PercentageAbandonned", _variant_t(2.5)}, {u"@PredictiveIntensity", _variant_t(3.5)}});
        Run(*pInsert, insert);
    }
    const CStatProcedureDef& select = ProcDef(u"qxsp_SelectStatPredictive");
    auto pSelect = Prepare(select);
    // The range from 8 to 10 takes in the start at 9 and leaves out the one at 12. No start falls
    // on a bound, so the test doesn't settle whether the bounds themselves are included.
    SetOnly(*pSelect, select, {{u"@OutboundGroupID", _variant_t(4L)}, {u"@StartTimeFrom", Time(20, 8)}, {u"@StartTimeTill", Time(20, 10)}});
    std::shared_ptr<ado::Recordset> pRows = statprocedures::Query(*pSelect, select, m_connection, 3600);
    ASSERT_TRUE(pRows && !pRows->IsEOF());
    // The fields are read by position below, so the count must be right before any of them is
    // touched.
    ASSERT_EQ(pRows->GetFieldCount(), 6);
    // Both times come back as they were passed, in UTC, and not shifted by the hour that the
    // query's offset would add.
    EXPECT_EQ(OleDateToMilliseconds(pRows->GetField(0).GetValue().AsDateTime().m_dt), Ms(Time(20, 9)));
    EXPECT_EQ(OleDateToMilliseconds(pRows->GetField(1).GetValue().AsDateTime().m_dt), Ms(Time(20, 10)));
    EXPECT_EQ(pRows->GetField(2).GetValue().AsInt64(), 9);
    EXPECT_DOUBLE_EQ(pRows->GetField(3).GetValue().AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(pRows->GetField(4).GetValue().AsDouble(), 2.5);
    EXPECT_DOUBLE_EQ(pRows->GetField(5).GetValue().AsDouble(), 3.5);
    pRows->MoveNext();
    EXPECT_TRUE(pRows->IsEOF()) << "the other period and the other group lie outside";
}

TEST_P(StatProcedureCommandTest, AProcedureThatFailsLeavesNoTransactionOpen)
{
    // Without its table the procedure must fail while it runs, after the command has been prepared
    // and filled like any other.
    m_pConn->Execute(CString(u"DROP TABLE ") + Q(u"Statistic_SessionSupervisor"));
    const CStatProcedureDef& session = ProcDef(u"qxsp_UpdateOrInsertStatSessionSupervisor");
    auto pSession = Prepare(session);
    SetAll(*pSession, session, 1);
    EXPECT_THROW(Run(*pSession, session), _com_error);
    // The next write on the same connection is committed: another connection sees it.
    const CStatProcedureDef& pause = ProcDef(u"qxsp_InsertStatPause");
    auto pPause = Prepare(pause);
    SetAll(*pPause, pause, 1);
    Run(*pPause, pause);
    // Rows reads over m_pConn. If the failed call had left its transaction open, this insert would
    // be held inside it and wouldn't be seen from there.
    EXPECT_EQ(Rows(u"Statistic_Pause"), 1);
    const CStatProcedureDef& api = ProcDef(u"qxsp_UpdateOrInsertStatSessionAPI");
    auto pApi = Prepare(api);
    SetAll(*pApi, api, 1);
    // Repeats the check with a procedure that updates or inserts, so that kind too must work on
    // the connection after the failure.
    Run(*pApi, api);
    EXPECT_EQ(Rows(u"Statistic_SessionAPI"), 1);
}

// Runs the tests above once for each backend; without it gtest would have no parameter to run them
// with.
QEL_INSTANTIATE_BACKENDS(StatProcedureCommandTest);

}  // namespace
