// The statistics table bindings on both backends: every binding writes and reads a row through its
// CRecordset side and, when it has one, its ADO side; NULL on the ADO side is the 0x83 marker; filters
// find their rows with dates and texts bound as values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

#include "db/ado/ado.h"
#include "db/dberror.h"
#include "server/stats/qrycodingoperation.h"
#include "server/stats/qryjobinstance.h"
#include "server/stats/qryrecording.h"
#include "server/stats/qryrecordingprocessingstatus.h"
#include "server/stats/qrystatagent.h"
#include "server/stats/qrystatalarm.h"
#include "server/stats/qrystatcall.h"
#include "server/stats/qrystatgroupmembership.h"
#include "server/stats/qrystatinboundgroup.h"
#include "server/stats/qrystatkeyin.h"
#include "server/stats/qrystatlocation.h"
#include "server/stats/qrystatmessages.h"
#include "server/stats/qrystatmessagesattachments.h"
#include "server/stats/qrystatmessagesrecipients.h"
#include "server/stats/qrystatnumber.h"
#include "server/stats/qrystatoutboundgroup.h"
#include "server/stats/qrystatpause.h"
#include "server/stats/qrystatpredictive.h"
#include "server/stats/qrystatproject.h"
#include "server/stats/qrystatroute.h"
#include "server/stats/qrystatschedule.h"
#include "server/stats/qrystatsession.h"
#include "server/stats/qrystatsessionapi.h"
#include "server/stats/qrystatsessionsupervisor.h"
#include "server/stats/qrystattransfer.h"
#include "server/stats/qrystattransfermc.h"
#include "server/stats/qrystatwebinterview.h"
#include "server/stats/qrystatwebinterviewevent.h"
#include "server/stats/qrystatwebinterviewsession.h"
#include "testsupport/dbtestenv.h"

