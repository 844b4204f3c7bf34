// Schema maintenance on both backends: tables and fields verified, created, altered, renamed and dropped;
// indexes found and created; triggers and views tested and dropped; names quoted or refused.
#include <string>

#include "db/tests/adotestenv.h"

namespace {

using ado::DataTypeEnum;
// A FieldDef whose nAttributes lacks this flag describes a NOT NULL column.
constexpr LONG kNullable = adox::adColNullable;

// Parameterised fixture: each test runs once per backend. The errors in m_db.m_errors pile up
// during a test, as no call here clears them, so a check for an empty list covers every step
// before it, and tests that expect failures count on from the earlier ones.
class AdoSchemaTest : public CAdoBackendTest {
protected:
    // One wanted column. nSize is the length of a text column and stays 0 for types that have no
    // length.
    struct FieldDef {
        const char16_t* pszName;
        DataTypeEnum eType;
        LONG nSize;
        LONG nAttributes;
    };

    // The calling order of the schema classes: look the table up, verify every field (on a new table
    // only collected), append a new table.
    CADODatabase::TablePtr VerifyTable(const CString& strTable, const std::vector<FieldDef>& fields, bool* pbChanged = nullptr)
    {
        // Filled by FindTable when the table exists, otherwise replaced by a new object that lives
        // in memory only until AppendTable.
        CADODatabase::TablePtr pTable;
        const bool bExisted = CADODatabase::FindTable(m_pCatalog, strTable, pTable);
        if (!bExisted) {
            pTable = std::make_shared<adox::Table>();
            pTable->PutName(strTable);
        }
        bool bChanged = false;
        // The |= does not short-circuit, so each field is verified even after an earlier one has
        // reported a change.
        for (const FieldDef& f : fields)
            bChanged |= m_db.VerifyCreateField(bExisted, pTable, CString(f.pszName), f.eType, f.nSize, m_pCatalog, Access(),
                                               f.nAttributes);
        // The append comes after the loop because the new table must already hold its columns when
        // it is made.
        if (!bExisted) m_pCatalog->AppendTable(pTable);
        if (pbChanged) *pbChanged = bChanged;
        // Tests read altered columns straight from the returned table, for example the new width
        // of Name, without calling RefreshTable first.
        return pTable;
    }

    // Joins the collected errors, one per line, for failure messages. Streamed after an EXPECT, it
    // is only evaluated when that check fails.
    CString ErrorsText() const
    {
        CString str;
        for (const auto& e : m_db.m_errors) str += e.m_strContext + u": " + e.m_strMessage + u"\n";
        return str;
    }

