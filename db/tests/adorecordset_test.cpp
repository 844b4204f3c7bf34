// The table-binding mix-in on both backends: the SELECT it builds, inserting and reading rows by field
// name, and the null marker.
#include "db/ado/adorecordsetqel.h"
#include "db/tests/adotestenv.h"

namespace {

class CAlarmTable : public CADORecordset_qel {
public:
    void ExchangeFields(bool bSave) override
    {
        ExchangeIdentity(bSave, CString(u"ID"), m_nId);
        ExchangeString(bSave, CString(u"Text"), m_strText);
        ExchangeBool(bSave, CString(u"Deleted"), m_bDeleted);
        ExchangeDateTime(bSave, CString(u"TimeUTC"), m_odtTime);
        ExchangeLong(bSave, CString(u"Count"), m_nCount);
        ExchangeSmallInt(bSave, CString(u"Level"), m_nLevel);
        ExchangeInt64(bSave, CString(u"Big"), m_nBig);
        ExchangeDouble(bSave, CString(u"Rate"), m_dRate);
    }
    CString GetDefaultSQL() override { return m_strTable; }
    CString& GetFilter() override { return m_strFilter; }
    CString& GetSort() override { return m_strSort; }

    CString m_strTable{u"[Statistic_Alarms]"};
    CString m_strFilter;
    CString m_strSort;
    LONG m_nId = 0;
    CString m_strText;
    BOOL m_bDeleted = 0;
    COleDateTime m_odtTime;
    LONG m_nCount = 0;
    LONG m_nLevel = 0;
    LONGLONG m_nBig = 0;
    double m_dRate = 0;
};

class AdoRecordsetTest : public CAdoBackendTest {};

TEST_P(AdoRecordsetTest, RowsAreInsertedAndReadThroughTheMembers)
{
    m_pConn->Execute(CString(u"CREATE TABLE \"Statistic_Alarms\" (") + Dialect().IdentityColumn(CString(u"ID")) + u", \"Text\" " +
                     Type(DbColumnType::Text) + u", \"Deleted\" " + Type(DbColumnType::Bit) + u", \"TimeUTC\" " +
                     Type(DbColumnType::DateTime) + u", \"Count\" " + Type(DbColumnType::Int) + u", \"Level\" " +
                     Type(DbColumnType::Bit) + u", \"Big\" " + Type(DbColumnType::BigInt) + u", \"Rate\" " +
                     Type(DbColumnType::Double) + u")");
    CAlarmTable table;
    table.m_strFilter = u"(1=0)";
    table.Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
    for (int i = 0; i < 3; ++i) {
        table.AddNew();
        table.m_strText = i == 1 ? CString() : CString(u"Alarm ") + CString::FromUtf8(std::to_string(i));
        table.m_bDeleted = i == 2 ? 7 : 0;
        table.m_odtTime = COleDateTime(2024, 1, 1 + i, 12, 0, 0);
        if (i == 1) table.m_odtTime.SetStatus(COleDateTime::null);
        table.m_nCount = i * 10;
        table.m_nLevel = i;
        table.m_nBig = (LONGLONG(1) << 50) + i;
        table.m_dRate = 0.25 * i;
        if (i == 1) {  // null members
            CADORecordset_qel::SetNullMarker(&table.m_nCount, 4);
            CADORecordset_qel::SetNullMarker(&table.m_nLevel, 4);
            CADORecordset_qel::SetNullMarker(&table.m_nBig, 8);
            CADORecordset_qel::SetNullMarker(&table.m_dRate, 8);
            CADORecordset_qel::SetNullMarker(&table.m_bDeleted, 4);
        }
        table.Update();
    }
    EXPECT_EQ(Count(CString(u"Statistic_Alarms")), 3);
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM \"Statistic_Alarms\" WHERE \"Text\" = ''")).AsInt64(), 1);  // empty, not NULL

    CAlarmTable reader;
    reader.m_strFilter = u"[Deleted] = 0 OR [Deleted] IS NULL";
    reader.m_strSort = u"[TimeUTC] DESC";
    reader.SetTop(10);
    EXPECT_EQ(reader.BuildSQL(), CString(u"SELECT * FROM [Statistic_Alarms] WHERE ([Deleted] = 0 OR [Deleted] IS NULL) "
                                         u"ORDER BY [TimeUTC] DESC LIMIT 10"));
    reader.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
    std::vector<LONG> ids;
    while (!reader.IsEOF()) {
        reader.Load();
        ids.push_back(reader.m_nId);
        if (reader.m_strText.IsEmpty()) {  // the row of null members
            EXPECT_EQ(reader.m_odtTime.GetStatus(), COleDateTime::null);
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_nCount, 4));
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_nLevel, 4));
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_nBig, 8));
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_dRate, 8));
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_bDeleted, 4));
        } else {
            EXPECT_EQ(reader.m_strText, CString(u"Alarm 0"));
            EXPECT_EQ(reader.m_nBig, LONGLONG(1) << 50);
            EXPECT_EQ(reader.m_odtTime, COleDateTime(2024, 1, 1, 12, 0, 0));
        }
        reader.MoveNext();
    }
    EXPECT_EQ(ids.size(), 2u);
    reader.Close();

    // The 16-bit boolean keeps any non-zero value as 1.
    CAlarmTable one;
    one.m_strFilter = u"[Count] = 20";
    one.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
    ASSERT_FALSE(one.IsEOF());
    one.Load();
    EXPECT_EQ(one.m_bDeleted, 1);
    COleVariant value;
    one.GetFieldValue(CString(u"Big"), 16, value);
    EXPECT_EQ(value.vt, VT_I8);
    EXPECT_EQ(value.llVal, (LONGLONG(1) << 50) + 2);
    EXPECT_DOUBLE_EQ(VariantToDouble(_variant_t(SHORT(3))), 3.0);
    EXPECT_DOUBLE_EQ(VariantToDouble(_variant_t(CString(u"3"))), 0.0);

    // A name without brackets is bracketed; the SQL text, when set, is used as it stands.
    CAlarmTable plain;
    plain.m_strTable = u"Statistic_Alarms";
    EXPECT_EQ(plain.BuildSQL(), CString(u"SELECT * FROM [Statistic_Alarms]"));
    plain.m_strSQL = u"SELECT * FROM \"Statistic_Alarms\" WHERE \"ID\" = 1";
    plain.SetTop(5);
    EXPECT_EQ(plain.BuildSQL(), plain.m_strSQL);
}