namespace {

using MakeBinding = std::function<std::unique_ptr<CStatBinding>(CDatabase*)>;

// Wraps a binding class whose constructor takes just the database pointer, so that bindings of
// different types can sit in one map behind the common base pointer.
template <class T>
MakeBinding Make()
{
    return [](CDatabase* p) { return std::make_unique<T>(p); };
}
// For constructors that take a flag before the database. The flag's type is deduced, so BOOL(TRUE)
// and true reach the constructor as different types, and it is captured by value because the
// factory outlives this call.
template <class T, class Flag>
MakeBinding MakeWithFlag(Flag bFlag)
{
    return [bFlag](CDatabase* p) { return std::make_unique<T>(bFlag, p); };
}

// Maps a table name to the factory of its binding. The tests walk GetStatTableDecls() and look the
// name up here, so a newly declared table needs an entry; the first test compares the two sizes.
const std::map<std::u16string, MakeBinding>& Bindings()
{
    // Built on first use and kept for the process. The factories hold no database pointer; it is
    // passed in at each call, null when a test wants the ADO side.
    static const std::map<std::u16string, MakeBinding> s_bindings = {
        {u"Statistic_Agent", Make<CQryStatAgent>()},
        {u"Statistic_Call", Make<CQryStatCall>()},
        {u"Statistic_Transfer", Make<CQryStatTransfer>()},
        {u"Statistic_TransferMC", Make<CQryStatTransferMC>()},
        {u"Statistic_InboundGroup", Make<CQryStatInboundGroup>()},
        {u"Statistic_OutboundGroup", Make<CQryStatOutboundGroup>()},
        {u"Statistic_Location", Make<CQryStatLocation>()},
        {u"Statistic_ExternalNumber", Make<CQryStatNumber>()},
        {u"Statistic_Project", Make<CQryStatProject>()},
        {u"Statistic_RoutePath", Make<CQryStatRoute>()},
        {u"Statistic_Pause", Make<CQryStatPause>()},
        {u"Statistic_Predictive", MakeWithFlag<CQryStatPredictive>(BOOL(TRUE))},
        {u"Statistic_GroupMembership", Make<CQryStatGroupMembership>()},
        {u"Statistic_KeyIn", Make<CQryStatKeyIn>()},
        {u"Statistic_CodingOperation", MakeWithFlag<CQryCodingOperation>(BOOL(FALSE))},
        {u"Statistic_Alarms", Make<CQryStatAlarm>()},
        {u"Statistic_Session", MakeWithFlag<CQryStatSession>(false)},
        {u"Statistic_SessionSupervisor", MakeWithFlag<CQryStatSessionSupervisor>(true)},
        {u"Statistic_SessionAPI", MakeWithFlag<CQryStatSessionAPI>(false)},
        {u"Statistic_WebInterview", Make<CQryStatWebInterview>()},
        {u"Statistic_WebInterviewSession", MakeWithFlag<CQryStatWebInterviewSession>(false)},
        {u"Statistic_WebInterviewEvent", Make<CQryStatWebInterviewEvent>()},
        {u"Statistic_Messages", Make<CQryStatMessages>()},
        {u"Statistic_MessagesAttachments",
         [](CDatabase* p) { return std::make_unique<CQryStatMessagesAttachments>(p, true); }},
        {u"Statistic_MessagesRecipients", Make<CQryStatMessagesRecipients>()},
        {u"Statistic_JobSchedule", Make<CQryStatSchedule>()},
        {u"Statistic_JobInstances", Make<CQryJobInstance>()},
        {u"Statistic_RecordedConversations", Make<CQryRecording>()},
        {u"Statistic_RecordingProcessingStatus", Make<CQryRecordingProcessingStatus>()},
    };
    return s_bindings;
}

// The keys of the tables without an identity key, as the statistics database has them; the bindings need a
// key to edit a row in place.
const std::map<std::u16string, std::vector<const char16_t*>>& TableKeys()
{
    // The names must match the declared column names exactly, since IsKey compares them as text
    // and CreateTable builds the PRIMARY KEY clause from them, in this order.
    static const std::map<std::u16string, std::vector<const char16_t*>> s_keys = {
        {u"Statistic_Call", {u"CallID", u"Inbound"}},
        {u"Statistic_Predictive", {u"OutboundGroupID", u"StartTime"}},
        {u"Statistic_Session", {u"SessionId"}},
        {u"Statistic_SessionSupervisor", {u"SessionSupervisorId"}},
        {u"Statistic_SessionAPI", {u"SessionApiID"}},
        {u"Statistic_Messages", {u"MessageId"}},
        {u"Statistic_MessagesRecipients", {u"MessageId", u"AgentId"}},
        {u"Statistic_JobSchedule", {u"ScheduleID"}},
        {u"Statistic_RecordingProcessingStatus", {u"CallID", u"JobInstanceID"}},
    };
    return s_keys;
}

// Tells whether a column is part of its row's key, either by the binding's own declaration or by
// the table above. The NULL test leaves such columns filled, because a primary key cannot be NULL.
bool IsKey(const CStatColumnDecl& decl)
{
    if (decl.m_eKey != StatKey::None) return true;
    const auto it = TableKeys().find(decl.m_pszTable);
    if (it == TableKeys().end()) return false;
    for (const char16_t* psz : it->second)
        if (std::u16string_view(psz) == decl.m_pszColumn) return true;
    return false;
}

// What a side writes: the database numbers identity keys; the ADO side writes no key it only reads.
bool Writes(const CStatColumnDecl& decl, bool bAdo)
{
    // An ordinary column is written on both sides, a Numbered key on the CRecordset side alone,
    // and an Identity key on neither, since the database assigns it.
    return decl.m_eKey == StatKey::None || (!bAdo && decl.m_eKey == StatKey::Numbered);
}

// The seed becomes the day of March 2021, so it has to stay within 1 to 31. The column shifts the
// minute and wraps at 60: seed 2 and column 4 give 2 March 09:09:07, column 55 gives minute 0.
COleDateTime SampleDate(int nSeed, int nColumn)
{
    return COleDateTime(2021, 3, nSeed, 9, (5 + nColumn) % 60, 7);
}

// Values that differ per row (seed) and per column, within each column's type.
class CFill : public CStatExchange::CVisitor {
public:
    // bAdo selects which keys are left alone, see Writes. One object serves one pass over a
    // binding, because the column counter is not reset.
    CFill(int nSeed, bool bAdo) : m_nSeed(nSeed), m_bAdo(bAdo) {}
    void Column(const CStatColumnDecl& decl, void* p) override
    {
        // Counts before the skip below, so a key that is not written still uses up its number.
        // Both sides and CCheck therefore agree on the number of a column.
        const int i = ++m_nColumn;
        if (!Writes(decl, m_bAdo)) return;
        switch (decl.m_eBind) {
        // Seed 2 and column 3 give 2003. Rows with different seeds get different numbers in the
        // same column as long as a table has fewer than 1000 columns.
        case StatBind::Long: *static_cast<LONG*>(p) = 1000 * m_nSeed + i; break;
        // A smaller step than for Long keeps the value low: seed 5 and column 3 give 503. The
        // member is a LONG here too.
        case StatBind::Int: *static_cast<LONG*>(p) = 100 * m_nSeed + i; break;
        // Neighbouring columns get opposite flags, and so do the rows of seeds 1 and 2, so a flag
        // read from the wrong column tends to show.
        case StatBind::Bool: *static_cast<LONG*>(p) = (m_nSeed + i) % 2; break;
        // Seed 1 and column 3 give "s1c3 it's é". The quote would break a statement that spliced
        // the text in unescaped, and the accented letter has to survive the conversion between
        // encodings.
        case StatBind::Text:
            *static_cast<CString*>(p) =
                CString::FromUtf8("s" + std::to_string(m_nSeed) + "c" + std::to_string(i) + " it's \xC3\xA9");
            break;
        case StatBind::DateTime: *static_cast<COleDateTime*>(p) = SampleDate(m_nSeed, i); break;
        // A quarter has an exact binary form, so the value read back can be compared with plain
        // equality.
        case StatBind::Double: *static_cast<double*>(p) = m_nSeed + i + 0.25; break;
        case StatBind::Blob: {
            auto* pBlob = static_cast<CLongBinary*>(p);
            // The zero byte in the middle would cut the data short if it were handled as a string,
            // and 0x83 is the byte of the NULL marker, which must pass through as plain data here.
            pBlob->m_hData = {BYTE(m_nSeed), BYTE(i), 0, 0x83, 0xFF};
            // The length is a member of its own and has to follow the bytes; the attachments test
            // reads it back as 5.
            pBlob->m_dwDataLength = pBlob->m_hData.size();
            break;
        }
        }
    }

private:
    int m_nSeed;
    bool m_bAdo;
    int m_nColumn = 0;
};

// Expects the values CFill(nSeed) gave; a key the side did not write holds the values of nKeySeed's row.
class CCheck : public CStatExchange::CVisitor {
public:
    // The two seeds differ after an edit through the ADO side, which changes the row but not its
    // Numbered key. Check(rs, 2, 1) then expects 2003 in Long column 3 but 1001 in a Numbered key
    // in column 1.
    CCheck(int nSeed, int nKeySeed) : m_nSeed(nSeed), m_nKeySeed(nKeySeed) {}
    void Column(const CStatColumnDecl& decl, void* p) override
    {
        // Has to count in step with CFill, skipped keys included, or the expected values shift by
        // a column.
        const int i = ++m_nColumn;
        SCOPED_TRACE(CString(decl.m_pszColumn).ToUtf8());
        // The number was chosen by the database, so the test can tell no more than that one was
        // assigned.
        if (decl.m_eKey == StatKey::Identity) {
            EXPECT_GT(*static_cast<LONG*>(p), 0);
            return;
        }
        // A fresh CFill per column, since Expected counts it up from zero. It is made for the
        // CRecordset side so that it also produces the value of a Numbered key, which the ADO
        // variant would skip.
        CFill fill(decl.m_eKey == StatKey::Numbered ? m_nKeySeed : m_nSeed, false);
        switch (decl.m_eBind) {
        case StatBind::Long:
        case StatBind::Int:
        case StatBind::Bool: {
            LONG n = 0;
            Expected(fill, decl, i, &n);
            EXPECT_EQ(*static_cast<LONG*>(p), n);
            break;
        }
        case StatBind::Text: {
            CString s;
            Expected(fill, decl, i, &s);
            EXPECT_EQ(*static_cast<CString*>(p), s);
            break;
        }
        case StatBind::DateTime:
            // The status is checked separately so that a NULL or invalid date is reported as such
            // and not just as a different time.
            EXPECT_EQ(static_cast<COleDateTime*>(p)->GetStatus(), COleDateTime::valid);
            EXPECT_EQ(*static_cast<COleDateTime*>(p),
                      SampleDate(decl.m_eKey == StatKey::Numbered ? m_nKeySeed : m_nSeed, i));
            break;
        case StatBind::Double: {
            double d = 0;
            Expected(fill, decl, i, &d);
            EXPECT_EQ(*static_cast<double*>(p), d);
            break;
        }
        case StatBind::Blob: {
            CLongBinary b;
            Expected(fill, decl, i, &b);
            EXPECT_EQ(static_cast<CLongBinary*>(p)->m_hData, b.m_hData);
            break;
        }
        }
    }

private:
    // Gets the expected value by running CFill itself, so the formulas exist in one place. The
    // object passed in must not have seen a column yet, and p must point to a variable of the
    // column's bound type.
    static void Expected(CFill& fill, const CStatColumnDecl& decl, int nColumn, void* p)
    {
        // CFill numbers the columns it sees; bring it to this one.
        static const CStatColumnDecl s_skip{u"", u"", StatBind::Long, 0, StatKey::Identity};
        // The placeholder is declared as an Identity key, so CFill counts it and returns before
        // touching the null pointer. For column 4 the loop runs three times and the call after it
        // is the fourth.
        for (int k = 1; k < nColumn; ++k) fill.Column(s_skip, nullptr);
        fill.Column(decl, p);
    }