    // Tests change entries by position (1 is Name, 3 is Big), so the order matters. ID and Flag
    // are NOT NULL, which is why the inserts that use this layout give both a value.
    const std::vector<FieldDef> m_fields = {
        {u"ID", ado::adInteger, 0, 0},
        {u"Name", ado::adVarWChar, 64, kNullable},
        {u"Born", ado::adDate, 0, kNullable},
        {u"Big", ado::adBigInt, 0, kNullable},
        {u"Flag", ado::adBoolean, 0, 0},
        {u"Notes", ado::adLongVarWChar, 0, kNullable},
    };
};

// The steps build on one table and one row, so their order matters: create, verify unchanged,
// widen and add, tighten nullability, rename, drop, and finally rename the table itself.
TEST_P(AdoSchemaTest, FieldsAreVerifiedCreatedAlteredRenamedAndDropped)
{
    bool bChanged = false;
    auto pTable = VerifyTable(CString(u"List_12"), m_fields, &bChanged);
    EXPECT_TRUE(bChanged);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a later read shows whether the
    // value passed through a floating-point type while the table was altered.
    m_connection.Execute(CString(u"INSERT INTO \"List_12\" (\"ID\", \"Name\", \"Big\", \"Flag\") VALUES (1, 'Ann', 9007199254740993, 1)"));

    // Found again without regard to case; the same definition changes nothing.
    CADODatabase::TablePtr pFound;
    ASSERT_TRUE(CADODatabase::FindTable(m_pCatalog, CString(u"list_12"), pFound));
    // The second pass takes the path for an existing table and compares each of the six stored
    // columns with its definition.
    VerifyTable(CString(u"List_12"), m_fields, &bChanged);
    EXPECT_FALSE(bChanged) << ErrorsText().ToUtf8();
    EXPECT_FALSE(CADODatabase::FindTable(m_pCatalog, CString(u"List_13"), pFound));

    // A longer text column and a new column: both change the table and keep its rows.
    auto fields = m_fields;
    fields[1].nSize = 128;
    // The new column is nullable because the table already holds Ann's row and the definition
    // gives no value to fill in.
    fields.push_back({u"Extra", ado::adInteger, 0, kNullable});
    pTable = VerifyTable(CString(u"List_12"), fields, &bChanged);
    EXPECT_TRUE(bChanged);
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
    CADODatabase::ColumnPtr pColumn;
    ASSERT_TRUE(CADODatabase::FindField(pTable, CString(u"NAME"), pColumn));
    EXPECT_EQ(pColumn->GetDefinedSize(), 128);
    EXPECT_TRUE(CADODatabase::IsExistingField(pTable, CString(u"Extra")));
    // The altered definition must read back as equal. If it did not, every later verification
    // would alter the table again.
    VerifyTable(CString(u"List_12"), fields, &bChanged);
    EXPECT_FALSE(bChanged);
    // Nullability is part of the definition.
    fields[3].nAttributes = 0;  // Big NOT NULL
    // The change to NOT NULL can succeed because the only row has a value in Big.
    VerifyTable(CString(u"List_12"), fields, &bChanged);
    EXPECT_TRUE(bChanged);
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
    pTable = VerifyTable(CString(u"List_12"), fields, &bChanged);
    EXPECT_FALSE(bChanged);
    // By now the table has been widened, extended and tightened, and the row must still hold the
    // exact 64-bit value.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT \"Big\" FROM \"List_12\" WHERE \"Name\" = 'Ann'")).AsInt64(),
              9007199254740993);

    // Renames: refused when the new name exists, done otherwise.
    EXPECT_FALSE(m_db.VerifyRenameField(m_pAdo, pTable, CString(u"Name"), CString(u"Notes"), Access()));
    // A missing source field also gives false. Neither refusal counts as an error, since m_errors
    // must still be empty after the drops below.
    EXPECT_FALSE(m_db.VerifyRenameField(m_pAdo, pTable, CString(u"Missing"), CString(u"Other"), Access()));
    EXPECT_TRUE(m_db.VerifyRenameField(m_pAdo, pTable, CString(u"Name"), CString(u"FullName"), Access()));
    // VerifyRenameField leaves pTable up to date, so the new name is looked up without a refresh.
    // After the plain RenameField below, the test refreshes the table first.
    EXPECT_TRUE(CADODatabase::IsExistingField(pTable, CString(u"FullName")));
    EXPECT_FALSE(CADODatabase::IsExistingField(pTable, CString(u"Name")));
    EXPECT_TRUE(m_db.RenameField(m_pAdo, pTable, CString(u"Extra"), CString(u"Extra2")));
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    EXPECT_TRUE(CADODatabase::IsExistingField(pTable, CString(u"Extra2")));

    // Drops: only when empty when asked so; NULLs and empty texts count as empty.
    m_connection.Execute(CString(u"UPDATE \"List_12\" SET \"Notes\" = ''"));
    // FullName still holds 'Ann', so a drop that is only allowed on an empty column returns false
    // and keeps it.
    EXPECT_FALSE(m_db.DropField(m_pAdo, pTable, CString(u"FullName"), true));
    EXPECT_TRUE(m_db.DropField(m_pAdo, pTable, CString(u"Notes"), true));
    // With false as the last argument, the content of the column does not matter.
    EXPECT_TRUE(m_db.DropField(m_pAdo, pTable, CString(u"Extra2"), false));
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    EXPECT_FALSE(CADODatabase::IsExistingField(pTable, CString(u"Notes")));
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();