// An Int member goes out as 16 bits and comes in whole: a wider value another writer stored is not cut.
class CLevelTable : public CADORecordset_qel {
public:
    void ExchangeFields(bool bSave) override
    {
        ExchangeLong(bSave, CString(u"ID"), m_nId);
        ExchangeInt(bSave, CString(u"Level"), m_nLevel);
    }
    CString GetDefaultSQL() override { return CString(u"Levels"); }
    CString& GetFilter() override { return m_strFilter; }
    CString& GetSort() override { return m_strSort; }

    CString m_strFilter;
    CString m_strSort;
    LONG m_nId = 0;
    int m_nLevel = 0;
};

TEST_P(AdoRecordsetTest, IntMembersAreWrittenAsSixteenBitsAndReadWhole)
{
    m_pConn->Execute(CString(u"CREATE TABLE \"Levels\" (\"ID\" ") + Type(DbColumnType::Int) + u", \"Level\" " +
                     Type(DbColumnType::Int) + u")");
    {
        CLevelTable writer;
        writer.m_strFilter = u"(1=0)";
        writer.Open(m_pAdo, ado::adOpenKeyset, ado::adLockOptimistic);
        const struct {
            LONG nId;
            int nLevel;
        } written[] = {{1, 7}, {2, -3}, {3, 70000}, {4, 0x7FFF8383}};
        for (const auto& w : written) {
            writer.AddNew();
            writer.m_nId = w.nId;
            writer.m_nLevel = w.nLevel;
            writer.Update();
        }
    }
    m_pConn->Execute(CString(u"INSERT INTO \"Levels\" VALUES (5, 70000), (6, -39600), (7, NULL)"));

    const struct {
        LONG nId;
        const char16_t* pszStored;  // as the table holds it
        int nRead;
    } cases[] = {{1, u"7", 7}, {2, u"-3", -3}, {3, u"4464", 4464}, {4, nullptr, 0}, {5, u"70000", 70000}, {6, u"-39600", -39600},
                 {7, nullptr, 0}};
    CLevelTable reader;
    reader.m_strSort = u"[ID]";
    reader.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
    for (const auto& c : cases) {
        ASSERT_FALSE(reader.IsEOF()) << c.nId;
        reader.Load();
        EXPECT_EQ(reader.m_nId, c.nId);
        const CDbValue stored = m_pConn->QueryValue(CString(u"SELECT \"Level\" FROM \"Levels\" WHERE \"ID\" = ") +
                                                    CString::FromUtf8(std::to_string(c.nId)));
        if (c.pszStored) {
            EXPECT_EQ(CString(stored.AsText()), CString(c.pszStored)) << c.nId;
            EXPECT_EQ(reader.m_nLevel, c.nRead) << c.nId;
        } else {
            EXPECT_TRUE(stored.IsNull()) << c.nId << ": the low 16 bits held the marker";
            EXPECT_TRUE(CADORecordset_qel::IsNullMarker(&reader.m_nLevel, 4)) << c.nId;
        }
        reader.MoveNext();
    }
    EXPECT_TRUE(reader.IsEOF());
}