    int m_nSeed;
    int m_nKeySeed;
    int m_nColumn = 0;
};

// Passes each visited column straight on to a callable, for tests that need to look at or change
// members without writing a visitor of their own.
class CFillOnly : public CStatExchange::CVisitor {
public:
    explicit CFillOnly(std::function<void(const CStatColumnDecl&, void*)> fn) : m_fn(std::move(fn)) {}
    void Column(const CStatColumnDecl& decl, void* p) override { m_fn(decl, p); }

private:
    std::function<void(const CStatColumnDecl&, void*)> m_fn;
};

// Sets the members only; the caller must have put the recordset into AddNew or Edit first where
// its side requires that, and calls Update afterwards.
void Fill(CStatBinding& rs, int nSeed, bool bAdo)
{
    CFill fill(nSeed, bAdo);
    rs.VisitColumns(fill);
}
void Check(CStatBinding& rs, int nSeed, int nKeySeed)
{
    CCheck check(nSeed, nKeySeed);
    rs.VisitColumns(check);
}
// The visitor lives just for this call, so lambdas that capture the caller's locals by reference
// are fine here.
void ForEachColumn(CStatBinding& rs, std::function<void(const CStatColumnDecl&, void*)> fn)
{
    CFillOnly visit(std::move(fn));
    rs.VisitColumns(visit);
}

// Separates out the tables whose key the application supplies. The ADO side does not write such a
// key, so the first test does not insert rows into them through ADO.
bool HasNumberedKey(const CStatTableDecl& table)
{
    for (const CStatColumnDecl& decl : table.m_columns)
        if (decl.m_eKey == StatKey::Numbered) return true;
    return false;
}

class StatBindingsTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        // Without a connection from the base class there is nothing to create tables on; m_pAdo
        // then stays null, which TearDown checks for.
        if (!m_pConn) return;
        // The tables are made anew for each test from the same declarations the bindings are
        // checked against, through the base class's connection.
        for (const CStatTableDecl& table : GetStatTableDecls()) CreateTable(table);
        // Both connections get the schema before they open, and it is the same one, so a row
        // written through one side can be read through the other.
        m_db.SetSchema(m_options.m_strSchema);
        m_db.OpenEx(m_strConnect);
        m_pAdo = std::make_shared<ado::Connection>();
        m_pAdo->PutSchema(m_options.m_strSchema);
        m_pAdo->Open(m_strConnect);
    }

    void TearDown() override
    {
        // The connections opened here are closed before the base class takes down what it set up.
        if (m_pAdo) m_pAdo->Close();
        m_pAdo.reset();
        m_db.Close();
        CDbBackendTest::TearDown();
    }

    // The table as the binding declares it, with the statistics database's keys.
    void CreateTable(const CStatTableDecl& table)
    {
        // Collects the column definitions and the key clause first and joins them at the end, so
        // that the commas do not depend on which optional parts a table has.
        std::vector<CString> parts;
        const std::u16string_view name = table.m_pszTable;
        // The attachments binding does not declare this key, so it is added by hand. It is the
        // third field that the attachments test counts on the opened recordset.
        if (name == u"Statistic_MessagesAttachments")
            parts.push_back(Dialect().IdentityColumn(CString(u"MessageAttachmentId")));
        for (const CStatColumnDecl& decl : table.m_columns) {
            // IdentityColumn returns the complete definition, name and type included, so the type
            // mapping below is skipped.
            if (decl.m_eKey == StatKey::Identity) {
                parts.push_back(Dialect().IdentityColumn(CString(decl.m_pszColumn)));
                continue;
            }
            DbColumnType eType = DbColumnType::Int;
            switch (decl.m_eBind) {
            case StatBind::Long:
            case StatBind::Int: eType = DbColumnType::Int; break;
            case StatBind::Bool: eType = DbColumnType::Bit; break;
            case StatBind::Text: eType = DbColumnType::Text; break;
            case StatBind::DateTime: eType = DbColumnType::DateTime; break;
            case StatBind::Double: eType = DbColumnType::Double; break;
            case StatBind::Blob: eType = DbColumnType::Blob; break;
            }
            parts.push_back(Q(decl.m_pszColumn) + u" " + Type(eType));
        }
        // The recipients binding does not declare this column either. The default gives it a value
        // when a row is inserted through the binding, which does not mention it.
        if (name == u"Statistic_MessagesRecipients")
            parts.push_back(Q(u"Read") + u" " + Type(DbColumnType::Bit) + u" DEFAULT 0");
        const auto it = TableKeys().find(std::u16string(name));
        // Tables with an identity column have no entry and get no clause from here. For
        // Statistic_Call the result is a PRIMARY KEY over CallID and Inbound, both quoted for the
        // backend.
        if (it != TableKeys().end()) {
            CString strKey(u"PRIMARY KEY (");
            for (size_t i = 0; i < it->second.size(); ++i)
                strKey += (i ? CString(u", ") : CString()) + Q(it->second[i]);
            parts.push_back(strKey + u")");
        }
        CString strSql = CString(u"CREATE TABLE ") + Q(table.m_pszTable) + u" (";
        for (size_t i = 0; i < parts.size(); ++i) strSql += (i ? CString(u", ") : CString()) + parts[i];
        m_pConn->Execute(strSql + u")");
    }

    // Makes a closed binding. Pass m_db for the CRecordset side or null for the ADO side; a table
    // name without a factory makes at() throw std::out_of_range.
    std::unique_ptr<CStatBinding> Binding(const char16_t* pszTable, CDatabase* pDatabase)
    {
        return Bindings().at(pszTable)(pDatabase);
    }

    // Adds one row through the CRecordset side and closes the binding.
    void AddRow(CStatBinding& rs, int nSeed, const std::function<void()>& assign = {})
    {
        // A condition that holds for no row opens the table for appending without reading it. It
        // stays in m_strFilter after the call, so a caller that goes on to read with the same
        // binding has to set another filter.
        rs.m_strFilter = u"(1=0)";
        rs.Open();
        rs.AddNew();
        Fill(rs, nSeed, false);
        // Runs after Fill so that the values a test cares about replace the generated ones, and
        // before Update so that they reach the database.
        if (assign) assign();
        rs.Update();
        rs.Close();
    }

    // Runs one case; a database or ADO error becomes a failure that says what it was.
    template <class F>
    static void Guarded(F&& f)
    {
        // Catching per case lets the loops over the tables go on after an error in one of them. An
        // ASSERT in the callable has the same reach: it returns from the callable and not from the
        // test.
        try {
            f();
        } catch (const _com_error& e) {
            ADD_FAILURE() << "ADO error: " << e.Description().ToUtf8();
        } catch (const CDBException& e) {
            ADD_FAILURE() << "database error: " << e.m_strError.ToUtf8();
        }
    }

    // Counts over the fixture's own connection and not through a binding, so the result does not
    // depend on the code being tested. The condition goes into the statement as it is; callers
    // quote the column names with Q.
    int64_t CountWhere(const char16_t* pszTable, const CString& strCondition)
    {
        return m_pConn->QueryValue(CString(u"SELECT count(*) FROM ") + Q(pszTable) + u" WHERE " + strCondition)
            .AsInt64();
    }

    CDatabase m_db;
    std::shared_ptr<ado::Connection> m_pAdo;
};