    // Tables: not onto an existing name, else renamed with the catalog refreshed.
    VerifyTable(CString(u"Other"), {{u"ID", ado::adInteger, 0, 0}});
    EXPECT_FALSE(m_db.RenameTable(m_pAdo, m_pCatalog, CString(u"List_12"), CString(u"Other"), Access()));
    EXPECT_TRUE(m_db.RenameTable(m_pAdo, m_pCatalog, CString(u"List_12"), CString(u"List_12_old"), Access()));
    EXPECT_TRUE(CADODatabase::FindTable(m_pCatalog, CString(u"List_12_old"), pFound));
    EXPECT_FALSE(CADODatabase::FindTable(m_pCatalog, CString(u"List_12"), pFound));
    // The row inserted at the start has survived all the changes, including the rename of its
    // table.
    EXPECT_EQ(Count(CString(u"List_12_old")), 1);
}

TEST_P(AdoSchemaTest, IndexesAreFoundCreatedAndDroppedWithTheirFields)
{
    auto pTable = VerifyTable(CString(u"Calls"), m_fields);
    struct IndexDef {
        const char16_t* pszName;
        std::vector<const char16_t*> columns;
    };
    // Big starts in one index only. A later step adds it to the other as well, which sets up the
    // drop of both through that one field.
    const IndexDef indexes[] = {{u"IX_Calls_Name", {u"Name", u"Born"}}, {u"IX_Calls_Big", {u"Big"}}};
    for (const IndexDef& def : indexes) {
        CADODatabase::IndexPtr pIndex;
        const bool bExisted = CADODatabase::FindIndex(pTable, CString(def.pszName), pIndex);
        EXPECT_FALSE(bExisted);
        pIndex = std::make_shared<adox::Index>();
        pIndex->PutName(CString(def.pszName));
        // bExisted is false here, so the columns are only collected in pIndex, in the order given.
        // The index is made by AppendIndex after the loop.
        for (const char16_t* psz : def.columns)
            m_db.VerifyCreateIndexField(bExisted, pIndex, CString(psz), ado::adVarWChar, 64, Access(), kNullable);
        pTable->AppendIndex(pIndex);
    }
    // Reads the table again so that the checks below see the indexes as the database reports them.
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    CADODatabase::IndexPtr pIndex;
    ASSERT_TRUE(CADODatabase::FindIndex(pTable, CString(u"ix_calls_name"), pIndex));
    EXPECT_EQ(pIndex->GetColumnCount(), 2);
    EXPECT_TRUE(CADODatabase::IsExistingIndexField(pIndex, CString(u"BORN")));
    EXPECT_FALSE(CADODatabase::IsExistingIndexField(pIndex, CString(u"Big")));
    // Present: nothing to do. Missing from an existing index: the index is made again with it.
    m_db.VerifyCreateIndexField(true, pIndex, CString(u"Name"), ado::adVarWChar, 64, Access(), kNullable);
    // IX_Calls_Name held Name and Born. With Big added it must have three columns, which is
    // checked after a refresh because the index has been made anew.
    m_db.VerifyCreateIndexField(true, pIndex, CString(u"Big"), ado::adBigInt, 0, Access(), kNullable);
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    ASSERT_TRUE(CADODatabase::FindIndex(pTable, CString(u"IX_Calls_Name"), pIndex));
    EXPECT_EQ(pIndex->GetColumnCount(), 3);
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();

    // Dropping a field's indexes takes every index that holds it.
    EXPECT_TRUE(m_db.DropFieldIndexes(m_pAdo, pTable, CString(u"big"), false));
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    // Both indexes held Big by now, IX_Calls_Big from the start and IX_Calls_Name since the step
    // above, so none is left.
    EXPECT_EQ(pTable->GetIndexCount(), 0);
    // With no index left on the field there is nothing to drop. The result is false, but no error
    // is recorded.
    EXPECT_FALSE(m_db.DropFieldIndexes(m_pAdo, pTable, CString(u"Big"), false));
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();

    // A failing drop reports the operation and the error's code, source and description.
    EXPECT_FALSE(m_db.DropIndex(m_pAdo, CString(u"Calls"), CString(u"IX_Missing"), false));
    // An ASSERT, because the next lines read the first entry.
    ASSERT_EQ(m_db.m_errors.size(), 1u);
    EXPECT_EQ(m_db.m_errors[0].m_strContext, CString(u"CADODatabase::DropIndex"));
    EXPECT_EQ(m_db.m_errors[0].m_strMessage.Left(5), CString(u"Code "));
    EXPECT_NE(m_db.m_errors[0].m_strMessage.Find(u" - ["), -1);
}

