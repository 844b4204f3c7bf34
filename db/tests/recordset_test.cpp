// The recordset orders callers rely on, on both backends.
#include "db/recordset.h"
#include "testsupport/dbtestenv.h"
#include "platform/oledatetime.h"

namespace {

// Ties the columns of the Agents table to members. DoFieldExchange lists the pairs of column and
// member, and m_nFields has to agree with the number of its RFX calls, so a new column needs a
// change in both places.
class CQryAgentTest : public CRecordset {
public:
    explicit CQryAgentTest(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 7; }
    // This name with its schema prefix and the plain [Agents] of CQryAgentTimes must both reach
    // the table that SetUp creates.
    CString GetDefaultSQL() override { return CString(u"[dbo].[Agents]"); }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        // Marks the calls that follow as columns of the result, not as parameters of the
        // statement.
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, u"[AgentID]", m_AgentID);
        RFX_Text(pFX, u"[Name]", m_Name, 255);
        RFX_Bool(pFX, u"[Deleted]", m_Deleted);
        RFX_Long(pFX, u"[MaxNumberOfContacts]", m_MaxNumberOfContacts);
        RFX_Date(pFX, u"[CreationTime]", m_CreationTime);
        RFX_Double(pFX, u"[Weight]", m_Weight);
        RFX_LongBinary(pFX, u"[Picture]", m_Picture);
    }

    LONG m_AgentID = 0;
    CString m_Name;
    BOOL m_Deleted = 0;
    // The 5 differs on purpose from the table's default of 7: a new row that reads back 7 shows
    // that an unassigned member was not written.
    LONG m_MaxNumberOfContacts = 5;
    CDbDateTime m_CreationTime = CDbDateTime::Null();
    double m_Weight = 0;
    CLongBinary m_Picture;
};

// The table behind this set has a key of two columns and no identity column, so the caller assigns
// both ids before Update.
class CQrySkillTest : public CRecordset {
public:
    explicit CQrySkillTest(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 3; }
    CString GetDefaultSQL() override { return CString(u"[AgentsSkills]"); }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, u"[AgentID]", m_AgentID);
        RFX_Long(pFX, u"[SkillID]", m_SkillID);
        RFX_Long(pFX, u"[Value]", m_Value);
    }
    LONG m_AgentID = 0, m_SkillID = 0, m_Value = 0;
};

// A second, narrower view of the Agents table that holds its date in a COleDateTime, where null
// and invalid are a status of the member and not a flag beside the value.
class CQryAgentTimes : public CRecordset {
public:
    explicit CQryAgentTimes(CDatabase* pDatabase) : CRecordset(pDatabase) { m_nFields = 2; }
    CString GetDefaultSQL() override { return CString(u"[Agents]"); }
    void DoFieldExchange(CFieldExchange* pFX) override
    {
        pFX->SetFieldType(CFieldExchange::outputColumn);
        RFX_Long(pFX, u"[AgentID]", m_AgentID);
        RFX_Date(pFX, u"[CreationTime]", m_CreationTime);
    }
    LONG m_AgentID = 0;
    COleDateTime m_CreationTime;
};