// Takes one row per table through seed 1 (added by CRecordset), 2 (edited by ADO) and 4 (edited by
// CRecordset), then adds a second row with seed 5 by ADO. Since the seed changes at each step, a
// write that did not happen leaves the older values behind and the next Check fails.
TEST_P(StatBindingsTest, EveryBindingWritesAndReadsARowOnBothSides)
{
    // Equal sizes, together with the lookup by name in the loop, mean that each declared table has
    // a binding and that no factory is left over.
    ASSERT_EQ(Bindings().size(), GetStatTableDecls().size());
    for (const CStatTableDecl& table : GetStatTableDecls())
        Guarded([&] {
            const std::string strTable = CString(table.m_pszTable).ToUtf8();
            SCOPED_TRACE(strTable);

            // CRecordset side: add, read the database's key after MoveLast, read the row again.
            auto rs = Binding(table.m_pszTable, &m_db);
            EXPECT_EQ(rs->GetDefaultSQL(), CString(table.m_pszText));
            rs->m_strFilter = u"(1=0)";
            rs->Open();
            rs->AddNew();
            Fill(*rs, 1, false);
            rs->Update();
            // Moves to the row just added, the single row of a new table, which brings the key
            // assigned by the database into the member.
            rs->MoveLast();
            ASSERT_FALSE(rs->IsEOF());
            Check(*rs, 1, 1);
            rs->Close();
            // Opening again without the filter reads the row from the database, which shows that
            // it was stored and not merely kept in the recordset.
            rs->m_strFilter.Empty();
            rs->Open();
            ASSERT_FALSE(rs->IsEOF());
            Check(*rs, 1, 1);
            rs->MoveNext();
            EXPECT_TRUE(rs->IsEOF());
            rs->Close();

            // Null for a binding that has a CRecordset side alone; the ADO steps are then left
            // out.
            auto* pDual = dynamic_cast<CStatDualBinding*>(rs.get());
            if (pDual) {
                // ADO side, constructed without a database as the ADO store does: read that row, edit it in place.
                auto ado = Binding(table.m_pszTable, nullptr);
                // Both sides have members named Open, Update, Close and so on. Calling through a
                // reference to the ADO base picks that side, while the column members are still
                // reached through the binding itself.
                CADORecordset_qel& side = *dynamic_cast<CStatDualBinding*>(ado.get());
                side.Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
                ASSERT_FALSE(side.IsEOF());
                // On this side opening does not fill the members; Load copies the current row into
                // them, so it comes after the check for a row.
                side.Load();
                Check(*ado, 1, 1);
                // There is no AddNew before this, so Update changes the row that was loaded.
                // Passing true leaves the keys as they were read.
                Fill(*ado, 2, true);
                side.Update();
                side.Close();
                rs->Open();
                ASSERT_FALSE(rs->IsEOF());
                Check(*rs, 2, 1);  // a key the ADO side only reads kept its value
                rs->Close();
            }

            // CRecordset side: edit in place.
            rs->Open();
            ASSERT_FALSE(rs->IsEOF());
            // Has to come before the new values: CRecordset finds the changed fields by comparing
            // the members with what they held when Edit was called.
            rs->Edit();
            // On this side a Numbered key is written as well, so the row's key changes with it,
            // which is why the check below passes 4 for both seeds.
            Fill(*rs, 4, false);
            rs->Update();
            // Runs the query again so that the check sees what the database holds and not the
            // members that were just assigned.
            rs->Requery();
            ASSERT_FALSE(rs->IsEOF());
            Check(*rs, 4, 4);
            rs->Close();

            // ADO side: the insertion order of its users (no row read, AddNew, assign, Update).
            if (pDual && !HasNumberedKey(table)) {
                auto ado = Binding(table.m_pszTable, nullptr);
                CADORecordset_qel& side = *dynamic_cast<CStatDualBinding*>(ado.get());
                // Opens with no row, so AddNew is not preceded by a Load and nothing from the
                // first row can end up in the new one.
                ado->m_strFilter = u"(1=0)";
                side.Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
                side.AddNew();
                Fill(*ado, 5, true);
                // Remains null for a table without an identity key, where the count below has
                // nothing to look for.
                const CStatColumnDecl* pIdentity = nullptr;
                ForEachColumn(*ado, [&](const CStatColumnDecl& decl, void* p) {
                    if (decl.m_eKey != StatKey::Identity) return;
                    *static_cast<LONG*>(p) = 999999;  // never written: the database numbers the row
                    pIdentity = &decl;
                });
                side.Update();
                side.Close();
                if (pIdentity) {
                    EXPECT_EQ(CountWhere(table.m_pszTable, Q(pIdentity->m_pszColumn) + u" = 999999"), 0);
                }
                ado->m_strFilter.Empty();
                // Puts the new row first: an identity key grows with each insertion, and in a Long
                // first column 5001 sorts before the 4001 of the edited row.
                ado->m_strSort = CString(u"[") + table.m_columns[0].m_pszColumn + u"] DESC";
                side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
                ASSERT_FALSE(side.IsEOF());
                side.Load();
                Check(*ado, 5, 5);
                // One more row, the one edited with seed 4, and then the end: the ADO insertion
                // added exactly one.
                side.MoveNext();
                ASSERT_FALSE(side.IsEOF());
                side.MoveNext();
                EXPECT_TRUE(side.IsEOF());
                side.Close();
            }
        });
}

// The ADO side's NULL in a number is a member whose every byte is 0x83; it is written back as NULL. The
// CRecordset side keeps its own NULL state; the two are not converted into each other.
TEST_P(StatBindingsTest, NullNumbersAreTheMarkerOnTheAdoSide)
{
    for (const CStatTableDecl& table : GetStatTableDecls())
        Guarded([&] {
            auto rs = Binding(table.m_pszTable, &m_db);
            // Bindings without an ADO side are skipped; the return leaves the lambda for this
            // table and the loop goes on.
            if (!dynamic_cast<CStatDualBinding*>(rs.get())) return;
            SCOPED_TRACE(CString(table.m_pszTable).ToUtf8());
            // The Int columns of this one table read NULL as 0, so the marker is not expected in
            // them and they are written back as a value.
            const bool bRecording = std::u16string_view(table.m_pszTable) == u"Statistic_RecordedConversations";

            // A row with nothing but its keys.
            rs->m_strFilter = u"(1=0)";
            rs->Open();
            rs->AddNew();
            // Fills the whole row first so that the keys have values, then sets the other columns
            // to NULL by the address of their member.
            Fill(*rs, 1, false);
            ForEachColumn(*rs, [&](const CStatColumnDecl& decl, void* p) {
                if (!IsKey(decl)) rs->SetFieldNull(p);
            });
            rs->Update();
            rs->Close();
            rs->m_strFilter.Empty();
            rs->Open();
            ASSERT_FALSE(rs->IsEOF());
            ForEachColumn(*rs, [&](const CStatColumnDecl& decl, void* p) {
                if (IsKey(decl)) return;
                SCOPED_TRACE(CString(decl.m_pszColumn).ToUtf8());
                EXPECT_TRUE(rs->IsFieldNull(p));
                // A NULL flag holds 2 on this side, MFC's pseudo-null for a BOOL, which is neither
                // TRUE nor FALSE. The NULL itself is recorded by the recordset, as IsFieldNull
                // shows.
                if (decl.m_eBind == StatBind::Bool) {
                    EXPECT_EQ(*static_cast<LONG*>(p), 2);
                }
                if (decl.m_eBind == StatBind::Long || decl.m_eBind == StatBind::Int || decl.m_eBind == StatBind::Bool) {
                    EXPECT_FALSE(CADORecordset_qel::IsNullMarker(p, 4));
                }
            });
            rs->Close();

            auto ado = Binding(table.m_pszTable, nullptr);
            CADORecordset_qel& side = *dynamic_cast<CStatDualBinding*>(ado.get());
            // Keyset with optimistic locking, because the loaded row is written back further down;
            // the tests that just read use a forward-only, read-only cursor.
            side.Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
            ASSERT_FALSE(side.IsEOF());
            side.Load();
            // Collects the columns that held the marker, so that the test can insist at the end
            // that the table had at least one and the marker was really exercised.
            std::vector<const CStatColumnDecl*> nullNumbers;
            ForEachColumn(*ado, [&](const CStatColumnDecl& decl, void* p) {
                if (IsKey(decl)) return;
                SCOPED_TRACE(CString(decl.m_pszColumn).ToUtf8());
                switch (decl.m_eBind) {
                case StatBind::Int:
                    if (bRecording) {  // the channel count and the source read as 0
                        EXPECT_EQ(*static_cast<LONG*>(p), 0);
                        break;
                    }
                    [[fallthrough]];
                case StatBind::Long:
                case StatBind::Bool:
                    // Compares the four bytes of the LONG, which is 0x83838383 when NULL; a double
                    // is checked over its eight bytes below.
                    EXPECT_TRUE(CADORecordset_qel::IsNullMarker(p, 4));
                    nullNumbers.push_back(&decl);
                    break;
                case StatBind::Double:
                    EXPECT_TRUE(CADORecordset_qel::IsNullMarker(p, 8));
                    nullNumbers.push_back(&decl);
                    break;
                case StatBind::DateTime:
                    EXPECT_EQ(static_cast<COleDateTime*>(p)->GetStatus(), COleDateTime::null);
                    break;
                case StatBind::Text: EXPECT_TRUE(static_cast<CString*>(p)->IsEmpty()); break;
                case StatBind::Blob: break;
                }
            });
            // Written back: the marked numbers and the null dates as NULL, the empty texts as empty texts.
            side.Update();
            side.Close();
            // The members were not touched between Load and Update, so this shows what reading a
            // NULL row and writing it straight back does to the table.
            for (const CStatColumnDecl& decl : table.m_columns) {
                if (IsKey(decl)) continue;
                SCOPED_TRACE(CString(decl.m_pszColumn).ToUtf8());
                const bool bText = decl.m_eBind == StatBind::Text;
                // Two kinds of column do not come back as NULL: texts, which are stored empty, and
                // the Int columns of the recordings, which are stored as the 0 they were read as.
                const bool bNull = !bText && !(bRecording && decl.m_eBind == StatBind::Int);
                // The table holds a single row, so a count of 1 says that this row is in the
                // expected state.
                EXPECT_EQ(CountWhere(table.m_pszTable, Q(decl.m_pszColumn) + (bNull ? u" IS NULL" : u" IS NOT NULL")),
                          1);
                if (bText) {
                    EXPECT_EQ(CountWhere(table.m_pszTable, Q(decl.m_pszColumn) + u" = ''"), 1);
                }
            }
            EXPECT_FALSE(nullNumbers.empty());
        });

    // A 16-bit column is written as NULL when the low two bytes of its member are marker bytes.
    CQryJobInstance job(nullptr);
    job.m_strFilter = u"(1=0)";
    // The binding has both sides as bases, so the calls name the ADO one explicitly.
    job.CADORecordset_qel::Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
    job.CADORecordset_qel::AddNew();
    // The low two bytes are 0x83 0x83, so a 16-bit column takes this as NULL although the upper
    // half, 0x1234, is no marker.
    job.m_JobType = 0x12348383;
    // One marker byte is not enough: the low byte is 0x84, so this is stored as a number. As a
    // signed 16-bit value 0x8384 is 33668 - 65536 = -31868, which the count below looks for.
    job.m_LastJobState = 0x8384;
    job.CADORecordset_qel::Update();
    job.CADORecordset_qel::Close();
    EXPECT_EQ(
        CountWhere(u"Statistic_JobInstances", Q(u"JobType") + u" IS NULL AND " + Q(u"LastJobState") + u" = -31868"), 1);
}