// A primary key is made through the same index classes, by setting its flags before the append.
// Code remains when ID is dropped, so the table is never left without columns, which SQLite does
// not allow.
TEST_P(AdoSchemaTest, PrimaryKeysAreAddedAndTheirFieldsDropped)
{
    auto pTable = VerifyTable(CString(u"Keys"), {{u"ID", ado::adInteger, 0, 0}, {u"Code", ado::adInteger, 0, kNullable}});
    auto pKey = std::make_shared<adox::Index>();
    pKey->PutName(CString(u"PK_Keys"));
    pKey->PutPrimaryKey(true);
    pKey->PutUnique(true);
    // The key column is passed with attributes 0, that is NOT NULL, matching the definition of ID.
    m_db.VerifyCreateIndexField(false, pKey, CString(u"ID"), ado::adInteger, 0, Access(), 0);
    pTable->AppendIndex(pKey);
    m_connection.Execute(CString(u"INSERT INTO \"Keys\" (\"ID\") VALUES (1)"));
    // The second row with ID 1 must fail, which proves that the key is enforced and not merely
    // listed.
    EXPECT_THROW(m_connection.Execute(CString(u"INSERT INTO \"Keys\" (\"ID\") VALUES (1)")), _com_error);
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    CADODatabase::IndexPtr pIndex;
    ASSERT_TRUE(CADODatabase::FindIndex(pTable, CString(u"PK_Keys"), pIndex));
    // The key's field goes with its key (on SQLite the key is a unique index).
    EXPECT_TRUE(m_db.DropField(m_pAdo, pTable, CString(u"ID"), false)) << ErrorsText().ToUtf8();
    ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
    EXPECT_FALSE(CADODatabase::IsExistingField(pTable, CString(u"ID")));
    EXPECT_EQ(pTable->GetIndexCount(), 0);
}

TEST_P(AdoSchemaTest, TriggersAndViewsAreTestedAndDropped)
{
    VerifyTable(CString(u"Contacts"), m_fields);
    VerifyTable(CString(u"Log"), {{u"ID", ado::adInteger, 0, kNullable}});
    // The dialect returns a list of statements, to be run in order. PostgreSQL, for one, needs a
    // trigger function before the trigger that calls it.
    for (const CString& strSql : Dialect().CreateAfterRowTrigger(CString(u"Contacts_WP"), CString(u"Contacts"), true, {},
                                                                 CString(u"INSERT INTO \"Log\" (\"ID\") VALUES (NEW.\"ID\")")))
        m_connection.Execute(strSql);
    m_connection.Execute(CString(u"CREATE VIEW \"Contacts_View\" AS SELECT \"ID\", \"Name\" FROM \"Contacts\""));

    CString strDefinition(u"unchanged");
    EXPECT_FALSE(m_db.IsExistingTrigger(m_pAdo, CString(u"Other_WP"), &strDefinition));
    // When the trigger is not found, the caller's string is left untouched rather than emptied.
    EXPECT_EQ(strDefinition, CString(u"unchanged"));
    EXPECT_TRUE(m_db.IsExistingTrigger(m_pAdo, CString(u"Contacts_WP"), &strDefinition));
    EXPECT_NE(strDefinition.Find(u"Contacts_WP"), -1);
    EXPECT_TRUE(m_db.IsExistingView(m_pAdo, CString(u"Contacts_View")));
    EXPECT_FALSE(m_db.IsExistingView(m_pAdo, CString(u"Contacts")));  // a table is no view

    EXPECT_TRUE(m_db.DropTrigger(m_pAdo, CString(u"Contacts_WP")));
    EXPECT_FALSE(m_db.IsExistingTrigger(m_pAdo, CString(u"Contacts_WP")));
    EXPECT_TRUE(m_db.DropTrigger(m_pAdo, CString(u"Contacts_WP")));  // a missing trigger is no error
    m_connection.Execute(CString(u"INSERT INTO \"Contacts\" (\"ID\", \"Flag\") VALUES (5, 0)"));
    // No row was inserted while the trigger existed, so an empty Log proves that it no longer
    // fires.
    EXPECT_EQ(Count(CString(u"Log")), 0);
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
}