// The filter's values are bound on this side too, and IsOpen follows the recordset.
class CBoundFilterTable : public CAlarmTable {
public:
    const std::vector<CDbValue>& GetFilterParams() override { return m_params; }
    std::vector<CDbValue> m_params;
};

TEST_P(AdoRecordsetTest, FilterValuesAreBound)
{
    m_pConn->Execute(CString(u"CREATE TABLE \"Statistic_Alarms\" (") + Dialect().IdentityColumn(CString(u"ID")) + u", \"Text\" " +
                     Type(DbColumnType::Text) + u", \"Deleted\" " + Type(DbColumnType::Bit) + u", \"TimeUTC\" " +
                     Type(DbColumnType::DateTime) + u", \"Count\" " + Type(DbColumnType::Int) + u", \"Level\" " +
                     Type(DbColumnType::Bit) + u", \"Big\" " + Type(DbColumnType::BigInt) + u", \"Rate\" " +
                     Type(DbColumnType::Double) + u")");
    auto pInsert = m_pConn->Prepare(CString(u"INSERT INTO \"Statistic_Alarms\" (\"Text\", \"TimeUTC\") VALUES (?, ?)"));
    int nDay = 1;
    for (const char16_t* psz : {u"it's", u"x' OR '1'='1"}) {
        pInsert->BindText(0, psz);
        pInsert->BindDateTime(1, COleDateTime(2021, 3, nDay++, 9, 5, 7));
        pInsert->Execute();
    }

    CBoundFilterTable table;
    EXPECT_FALSE(table.IsOpen());
    table.m_strFilter = u"[Text] = ? AND [TimeUTC] = ?";
    table.m_params = {CDbValue(std::u16string(u"it's")), CDbValue(ToDbDateTime(COleDateTime(2021, 3, 1, 9, 5, 7)))};
    table.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly);
    EXPECT_TRUE(table.IsOpen());
    ASSERT_FALSE(table.IsEOF());
    table.Load();
    EXPECT_EQ(table.m_nId, 1);
    table.MoveNext();
    EXPECT_TRUE(table.IsEOF());
    table.Close();
    EXPECT_FALSE(table.IsOpen());
    table.m_params.pop_back();
    EXPECT_THROW(table.Open(m_pAdo, ado::adOpenForwardOnly, ado::adLockReadOnly), _com_error);
}

QEL_INSTANTIATE_BACKENDS(AdoRecordsetTest);

}  // namespace