// Gives the filter methods of the different classes one signature, with the method fixed as a
// template argument. The cast is unchecked, so a case must name the table that belongs to T.
template <class T, BOOL (T::*Filter)(LONG)>
BOOL KeyFilter(CStatBinding& rs, LONG n)
{
    return (static_cast<T&>(rs).*Filter)(n);
}

// Filter operations of one integer: their text, no database work on a closed binding, and on an open one
// a requery to the row asked for (-1: none).
TEST_P(StatBindingsTest, KeyFiltersFindTheirRow)
{
    // One filter operation: its table, the key column it selects by, the call itself, and the
    // filter text it leaves behind when given -1.
    struct Case {
        const char16_t* m_pszTable;
        const char16_t* m_pszKey;
        std::function<BOOL(CStatBinding&, LONG)> m_filter;
        const char16_t* m_pszText;  // with -1
    };
    // The texts are compared character by character. The last two filters are written without
    // spaces around the equals sign, the others with them.
    const Case cases[] = {
        {u"Statistic_Agent", u"StatAgendID", KeyFilter<CQryStatAgent, &CQryStatAgent::FilterByStatAgendID>,
         u"[StatAgendID] = -1"},
        {u"Statistic_Call", u"CallID",
         [](CStatBinding& rs, LONG n) { return static_cast<CQryStatCall&>(rs).FilterByCallIDAndInbound(n, false); },
         u"[CallID] = -1 AND [Inbound] = 0"},
        {u"Statistic_Transfer", u"StatTransferID",
         KeyFilter<CQryStatTransfer, &CQryStatTransfer::FilterByStatTransferID>, u"[StatTransferID] = -1"},
        {u"Statistic_TransferMC", u"statTransferID",
         KeyFilter<CQryStatTransferMC, &CQryStatTransferMC::FilterBystatTransferID>, u"[statTransferID] = -1"},
        {u"Statistic_InboundGroup", u"StatInboundID",
         KeyFilter<CQryStatInboundGroup, &CQryStatInboundGroup::FilterByStatInboundID>, u"[StatInboundID] = -1"},
        {u"Statistic_OutboundGroup", u"StatOutboundID",
         KeyFilter<CQryStatOutboundGroup, &CQryStatOutboundGroup::FilterByStatOutboundID>, u"[StatOutboundID] = -1"},
        {u"Statistic_Location", u"StatLocationID",
         KeyFilter<CQryStatLocation, &CQryStatLocation::FilterByStatLocationID>, u"[StatLocationID] = -1"},
        {u"Statistic_ExternalNumber", u"StatExternalNumberID",
         KeyFilter<CQryStatNumber, &CQryStatNumber::FilterByStatExternalNumberID>, u"[StatExternalNumberID] = -1"},
        {u"Statistic_Project", u"StatProjectID", KeyFilter<CQryStatProject, &CQryStatProject::FilterByStatProjectID>,
         u"[StatProjectID] = -1"},
        {u"Statistic_RoutePath", u"StatRoutePathID", KeyFilter<CQryStatRoute, &CQryStatRoute::FilterByStatRoutePathID>,
         u"[StatRoutePathID] = -1"},
        {u"Statistic_Pause", u"PauseId", KeyFilter<CQryStatPause, &CQryStatPause::FilterByPauseId>, u"[PauseId] = -1"},
        {u"Statistic_GroupMembership", u"StatGroupMembershipID",
         KeyFilter<CQryStatGroupMembership, &CQryStatGroupMembership::FilterByStatGroupMembershipID>,
         u"[StatGroupMembershipID] = -1"},
        {u"Statistic_KeyIn", u"KeyInID", KeyFilter<CQryStatKeyIn, &CQryStatKeyIn::FilterByKeyInID>, u"[KeyInID] = -1"},
        {u"Statistic_CodingOperation", u"SessionApiID",
         KeyFilter<CQryCodingOperation, &CQryCodingOperation::FilterBySessionApiID>, u"[SessionApiID] = -1"},
        {u"Statistic_Alarms", u"AlarmID", KeyFilter<CQryStatAlarm, &CQryStatAlarm::FilterByAlarmID>, u"[AlarmID] = -1"},
        {u"Statistic_Session", u"SessionId", KeyFilter<CQryStatSession, &CQryStatSession::FilterBySessionId>,
         u"[SessionId] = -1"},
        {u"Statistic_SessionSupervisor", u"SessionSupervisorId",
         KeyFilter<CQryStatSessionSupervisor, &CQryStatSessionSupervisor::FilterBySessionSupervisorId>,
         u"[SessionSupervisorId] = -1"},
        {u"Statistic_JobInstances", u"JobInstanceID",
         KeyFilter<CQryJobInstance, &CQryJobInstance::FilterByJobInstanceID>, u"[JobInstanceID]=-1"},
        {u"Statistic_RecordedConversations", u"ConversationID",
         KeyFilter<CQryRecording, &CQryRecording::FilterByConversationID>, u"[ConversationID]=-1"},
    };
    for (const Case& c : cases)
        Guarded([&] {
            SCOPED_TRACE(CString(c.m_pszTable).ToUtf8());
            auto rs = Binding(c.m_pszTable, &m_db);
            // Seed 1 goes in first, so the second row has the larger key whether the database
            // assigns it or CFill does: a Long key in column 1 is 1001 and then 2001.
            for (int nSeed : {1, 2}) AddRow(*rs, nSeed);
            const CString strKey = Q(c.m_pszKey);
            // Asks the database for the key, because an identity value is not known beforehand.
            const LONG nSecond = static_cast<LONG>(
                m_pConn->QueryValue(CString(u"SELECT max(") + strKey + u") FROM " + Q(c.m_pszTable)).AsInt64());

            // A separate binding that has not been opened, since the first half of the case is
            // about setting a filter on a closed one.
            auto fresh = Binding(c.m_pszTable, &m_db);
            EXPECT_TRUE(c.m_filter(*fresh, -1));  // closed: the filter waits for the next open
            EXPECT_FALSE(fresh->IsOpen());
            EXPECT_EQ(fresh->m_strFilter, CString(c.m_pszText));
            // Opening applies the filter set before; no row has the key -1, so the result is
            // empty.
            fresh->Open();
            EXPECT_TRUE(fresh->IsEOF());
            EXPECT_TRUE(c.m_filter(*fresh, nSecond));  // open: requeried
            ASSERT_FALSE(fresh->IsEOF());
            LONG nFound = 0;
            // The loop knows the binding just by its base class, so the key member is found by
            // column name and not by a typed field.
            ForEachColumn(*fresh, [&](const CStatColumnDecl& decl, void* p) {
                if (std::u16string_view(decl.m_pszColumn) == c.m_pszKey) nFound = *static_cast<LONG*>(p);
            });
            EXPECT_EQ(nFound, nSecond);
            fresh->MoveNext();
            EXPECT_TRUE(fresh->IsEOF());
            // Finding no row is not an error: the filter still returns TRUE and the recordset is
            // left at its end.
            EXPECT_TRUE(c.m_filter(*fresh, -1));
            EXPECT_TRUE(fresh->IsEOF());
        });
}