TEST_P(AdoSchemaTest, NamesFromOutsideAreQuotedOrRefused)
{
    // Quotes, brackets and statement separators are part of the name, nothing else.
    const CString strHostile(u"List\"; DROP TABLE \"Keep\"; --]");
    // Keep is the witness: if a quote in one of the names below ended the quoting early, the DROP
    // TABLE inside that name would remove it.
    VerifyTable(CString(u"Keep"), {{u"ID", ado::adInteger, 0, kNullable}});
    auto pTable = VerifyTable(strHostile, {{u"ID", ado::adInteger, 0, 0}, {u"Na'me]\"", ado::adVarWChar, 20, kNullable}});
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
    CADODatabase::TablePtr pFound;
    EXPECT_TRUE(CADODatabase::FindTable(m_pCatalog, CString(u"Keep"), pFound));
    EXPECT_TRUE(m_db.VerifyRenameField(m_pAdo, pTable, CString(u"Na'me]\""), CString(u"x'; --"), Access()));
    // The table has no rows, so the column counts as empty and may be dropped.
    EXPECT_TRUE(m_db.DropField(m_pAdo, pTable, CString(u"x'; --"), true));
    EXPECT_TRUE(m_db.DropTrigger(m_pAdo, CString(u"T'; DROP TABLE \"Keep\"; --")));
    // If the quote ended the literal, OR '1'='1' would make the condition true for every row.
    EXPECT_FALSE(m_db.IsExistingView(m_pAdo, CString(u"V' OR '1'='1")));
    EXPECT_TRUE(CADODatabase::FindTable(m_pCatalog, CString(u"Keep"), pFound));
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();

    // A name longer than PostgreSQL keeps is refused there, with the reason, and nothing is made.
    const CString strLong = CString(u"Field_") + CString(std::u16string(60, u'x'));
    // The name has 6 + 60 = 66 characters, three more than the 63 bytes PostgreSQL keeps of an
    // identifier. It would otherwise be cut short silently, and later lookups by the full name
    // would miss it.
    const bool bAdded = m_db.VerifyCreateField(true, pTable, strLong, ado::adInteger, 0, m_pCatalog, Access(), kNullable);
    EXPECT_TRUE(bAdded);  // the attempt counts, as for every failed change
    if (m_bPg) {
        ASSERT_EQ(m_db.m_errors.size(), 1u);
        EXPECT_NE(m_db.m_errors[0].m_strContext.Find(u"CADODatabase::CreateField("), -1);
        EXPECT_NE(m_db.m_errors[0].m_strMessage.Find(u"63"), -1) << m_db.m_errors[0].m_strMessage.ToUtf8();
        ASSERT_TRUE(m_db.RefreshTable(m_pCatalog, pTable));
        EXPECT_FALSE(CADODatabase::IsExistingField(pTable, strLong));
        EXPECT_FALSE(m_db.IsExistingTrigger(m_pAdo, strLong));
        EXPECT_FALSE(m_db.DropIndex(m_pAdo, CString(u"Keep"), strLong, false));
        // The trigger lookup and the index drop each add an error to the one from
        // VerifyCreateField: 1 + 2 = 3. An overlong name is thus reported even by a mere lookup.
        EXPECT_EQ(m_db.m_errors.size(), 3u);
    } else {
        // SQLite has no such limit on names, so the column is made under its full name.
        EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
        EXPECT_TRUE(CADODatabase::IsExistingField(pTable, strLong));
    }
}