// Creates the two tables through the plain connection and opens m_db with the same connect string.
// The tests write through recordsets on m_db and check the outcome with SQL on m_pConn.
class RecordsetTest : public CDbBackendTest {
protected:
    void SetUp() override
    {
        CDbBackendTest::SetUp();
        // The base class can come back without a connection; the tables and m_db are then left
        // alone.
        if (!m_pConn) return;
        const CString strBit = Type(DbColumnType::Bit);
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"Agents") + u" (" + Dialect().IdentityColumn(CString(u"AgentID")) +
                         u", " + Q(u"Name") + u" " + Type(DbColumnType::TextNoCase) + u", " + Q(u"Deleted") + u" " +
                         strBit + u" DEFAULT 0, " + Q(u"MaxNumberOfContacts") + u" " + Type(DbColumnType::Int) +
                         u" DEFAULT 7, " + Q(u"CreationTime") + u" " + Type(DbColumnType::DateTime) + u", " + Q(u"Weight") +
                         u" " + Type(DbColumnType::Double) + u", " + Q(u"Picture") + u" " + Type(DbColumnType::Blob) + u")");
        m_pConn->Execute(CString(u"CREATE TABLE ") + Q(u"AgentsSkills") + u" (" + Q(u"AgentID") + u" " +
                         Type(DbColumnType::Int) + u", " + Q(u"SkillID") + u" " + Type(DbColumnType::Int) + u", " +
                         Q(u"Value") + u" " + Type(DbColumnType::Int) + u", PRIMARY KEY (" + Q(u"AgentID") + u", " +
                         Q(u"SkillID") + u"))");
        // The schema is set before the database is opened, so that table names in the recordsets
        // lead to the tables created above.
        m_db.SetSchema(m_options.m_strSchema);
        m_db.OpenEx(m_strConnect);
    }

    // Order 4: filter on the key, add when missing, else edit; the new key is read after MoveLast.
    LONG Save(LONG nId, const char16_t* pszName, bool bDeleted)
    {
        // The identity keys are above 0, so an id of 0 matches no row and Save(0, ...) adds one.
        CQryAgentTest rs(&m_db);
        rs.m_strFilter = CString(u"[AgentID]=") + CString::FromUtf8(std::to_string(nId));
        rs.Open();
        // Remembered before AddNew, because the answer is needed again after Update to decide
        // where the key comes from.
        const bool bAdd = rs.IsEOF();
        if (bAdd) rs.AddNew();
        else rs.Edit();
        rs.m_Name = CString(pszName);
        rs.m_Deleted = bDeleted;
        rs.Update();
        // The database assigns the key, so the new row has to be loaded before m_AgentID can be
        // read. The filter asked for the old id and does not match that row, yet MoveLast must
        // still reach it. After an edit the member already holds the key.
        if (bAdd) rs.MoveLast();
        const LONG nKey = rs.m_AgentID;
        rs.Close();
        return nKey;
    }

    CDatabase m_db;
};

TEST_P(RecordsetTest, SaveAddsWithDefaultsAndReadsTheNewKeyAfterMoveLast)
{
    const LONG nFirst = Save(0, u"Ann", false);
    const LONG nSecond = Save(0, u"Bob", true);
    EXPECT_GT(nFirst, 0);
    EXPECT_GT(nSecond, nFirst);
    // Saving under an existing key edits that row and returns the same key.
    EXPECT_EQ(Save(nFirst, u"Anne", false), nFirst);

    CQryAgentTest rs(&m_db);
    // Bob was saved as deleted, so the filter leaves a single row, the renamed first one.
    rs.m_strFilter = CString(u"[Deleted]=0 And [AgentID]>0");
    rs.m_strSort = CString(u"[Name] DESC");
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Name, CString(u"Anne"));
    EXPECT_EQ(rs.m_MaxNumberOfContacts, 7);  // not assigned: the table's default
    // IsFieldNull identifies the column by the address of the member, so it must be given the
    // recordset's own member and not a copy.
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_CreationTime));
    EXPECT_TRUE(rs.m_CreationTime.m_bNull);
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Weight));
    EXPECT_FALSE(rs.IsFieldNull(&rs.m_Name));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(RecordsetTest, FilterValuesAreBoundAndKeptForRequery)
{
    const LONG nQuote = Save(0, u"O'Brien", false);
    // Its text would turn a filter built by pasting into one that matches every row.
    Save(0, u"x' OR '1'='1", false);
    CQryAgentTest rs(&m_db);
    rs.m_strFilter = CString(u"[Name] = ?");
    // Each marker in the filter takes one value, in order.
    rs.m_filterParams = {CDbValue(u"O'Brien")};
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_AgentID, nQuote);
    // The found row is written back by its key as usual.
    rs.Edit();
    rs.m_Deleted = TRUE;
    rs.Update();
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    // A value is a value: text that reads like SQL matches only itself.
    rs.m_filterParams = {CDbValue(u"' OR '1'='1")};
    // Requery keeps the filter text and binds the values now in m_filterParams.
    rs.Requery();
    EXPECT_TRUE(rs.IsEOF());
    rs.m_filterParams = {CDbValue(u"x' OR '1'='1")};
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
}