// A time on 1 March 2021. The constructor takes whole seconds, so milliseconds are added to the
// DATE as a fraction of a day: 250 ms is 250 / 86400000.
COleDateTime At(int nHour, int nMin, int nSec, int nMs = 0)
{
    COleDateTime dt(2021, 3, 1, nHour, nMin, nSec);
    return COleDateTime(static_cast<DATE>(dt) + nMs / 86400000.0);
}

// Dates and texts in filters are values bound to the statement: a date finds its row to the millisecond
// whatever the data source, and a quote in a text is just a character.
TEST_P(StatBindingsTest, DateAndTextFiltersFindTheirRowsWithBoundValues)
{
    Guarded([&] {
        {
            CQryStatSession session(false, &m_db);
            // The second row differs from the first in the time alone and the third in the agent
            // alone, so the filter must apply both conditions to find just the first.
            for (const auto& row : {std::pair{12, At(9, 5, 7, 250)}, {12, At(9, 5, 8)}, {13, At(9, 5, 7, 250)}}) {
                const LONG nAgent = row.first;
                // The agent number also serves as the seed, which SampleDate uses as a day, so 12
                // and 13 are within range.
                AddRow(session, nAgent, [&] {
                    session.m_AgentID = nAgent;
                    session.m_StartTime = row.second;
                    // Gives each row its own key, 1207, 1208 and 1307, from which the test can
                    // tell which row was found.
                    session.m_SessionId = nAgent * 100 + static_cast<LONG>(session.m_StartTime.GetSecond());
                });
            }
        }
        // The flag must make no difference to the filter: both values have to give the same text
        // and find the same row.
        for (bool bAccess : {true, false}) {
            CQryStatSession session(bAccess, &m_db);
            EXPECT_TRUE(session.FilterByAgentIDAndStartTime(12, At(9, 5, 7, 250)));
            EXPECT_EQ(session.m_strFilter, CString(u"[AgentID] = 12 AND [StartTime]=?"));
            session.Open();
            ASSERT_FALSE(session.IsEOF());
            EXPECT_EQ(session.m_SessionId, 1207);
            session.MoveNext();
            EXPECT_TRUE(session.IsEOF());
            // The same second without the 250 ms finds nothing, so the comparison is exact below
            // the second. The recordset is open, so the filter requeries at once.
            session.FilterByAgentIDAndStartTime(12, At(9, 5, 7));
            EXPECT_TRUE(session.IsEOF());
        }
        {
            // One millisecond before midnight: rounding the bound value to whole seconds would
            // move it to the next day and miss the row.
            CQryStatSessionSupervisor supervisor(true, &m_db);
            AddRow(supervisor, 1, [&] {
                supervisor.m_AgentID = 4;
                supervisor.m_StartTime = At(23, 59, 59, 999);
            });
            supervisor.FilterByAgentIDAndStartTime(4, At(23, 59, 59, 999));
            supervisor.Open();
            EXPECT_FALSE(supervisor.IsEOF());
        }

        // Web interviews by broker or by farm; a text that would change the statement as SQL finds nothing.
        CQryStatWebInterview web(&m_db);
        AddRow(web, 1, [&] {
            web.m_Broker = u"A'B";
            web.m_BrokerPanelId = u"C'D";
            web.m_WebFarm = u"F'1";
            web.m_Seed = 5;
        });
        // A second row with the broker x, which the quoted text used further down would match if
        // it were read as SQL.
        AddRow(web, 2, [&] { web.m_Broker = u"x"; });
        web.FilterByBrokerAndBrokerPanelId(CString(u"A'B"), CString(u"C'D"));
        web.Open();
        ASSERT_FALSE(web.IsEOF());
        EXPECT_EQ(web.m_Seed, 5);
        // Spliced into the statement, these texts would close the quotes and add conditions that
        // are true. Bound as values they are just unusual names, and no row has them.
        web.FilterByBrokerAndBrokerPanelId(CString(u"x' OR '1'='1"), CString(u"' OR ''='"));
        EXPECT_TRUE(web.IsEOF());
        web.FilterByWebFarmAndSeed(CString(u"F'1"), 5);
        // The text is a parameter, shown as a question mark, while the integer is written into the
        // filter directly.
        EXPECT_EQ(web.m_strFilter, CString(u"[WebFarm]=? AND [Seed]=5"));
        ASSERT_FALSE(web.IsEOF());
        EXPECT_EQ(web.m_Broker, CString(u"A'B"));
        // These are CFill's values for the first row, which the assignments above left alone: 1000
        // * 1 + 8 and 1000 * 1 + 9, for columns 8 and 9.
        web.FilterByListIdAndPanelId(1008, 1009);
        EXPECT_EQ(web.m_strFilter, CString(u"[ListId]=1008 AND [PanelId]=1009"));
        ASSERT_FALSE(web.IsEOF());
        EXPECT_EQ(web.m_Seed, 5);
        web.Close();

        // Web sessions by each key and the start time.
        CQryStatWebInterviewSession session(true, &m_db);
        AddRow(session, 1, [&] {
            session.m_ListId = 3;
            session.m_PanelId = 7;
            session.m_Broker = u"A'B";
            session.m_BrokerPanelId = u"C'D";
            session.m_WebFarm = u"F'1";
            session.m_Seed = 5;
            session.m_StartTime = At(9, 5, 7);
        });
        // The three ways to find the same row, each with the start time left open, so that the
        // loop can try a matching and a non-matching time on all of them.
        const std::function<BOOL(const COleDateTime&)> filters[] = {
            [&](const COleDateTime& dt) { return session.FilterByListIdAndPanelIdAndStartTime(3, 7, dt); },
            [&](const COleDateTime& dt) {
                return session.FilterByBrokerAndBrokerPanelIdAndStartTime(CString(u"A'B"), CString(u"C'D"), dt);
            },
            [&](const COleDateTime& dt) { return session.FilterByWebFarmAndSeedAndStartTime(CString(u"F'1"), 5, dt); },
        };
        for (const auto& filter : filters) {
            filter(At(9, 5, 7));
            session.Open();
            EXPECT_FALSE(session.IsEOF());
            // One second later on the open recordset: the filter succeeds, requeries and finds
            // nothing, so the time is part of each condition. Closing afterwards lets the next
            // filter start on a closed binding.
            EXPECT_TRUE(filter(At(9, 5, 8)));
            EXPECT_TRUE(session.IsEOF());
            session.Close();
        }

        // Predictive samples of one group between two times, both ends included.
        CQryStatPredictive predictive(TRUE, &m_db);
        // Group 4 has samples at minutes 0, 5, 10 and 15. Group 5 has one at minute 5, which would
        // show up as a second 5 in the result if the group were ignored.
        for (const auto& row : {std::pair{4, 0}, {4, 5}, {4, 10}, {4, 15}, {5, 5}})
            AddRow(predictive, 1, [&] {
                predictive.m_OutboundGroupID = row.first;
                predictive.m_StartTime = At(9, row.second, 0);
            });
        for (BOOL bAccess : {TRUE, FALSE}) {
            CQryStatPredictive range(bAccess, &m_db);
            // The rows are compared in order below, so the query has to sort them.
            range.m_strSort = u"[StartTime]";
            range.FilterByOutboundGroupIDAndStartTime(4, At(9, 5, 0), At(9, 10, 0));
            range.Open();
            std::vector<int> minutes;
            for (; !range.IsEOF(); range.MoveNext()) minutes.push_back(range.m_StartTime.GetMinute());
            // The samples at 9:05 and 9:10 lie exactly on the two limits and are included; 9:00
            // and 9:15 are outside.
            EXPECT_EQ(minutes, (std::vector<int>{5, 10}));
        }

        // A recording by its call, agent and file path, on both sides.
        CQryRecording recording(&m_db);
        // Both recordings share the call and the agent, so the file path alone decides between
        // them; one path contains a quote as well as backslashes.
        for (const char16_t* psz : {u"D:\\Rec\\it's.wav", u"D:\\Rec\\other.wav"})
            AddRow(recording, 1, [&] {
                recording.m_CallID = 7;
                recording.m_AgentID = 3;
                recording.m_MessageFile = psz;
            });
        // A row limit and a sort order left from earlier use; the filter has to clear both, as the
        // two checks after it expect.
        recording.SetTop(3);
        recording.m_strSort = u"[AgentID]";
        recording.FilterByCallIDAndAgentIDAndMessageFile(7, 3, CString(u"D:\\Rec\\it's.wav"));
        EXPECT_EQ(recording.GetTop(), 0);
        EXPECT_TRUE(recording.m_strSort.IsEmpty());
        recording.Open();
        ASSERT_FALSE(recording.IsEOF());
        // Kept so that the ADO side can be shown to find the very same recording.
        const LONG nConversation = recording.m_ConversationID;
        recording.MoveNext();
        EXPECT_TRUE(recording.IsEOF());
        CQryRecording adoRecording(nullptr);
        adoRecording.FilterByCallIDAndAgentIDAndMessageFile(7, 3, CString(u"D:\\Rec\\it's.wav"));
        CADORecordset_qel& side = adoRecording;
        side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        ASSERT_FALSE(side.IsEOF());
        side.Load();
        EXPECT_EQ(adoRecording.m_ConversationID, nConversation);
        side.MoveNext();
        EXPECT_TRUE(side.IsEOF());
    });
}