TEST_P(AdoSchemaTest, AnAlteredColumnKeepsTheRowsIdentityIndexesAndTriggers)
{
    m_pConn->Execute(CString(u"CREATE TABLE \"Hist\" (") + Dialect().IdentityColumn(CString(u"ID")) + u", \"Code\" " +
                     adox::ColumnTypeName(Dialect(), ado::adVarWChar, 10) + u", \"Other\" " + Type(DbColumnType::Int) + u")");
    m_pConn->Execute(CString(u"CREATE TABLE \"Audit\" (\"Code\" ") + Type(DbColumnType::Text) + u")");
    m_pConn->Execute(CString(u"CREATE INDEX \"IX_Hist_Other\" ON \"Hist\" (\"Other\")"));
    for (const CString& strSql : Dialect().CreateAfterRowTrigger(CString(u"Hist_Audit"), CString(u"Hist"), true, {},
                                                                 CString(u"INSERT INTO \"Audit\" (\"Code\") VALUES (NEW.\"Code\")")))
        m_pConn->Execute(strSql);
    m_pConn->Execute(CString(u"INSERT INTO \"Hist\" (\"Code\", \"Other\") VALUES ('a', 1), ('b', 2), ('c', 3)"));
    // The three rows got the ids 1, 2 and 3, and the one deleted has the highest. An id counter
    // derived from the remaining rows would hand out 3 again.
    m_pConn->Execute(CString(u"DELETE FROM \"Hist\" WHERE \"Code\" = 'c'"));

    // Only Code is listed, to grow from 10 to 40 characters. Columns that are not in the list,
    // here ID and Other, are left as they are.
    auto pTable = VerifyTable(CString(u"Hist"), {{u"Code", ado::adVarWChar, 40, kNullable}});
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
    EXPECT_EQ(pTable->GetColumn(CString(u"Code"))->GetDefinedSize(), 40);
    EXPECT_EQ(Count(CString(u"Hist")), 2);
    EXPECT_TRUE(CADODatabase::IsExistingIndex(pTable, CString(u"IX_Hist_Other")));
    EXPECT_TRUE(m_db.IsExistingTrigger(m_pAdo, CString(u"Hist_Audit")));
    // The text is longer than the old 10 characters and fits the new 40. The insert also has to
    // fire the trigger again.
    m_pConn->Execute(CString(u"INSERT INTO \"Hist\" (\"Code\", \"Other\") VALUES ('a long code of thirty chars', 4)"));
    // Three inserts before the change and one after it make 4. If copying the two remaining rows
    // had fired the trigger, there would be 6.
    EXPECT_EQ(Count(CString(u"Audit")), 4);
    // Ids are not reused after the rebuild: the deleted row's id stays taken.
    EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT max(\"ID\") FROM \"Hist\"")).AsInt64(), 4);
}