TEST_P(RecordsetTest, NullRulesOfTheBindingTypes)
{
    // Deleted is set to NULL explicitly, since leaving it out would give the column's default of
    // 0.
    m_pConn->Execute(CString(u"INSERT INTO ") + Q(u"Agents") + u" (" + Q(u"Name") + u", " + Q(u"Deleted") + u") VALUES ('x', NULL)");
    CQryAgentTest rs(&m_db);
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Deleted, 2);  // a NULL bit reads as 2
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Deleted));
    rs.Edit();
    rs.m_Name.Empty();  // an empty text is written as NULL
    rs.m_CreationTime = CDbDateTime::FromParts(2024, 2, 29, 23, 59, 58, 123);
    rs.SetFieldNull(&rs.m_MaxNumberOfContacts);
    EXPECT_TRUE(rs.Update());
    // Reads the row from the table again, so the checks below see what was stored and not what the
    // members still held.
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_Name));
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_MaxNumberOfContacts));
    EXPECT_EQ(FormatDbDateTime(rs.m_CreationTime.m_dt), "2024-02-29 23:59:58.123");
    rs.Edit();
    rs.m_CreationTime = CDbDateTime::Null();
    rs.Update();
    rs.Requery();
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_CreationTime));
    rs.Edit();
    EXPECT_FALSE(rs.Update());  // nothing assigned, nothing written
}

// Updates the current row of one open recordset while a second one is filtered anew for each row.
// Neither may disturb the other's position, or the outer loop would skip or repeat agents.
TEST_P(RecordsetTest, EditWhileReadingAndTwoRecordsetsAtOnce)
{
    for (const char16_t* psz : {u"a", u"b", u"c"}) Save(0, psz, false);
    CQryAgentTest agents(&m_db);
    agents.m_strSort = CString(u"[AgentID]");
    agents.Open();
    CQrySkillTest skills(&m_db);
    for (; !agents.IsEOF(); agents.MoveNext()) {
        agents.Edit();
        agents.m_Weight = agents.m_AgentID * 1.5;
        agents.Update();
        skills.m_strFilter = CString(u"[AgentID]=") + CString::FromUtf8(std::to_string(agents.m_AgentID));
        // The first pass opens the set; later passes run it again with the filter changed just
        // above.
        if (skills.IsOpen()) skills.Requery(); else skills.Open();
        EXPECT_TRUE(skills.IsEOF());
        skills.AddNew();
        skills.m_AgentID = agents.m_AgentID;
        skills.m_SkillID = 1;
        skills.m_Value = 10;
        skills.Update();
    }
    EXPECT_EQ(Count(CString(u"AgentsSkills")), 3);
    // Each weight is 1.5 times its key, so every row adds 1.5 and three rows give 4.5 whatever the
    // keys are. A row that was missed would hold NULL and lower the sum.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT sum(") + Q(u"Weight") + u" / " + Q(u"AgentID") + u") FROM " + Q(u"Agents")).AsDouble(), 4.5);
}

TEST_P(RecordsetTest, RewritingChildRowsInPlace)
{
    const LONG nAgent = Save(0, u"a", false);
    // Overwrites the agent's rows in key order with the given values, adds rows when the values
    // outnumber them and deletes the rows left over. The sort matters, because new keys continue
    // from the last one read.
    auto write = [&](const std::vector<LONG>& values) {
        CQrySkillTest rs(&m_db);
        rs.m_strFilter = CString(u"[AgentID]=") + CString::FromUtf8(std::to_string(nAgent));
        rs.m_strSort = CString(u"[SkillID] ASC");
        rs.Open();
        LONG nSkill = 100;
        for (LONG v : values) {
            const bool bAdd = rs.IsEOF();
            if (bAdd) rs.AddNew(); else rs.Edit();
            rs.m_AgentID = nAgent;
            // An existing row keeps its SkillID and hands it on as the starting point; a new row
            // takes the next number. The first write therefore creates 101, 102 and 103.
            if (bAdd) rs.m_SkillID = ++nSkill;
            else nSkill = rs.m_SkillID;
            rs.m_Value = v;
            rs.Update();
            // Only an edited row is stepped past. After an add the set stays at its end, so the
            // next value is added too.
            if (!bAdd) rs.MoveNext();
        }
        while (!rs.IsEOF()) {
            rs.Delete();
            // The deleted row remains the current one until MoveNext, so leaving this out would
            // delete the same row again.
            rs.MoveNext();
        }
    };
    write({1, 2, 3});
    write({4, 5});
    // The second write edits 101 and 102 and deletes 103, which leaves 4 + 5 = 9.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT sum(") + Q(u"Value") + u") FROM " + Q(u"AgentsSkills")).AsInt64(), 9);
    write({6, 7, 8, 9});
    EXPECT_EQ(Count(CString(u"AgentsSkills")), 4);
    // Two edits and two adds leave 6 + 7 + 8 + 9 = 30.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT sum(") + Q(u"Value") + u") FROM " + Q(u"AgentsSkills")).AsInt64(), 30);
}