// Filtering by a list of calls also fixes the order: more channels first, then the lower recording
// source.
TEST_P(StatBindingsTest, RecordingsOfCallsComeStereoFirstAndNullCountsReadAsZero)
{
    Guarded([&] {
        CQryRecording recording(&m_db);
        // Call, number of channels, recording source. Call 30 is not asked for below and must stay
        // out of the result.
        for (const auto& row : {std::tuple{12, 1, 1}, {15, 2, 0}, {20, 2, 1}, {30, 2, 0}})
            AddRow(recording, 1, [&] {
                recording.m_CallID = std::get<0>(row);
                recording.m_NumberOfChannels = std::get<1>(row);
                recording.m_RecordingSource = std::get<2>(row);
            });
        // Both values are set to NULL after Fill gave them numbers; the last part of the test
        // reads this row through the ADO side.
        AddRow(recording, 1, [&] {
            recording.m_CallID = 40;
            recording.SetFieldNull(&recording.m_NumberOfChannels);
            recording.SetFieldNull(&recording.m_RecordingSource);
        });

        CQryRecording calls(nullptr);
        // A limit of one row would cut the list short, so the filter has to reset it to 0.
        calls.SetTop(1);
        EXPECT_TRUE(calls.FilterByCallIDs({12, 15, 20}));
        EXPECT_EQ(calls.m_strFilter, CString(u"[CallID] IN (12,15,20)"));
        EXPECT_EQ(calls.m_strSort, CString(u"[NumberOfChannels] desc, [RecordingSource] asc"));
        EXPECT_EQ(calls.GetTop(), 0);
        CADORecordset_qel& side = calls;
        side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        std::vector<LONG> order;
        for (; !side.IsEOF(); side.MoveNext()) {
            side.Load();
            order.push_back(calls.m_CallID);
        }
        // Calls 15 and 20 have two channels and come first, 15 ahead because its source is 0 and
        // not 1; call 12 has one channel and comes last.
        EXPECT_EQ(order, (std::vector<LONG>{15, 20, 12}));
        side.Close();

        calls.FilterByCallIDs({40});
        side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        ASSERT_FALSE(side.IsEOF());
        side.Load();
        // On this binding the ADO side delivers 0 for a NULL count or source, not the 0x83 marker
        // it uses for other numbers.
        EXPECT_EQ(calls.m_NumberOfChannels, 0);
        EXPECT_EQ(calls.m_RecordingSource, 0);
        side.Close();

        // An empty list leaves a new binding's filter empty: every recording.
        CQryRecording all(nullptr);
        all.FilterByCallIDs({});
        EXPECT_TRUE(all.m_strFilter.IsEmpty());
        CADORecordset_qel& allSide = all;
        allSide.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        int nRows = 0;
        for (; !allSide.IsEOF(); allSide.MoveNext()) ++nRows;
        // The four recordings of the first loop and the one with NULL values.
        EXPECT_EQ(nRows, 5);
    });
}

TEST_P(StatBindingsTest, AlarmListRowLimitOnEitherSide)
{
    Guarded([&] {
        CQryStatAlarm alarms(&m_db);
        // A row limit turns the default SQL from the bare table name into a full SELECT with the
        // columns listed; a limit of 0 brings the table name back.
        alarms.SetTopRows(5);
        EXPECT_EQ(alarms.GetDefaultSQL(),
                  CString(u"SELECT TOP 5 [AlarmID],[AlarmCode],[Name],[TimeUTC],[UTCOffsetAgent],[CallID],[AgentID],"
                          u"[InboundGroupID],[OutboundGroupID],[InboundNumberID],[EmailBoxID],[Value],[Threshold],"
                          u"[Acknowledged],[Deleted],[SurveyID],[Source] FROM [Statistic_Alarms]"));
        alarms.SetTopRows(0);
        EXPECT_EQ(alarms.GetDefaultSQL(), CString(u"[Statistic_Alarms]"));
        // Alarms 1 to 4, one minute apart, with the number as alarm code. The newest, 4, is marked
        // deleted.
        for (int nMin : {1, 2, 3, 4})
            AddRow(alarms, 1, [&] {
                alarms.m_AlarmCode = nMin;
                alarms.m_TimeUTC = At(10, nMin, 0);
                alarms.m_Deleted = nMin == 4;
            });

        // Reads the code before moving on. The step is passed in by the caller because a binding
        // has a MoveNext on both sides.
        auto codes = [](auto& rs, auto next) {
            std::vector<LONG> out;
            for (; !rs.IsEOF(); next()) out.push_back(rs.m_AlarmCode);
            return out;
        };
        CQryStatAlarm list(&m_db);
        list.m_strFilter = u"[Deleted] = 0";
        list.m_strSort = u"[TimeUTC] DESC";
        list.SetTopRows(2);
        list.Open();
        // The deleted alarm 4 is filtered out before the limit counts, so the two newest of the
        // rest remain. Limiting first would have left 3 alone.
        EXPECT_EQ(codes(list, [&] { list.MoveNext(); }), (std::vector<LONG>{3, 2}));
        list.Close();
        // The limit is part of the SQL that Open uses, so it is changed while the recordset is
        // closed.
        list.SetTopRows(0);
        list.Open();
        EXPECT_EQ(codes(list, [&] { list.MoveNext(); }), (std::vector<LONG>{3, 2, 1}));

        CQryStatAlarm adoList(nullptr);
        adoList.m_strFilter = u"[Deleted] = 0";
        adoList.m_strSort = u"[TimeUTC] DESC";
        CADORecordset_qel& side = adoList;
        // The ADO side has its own limit, SetTop; it must give the same two alarms.
        side.SetTop(2);
        side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        std::vector<LONG> adoCodes;
        for (; !side.IsEOF(); side.MoveNext()) {
            side.Load();
            adoCodes.push_back(adoList.m_AlarmCode);
        }
        EXPECT_EQ(adoCodes, (std::vector<LONG>{3, 2}));
    });
}