TEST_P(AdoSchemaTest, AnAlteredColumnKeepsEveryOtherColumnsConstraints)
{
    // Made with plain SQL, as older databases and hand-made tables are.
    const CString strInt = Type(DbColumnType::Int);
    m_pConn->Execute(CString(u"CREATE TABLE \"Parent\" (\"ID\" ") + strInt + u" PRIMARY KEY)");
    // Every column except Note carries a constraint of its own. Note is the one altered, so any
    // constraint lost on the way belongs to a column nobody asked to change.
    m_pConn->Execute(CString(u"CREATE TABLE \"Items\" (\"ID\" ") + strInt + u" PRIMARY KEY, \"Code\" " +
                     Type(DbColumnType::TextNoCase) + u" UNIQUE, \"Qty\" " + strInt + u" CHECK (\"Qty\" >= 0), \"Parent\" " +
                     strInt + u" REFERENCES \"Parent\" (\"ID\"), \"Note\" " +
                     adox::ColumnTypeName(Dialect(), ado::adVarWChar, 10) + u")");
    m_pConn->Execute(CString(u"INSERT INTO \"Parent\" (\"ID\") VALUES (1)"));
    // The values are given by position, here and in the rows below, so the column order must
    // survive the change too. The NULL in the second row's Parent is needed for the failing change
    // at the end.
    m_pConn->Execute(CString(u"INSERT INTO \"Items\" VALUES (1, 'abc', 1, 1, 'n'), (2, 'def', 2, NULL, 'm')"));

    bool bChanged = false;
    auto pTable = VerifyTable(CString(u"Items"), {{u"Note", ado::adVarWChar, 40, kNullable}}, &bChanged);
    EXPECT_TRUE(bChanged);
    EXPECT_TRUE(m_db.m_errors.empty()) << ErrorsText().ToUtf8();
    EXPECT_EQ(pTable->GetColumn(CString(u"Note"))->GetDefinedSize(), 40);
    // Each rejected row breaks exactly one rule. All four use ID 3, so the accepted one has to
    // come last: placed earlier, it would make the others fail on the primary key and hide a lost
    // constraint.
    const struct {
        const char16_t* pszValues;
        bool bAccepted;
    } rows[] = {
        {u"(3, 'ABC', 1, 1, 'x')", false},                          // unique without regard to case
        {u"(3, 'ghi', -1, 1, 'x')", false},                         // CHECK
        {u"(3, 'ghi', 1, 99, 'x')", false},                         // foreign key
        {u"(3, 'ghi', 1, 1, 'a note of more than ten')", true},     // the wider column
    };
    for (const auto& r : rows) {
        const CString strSql = CString(u"INSERT INTO \"Items\" VALUES ") + r.pszValues;
        if (r.bAccepted) EXPECT_NO_THROW(m_connection.Execute(strSql)) << strSql.ToUtf8();
        else EXPECT_THROW(m_connection.Execute(strSql), _com_error) << strSql.ToUtf8();
    }
    // The two original rows and the one accepted.
    EXPECT_EQ(Count(CString(u"Items")), 3);

    // A change that fails inside the caller's transaction reports its own cause, and the connection's
    // settings are as they were.
    m_pAdo->BeginTrans();
    // Asks for Parent to become NOT NULL while the second row holds NULL there, so the change must
    // fail on both backends.
    VerifyTable(CString(u"Items"), {{u"Parent", ado::adInteger, 0, 0}}, &bChanged);
    ASSERT_FALSE(m_db.m_errors.empty());
    // The first entry must be the cause itself, naming the column, and not an error that merely
    // follows from it.
    EXPECT_EQ(m_db.m_errors[0].m_strContext, CString(u"CADODatabase::VerifyCreateField"));
    EXPECT_NE(m_db.m_errors[0].m_strMessage.Find(u"Parent"), -1) << ErrorsText().ToUtf8();
    EXPECT_EQ(m_db.m_errors[0].m_strMessage.Find(u"refused"), -1) << ErrorsText().ToUtf8();
    // On PostgreSQL a failed statement blocks the whole transaction until it is rolled back.
    m_pAdo->RollbackTrans();
    if (!m_bPg) {
        // The row with the NULL is still there, so the failed change has left the data as it was.
        EXPECT_EQ(m_pConn->QueryValue(CString(u"SELECT count(*) FROM \"Items\" WHERE \"Parent\" IS NULL")).AsInt64(), 1);
        EXPECT_EQ(m_pAdo->Execute(CString(u"PRAGMA foreign_keys"))->GetField(0).GetValue().AsInt64(), 1);
        EXPECT_EQ(m_pAdo->Execute(CString(u"PRAGMA legacy_alter_table"))->GetField(0).GetValue().AsInt64(), 0);
    }
}

// The TEST_P bodies above run only for the parameters supplied here.
QEL_INSTANTIATE_BACKENDS(AdoSchemaTest);

}  // namespace