TEST_P(RecordsetTest, LongBinaryAndPlainStatements)
{
    CQryAgentTest rs(&m_db);
    // A condition that is never true opens an empty set, which is all that adding a row needs.
    rs.m_strFilter = CString(u"(1=0)");
    rs.Open();
    rs.AddNew();
    rs.m_Name = CString(u"pic");
    rs.m_Picture.m_hData.resize(1 << 20);
    // The pattern runs through all 256 byte values, zero included, so a picture cut at a zero byte
    // would be noticed.
    for (size_t i = 0; i < rs.m_Picture.m_hData.size(); ++i) rs.m_Picture.m_hData[i] = static_cast<BYTE>(i * 31);
    // The length is a member of its own beside the buffer and is set along with it.
    rs.m_Picture.m_dwDataLength = rs.m_Picture.m_hData.size();
    // Copied before the update, because MoveLast reads the stored picture back into the same
    // member.
    const std::vector<BYTE> expected = rs.m_Picture.m_hData;
    rs.Update();
    rs.MoveLast();
    EXPECT_EQ(rs.m_Picture.m_hData, expected);
    // With the filter still in place, the new query would again find nothing.
    rs.m_strFilter.Empty();
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_Picture.m_dwDataLength, 1u << 20);
    EXPECT_EQ(rs.m_Picture.m_hData, expected);

    // The base class can run a statement without any bound members; its values are then fetched
    // one by one, by position or by name.
    CRecordset plain(&m_db);
    plain.Open(CRecordset::snapshot, u"SELECT [Name], qel_datalength([Picture]) AS [Bytes] FROM [Agents]");
    ASSERT_FALSE(plain.IsEOF());
    EXPECT_EQ(plain.GetODBCFieldCount(), 2);
    CDbValue v;
    plain.GetFieldValue(short(0), v);
    EXPECT_EQ(v.AsText(), u"pic");
    // The column is called [Bytes] in the statement, so this also checks that names are found
    // without regard to case.
    plain.GetFieldValue(CString(u"bytes"), v);
    EXPECT_EQ(v.AsInt64(), 1 << 20);
    EXPECT_THROW(plain.AddNew(), CDBException);
}

TEST_P(RecordsetTest, DatabaseErrorsAreThrown)
{
    CQryAgentTest rs(&m_db);
    rs.m_strFilter = CString(u"[NoSuchColumn]=1");
    try {
        rs.Open();
        // FAIL leaves the test at once, so an Open that does not throw cannot pass unnoticed.
        FAIL() << "opened";
    } catch (const CDBException& e) {
        EXPECT_EQ(e.GetClass(), DbErrorClass::UndefinedObject);
        EXPECT_FALSE(rs.IsOpen());
    }
    EXPECT_THROW(m_db.ExecuteSQL(CString(u"INSERT INTO \"Agents\" (\"AgentID\") VALUES (1); INSERT INTO \"Agents\" (\"AgentID\") VALUES (1)")),
                 CDBException);
    // The second insert breaks the primary key, but the row of the first one stays: the batch is
    // not undone as a whole.
    EXPECT_EQ(Count(CString(u"Agents")), 1);
    // The connect string comes back with its password masked, not as it was passed to OpenEx.
    EXPECT_EQ(m_db.GetConnect(), MaskConnectStringPassword(m_strConnect));
}