// What a new binding holds before any row: the defaults of its table, no database touched.
TEST_P(StatBindingsTest, NewBindingsHoldTheirDefaults)
{
    // The columns whose number does not start at 0; a number missing here is expected to be 0.
    const std::map<std::u16string, std::map<std::u16string, LONG>> numbers = {
        {u"Statistic_KeyIn", {{u"KeyInReason", -1}}},
        {u"Statistic_JobSchedule", {{u"ScheduleID", -1}, {u"LastJobInstanceId", -1}}},
        {u"Statistic_JobInstances", {{u"ManagedByScheduleId", -1}}},
        {u"Statistic_RecordingProcessingStatus",
         {{u"StateTAE", 2}, {u"StateKWS", 2}, {u"StateSTT", 2}, {u"StateSQE", 2}}},
    };
    for (const CStatTableDecl& table : GetStatTableDecls()) {
        SCOPED_TRACE(CString(table.m_pszTable).ToUtf8());
        auto rs = Binding(table.m_pszTable, nullptr);
        EXPECT_FALSE(rs->IsOpen());
        // The field count is already set by the constructor, before anything is opened, and must
        // match the declaration.
        EXPECT_EQ(rs->m_nFields, table.m_columns.size());
        const auto itNumbers = numbers.find(table.m_pszTable);
        const bool bMembership = std::u16string_view(table.m_pszTable) == u"Statistic_GroupMembership";
        ForEachColumn(*rs, [&](const CStatColumnDecl& decl, void* p) {
            SCOPED_TRACE(CString(decl.m_pszColumn).ToUtf8());
            switch (decl.m_eBind) {
            case StatBind::Long:
            case StatBind::Int:
            case StatBind::Bool: {
                LONG nExpected = 0;
                if (itNumbers != numbers.end() && itNumbers->second.count(decl.m_pszColumn))
                    nExpected = itNumbers->second.at(decl.m_pszColumn);
                EXPECT_EQ(*static_cast<LONG*>(p), nExpected);
                break;
            }
            case StatBind::Text: EXPECT_TRUE(static_cast<CString*>(p)->IsEmpty()); break;
            case StatBind::DateTime: {
                // The membership's event time starts as the zero date; every other date as no date.
                const auto* pDate = static_cast<COleDateTime*>(p);
                EXPECT_EQ(pDate->GetStatus(), bMembership ? COleDateTime::valid : COleDateTime::null);
                // A valid date of 0.0 is different from no date: it would be stored as a time,
                // where the others start out as NULL.
                if (bMembership) {
                    EXPECT_EQ(static_cast<DATE>(*pDate), 0.0);
                }
                break;
            }
            case StatBind::Double: EXPECT_EQ(*static_cast<double*>(p), 0.0); break;
            case StatBind::Blob: EXPECT_TRUE(static_cast<CLongBinary*>(p)->m_hData.empty()); break;
            }
        });
    }
    // The recipients open as a snapshot by default, the agents as a dynaset. The casts give both
    // sides of the comparison the same unsigned type.
    EXPECT_EQ(CQryStatMessagesRecipients(nullptr).m_nDefaultType, UINT(CRecordset::snapshot));
    EXPECT_EQ(CQryStatAgent(nullptr).m_nDefaultType, UINT(CRecordset::dynaset));
}

TEST_P(StatBindingsTest, AttachmentsBindTheFileOnlyWithTheFileFlag)
{
    Guarded([&] {
        CQryStatMessagesAttachments withFile(&m_db, true);
        AddRow(withFile, 1, [&] { withFile.m_MessageId = 9; });
        CQryStatMessagesAttachments names(&m_db, false);
        // Without the flag the file column is not bound at all, so the field count and the visited
        // columns both drop to two.
        EXPECT_EQ(names.m_nFields, 2u);
        int nColumns = 0;
        ForEachColumn(names, [&](const CStatColumnDecl&, void*) { ++nColumns; });
        EXPECT_EQ(nColumns, 2);
        names.m_strFilter = u"[MessageId]=9";
        names.Open();
        ASSERT_FALSE(names.IsEOF());
        EXPECT_EQ(names.GetODBCFieldCount(), 3);  // the two columns and the key read along
        EXPECT_FALSE(names.m_FileName.IsEmpty());
        // The row does have file data, but the member stays empty because its column was not read.
        EXPECT_TRUE(names.m_File.m_hData.empty());
        withFile.m_strFilter = u"[MessageId]=9";
        withFile.Open();
        ASSERT_FALSE(withFile.IsEOF());
        // The five bytes that CFill put into the blob, now read through the binding that includes
        // the file.
        EXPECT_EQ(withFile.m_File.m_dwDataLength, 5u);
    });
}

// A binding whose column list disagrees with its table's declaration is refused on either side.
class CMisboundProject : public CStatDualBinding {
public:
    // nFault selects the one disagreement to produce: 0 a wrong column name, 1 a member of the
    // wrong type, 2 a missing last column.
    explicit CMisboundProject(CDatabase* pDatabase, int nFault)
        : CStatDualBinding(pDatabase, u"Statistic_Project"), m_nFault(nFault)
    {
    }
    LONG m_StatProjectID = 0, m_CallID = 0, m_ProjectID = 0, m_Scenario_Time = 0, m_ProjectDisconnected = 0;
    COleDateTime m_StartTime = StatNullDate();
    CString m_Text;

protected:
    // Apart from the chosen fault the list follows the table's declaration, so a refusal can be
    // put down to that fault.
    void BindColumns(CStatExchange& x) override
    {
        x.Column(u"StatProjectID", m_StatProjectID);
        if (m_nFault == 0)
            x.Column(u"ProjectID", m_ProjectID);  // out of place
        else
            x.Column(u"CallID", m_CallID);
        x.Column(u"ProjectID", m_ProjectID);
        if (m_nFault == 1)
            x.Column(u"StartTime", m_Text);  // a text member for a date
        else
            x.Column(u"StartTime", m_StartTime);
        x.Column(u"Scenario_Time", m_Scenario_Time);
        if (m_nFault != 2) x.Column(u"ProjectDisconnected", m_ProjectDisconnected);  // one column short
    }

private:
    int m_nFault;
};

TEST_P(StatBindingsTest, ABindingThatDisagreesWithItsTableIsRefused)
{
    // The table needs a row, because the ADO side compares the columns when it loads one; with an
    // empty table there would be nothing to load.
    Guarded([&] {
        CQryStatProject project(&m_db);
        AddRow(project, 1);
    });
    for (int nFault : {0, 1, 2}) {
        SCOPED_TRACE(nFault);
        CMisboundProject odbc(&m_db, nFault);
        // The CRecordset side refuses when it opens.
        EXPECT_THROW(odbc.Open(), CDBException);
        CMisboundProject adoSide(nullptr, nFault);
        CADORecordset_qel& side = adoSide;
        // Opening succeeds on this side, since the members are not involved yet; the error comes
        // from Load.
        side.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
        ASSERT_FALSE(side.IsEOF());
        EXPECT_THROW(side.Load(), _com_error);
    }
}

// Parameterised tests run just when they are instantiated; this runs the whole suite once per
// backend.
QEL_INSTANTIATE_BACKENDS(StatBindingsTest);

}  // namespace