TEST_P(RecordsetTest, OleDateTimeMembersKeepTheNullAndInvalidRules)
{
    CQryAgentTimes rs(&m_db);
    rs.Open();
    rs.AddNew();
    rs.m_CreationTime = COleDateTime(2024, 2, 29, 23, 59, 58);
    rs.Update();
    rs.AddNew();
    rs.m_CreationTime = COleDateTime(2024, 1, 1, 0, 0, 0);
    rs.m_CreationTime.SetStatus(COleDateTime::invalid);  // written as NULL
    rs.Update();
    rs.m_strSort = CString(u"[AgentID]");
    // The sort is set first, so that the rows come back in the order they were added.
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_CreationTime.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(rs.m_CreationTime, COleDateTime(2024, 2, 29, 23, 59, 58));
    rs.MoveNext();
    // The invalid status is not stored: the date was written as NULL and therefore comes back as
    // null, not as invalid.
    EXPECT_EQ(rs.m_CreationTime.GetStatus(), COleDateTime::null);
    EXPECT_TRUE(rs.IsFieldNull(&rs.m_CreationTime));
    rs.Edit();
    rs.m_CreationTime = COleDateTime(2025, 3, 1, 8, 0, 0);
    EXPECT_TRUE(rs.Update());

    // The search compares with a bound date, so the form the recordset stores must equal the form
    // the plain connection binds.
    auto p = m_pConn->Prepare(CString(u"SELECT count(*) FROM \"Agents\" WHERE \"CreationTime\" = ?"));
    p->BindDateTime(0, COleDateTime(2025, 3, 1, 8, 0, 0));
    p->Execute();
    ASSERT_TRUE(p->Fetch());
    EXPECT_EQ(p->GetInt(0), 1);
}

TEST_P(RecordsetTest, FilterValuesAreBoundAndTopLimitsAfterTheSort)
{
    // In the fresh table the keys are 1 to 4 in this order, which the fixed ids below rely on:
    // O'Brien is 1 and Ann is 3.
    for (const char16_t* psz : {u"O'Brien", u"x' OR '1'='1", u"Ann", u"Bob"}) Save(0, psz, false);
    CQryAgentTimes times(&m_db);
    times.m_strFilter = CString(u"[AgentID]=3");
    times.Open();
    times.Edit();
    times.m_CreationTime = COleDateTime(2021, 3, 1, 9, 5, 7);
    times.Update();
    times.Close();

    // Texts and dates reach the statement as values, whatever quotes they hold.
    CQryAgentTest rs(&m_db);
    rs.m_strFilter = CString(u"[Name]=?");
    rs.m_filterParams = {CDbValue(std::u16string(u"O'Brien"))};
    rs.Open();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_AgentID, 1);
    rs.m_filterParams = {CDbValue(std::u16string(u"x"))};
    rs.Requery();
    EXPECT_TRUE(rs.IsEOF());
    rs.m_strFilter = CString(u"[Name]=? AND [CreationTime]=?");
    // Two markers take a text and a date, in the order in which they stand in the filter.
    rs.m_filterParams = {CDbValue(std::u16string(u"Ann")), CDbValue(ToDbDateTime(COleDateTime(2021, 3, 1, 9, 5, 7)))};
    rs.Requery();
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.m_AgentID, 3);
    rs.m_filterParams.clear();  // markers without values are refused, not run with NULLs
    EXPECT_THROW(rs.Requery(), CDBException);
    rs.Close();

    // "SELECT TOP n" of the original takes the first n rows of the filtered, sorted result.
    CQryAgentTimes top(&m_db);
    top.m_strFilter = CString(u"[AgentID] > ?");
    top.m_filterParams = {CDbValue(int64_t(1))};
    top.m_strSort = CString(u"[AgentID] DESC");
    // The filter and the sort are added to the given statement. Keys above 1 in falling order are
    // 4, 3, 2, and the limit keeps 4 and 3; a limit applied before the sort could keep other rows.
    top.Open(CRecordset::snapshot, u"SELECT TOP 2 [AgentID], [CreationTime] FROM [Agents]");
    std::vector<LONG> ids;
    for (; !top.IsEOF(); top.MoveNext()) ids.push_back(top.m_AgentID);
    EXPECT_EQ(ids, (std::vector<LONG>{4, 3}));
}

QEL_INSTANTIATE_BACKENDS(RecordsetTest);

}  // namespace
