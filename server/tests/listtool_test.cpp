// The contact-list tool in its helper process, on both backends: the server's file actions started as the
// qel program itself, which reads the configuration database (its connection string on its standard
// input), loads the one list and exports or imports its file; and the exit codes of what fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "db/ado/adox.h"
#include "db/connectstring.h"
#include "db/dbconnection.h"
#include "infra/util/utilities.h"
#include "model/core/masterkey.h"
#include "model/lists/contactlist.h"
#include "model/settings/settingids.h"
#include "model/settings/settings.h"
#include "server/app/qelapp.h"
#include "server/lists/contactlistdb.h"
#include "server/lists/lsthelper.h"
#include "server/tests/configtablestestenv.h"
#include "server/tests/servertestutil.h"
#include "server/tests/testlistdb.h"
#include "testsupport/tempdir.h"

namespace {

using servertest::U;

class CToolTestApp : public CQelApp {
public:
    // The fixture owns the app through a unique_ptr, so the object must not delete itself as well.
    CToolTestApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
};

// The variable while the object lives.
class CScopedEnv {
public:
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes.
    CScopedEnv(const char* pszName, const std::string& strValue) : m_strName(pszName)
    {
        const char* pszOld = std::getenv(pszName);
        // A variable that was set but empty differs from one that was not set; the destructor
        // needs this flag to choose between restoring and unsetting.
        m_bHad = pszOld != nullptr;
        if (m_bHad) m_strOld = pszOld;
        setenv(pszName, strValue.c_str(), 1);
    }
    ~CScopedEnv()
    {
        if (m_bHad)
            setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else
            unsetenv(m_strName.c_str());
    }

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHad = false;
};

// The list exists twice here: as rows in the configuration database, which the helper process
// reads, and as an object in this process, which the tests and CTestListDB use. A test that
// changes the list must therefore save it for the helper to see the change, and replace the object
// for this process to see it.
class ListToolTest : public CConfigTablesTest {
protected:
    void SetUp() override
    {
        CConfigTablesTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_pApp = std::make_unique<CToolTestApp>();
        m_pApp->SetDataFolder(U(m_dir.Utf8("data")));
        SetAppLog(&m_log);
        std::filesystem::create_directories(m_dir.Utf8("data"));
        lsthelper::SetHelperProgram(U(QEL_PROGRAM_PATH));
        // The helper works in this schema too.
        if (m_bPg) m_strConnect += u";ConnSettings={SET search_path TO " + Dialect().QuoteIdentifier(m_options.m_strSchema) + u", public}";
        // By now m_strConnect carries the search path on PostgreSQL. The same string is stored as
        // the list's connection below, so the configuration and the list's tables are both looked
        // for in the test's schema.
        SetConfigDbTarget({m_strConnect, CString()});
        SetMasterEncryptionKey(u"key of the tool test");

        ASSERT_TRUE(m_pDb->GetGeneralSettingList());
        CGeneralSetting::SetLoaded();
        CSettings::CreateGeneralSettings();
        CDatabaseConnectionConfiguration configuration;
        configuration.SetName(u"Tool lists");
        configuration.SetType(3);
        configuration.SetConnectionString(m_strConnect);
        ASSERT_TRUE(m_pDb->SaveDatabaseConnectionConfiguration(configuration));
        ASSERT_TRUE(m_pDb->GetDatabaseConnectionConfigurationList());

        auto pList = std::make_shared<CContactList>();
        pList->SetName(u"Tool list");
        std::vector<CContactListField> fields;
        // Name, type and role of each field. Type 10 gets the size 40 and the others 0, and role 0
        // adds no role: Phone becomes type 10, size 40, role 2, while Name has no role.
        for (auto [psz, nType, nRole] : {std::tuple{u"Ref", 4, 1}, std::tuple{u"Name", 10, 0}, std::tuple{u"Phone", 10, 2}}) {
            CContactListField field;
            field.SetName(psz);
            field.SetType(nType);
            field.SetSize(nType == 10 ? 40 : 0);
            if (nRole) field.AddRole(static_cast<SHORT>(nRole), 0);
            fields.push_back(field);
        }
        pList->SetFields(fields, false);
        pList->SetDatabaseConnectionConfiguration(configuration.GetId());
        ASSERT_TRUE(m_pDb->SaveContactList(*pList));
        // The ID is read only after the save and then names the table, so nothing before this line
        // may use m_nListId.
        m_nListId = pList->GetId();
        ASSERT_TRUE(CContactList::Add(pList, true));

        CTestListDB db(m_nListId);
        ASSERT_TRUE(db.VerifyCreateTables(nullptr, nullptr, false)) << db.m_strErrors.ToUtf8();
        const CString strTable = U("\"TevList") + U(std::to_string(m_nListId)) + u"\"";
        // Contact 2, for example, gets the Ref 102 and the name 'name 2', which the export test
        // looks up in the written file.
        for (int i = 1; i <= 3; ++i)
            Exec(u"INSERT INTO " + strTable + u" (\"TevInterview\",\"Ref\",\"Name\",\"Phone\") VALUES (" + U(std::to_string(i)) + u"," +
                 U(std::to_string(100 + i)) + u",'name " + U(std::to_string(i)) + u"','555')");
    }
    // This also runs when SetUp was skipped or failed early; m_pApp may then still be null, and
    // resetting it does nothing.
    void TearDown() override
    {
        lsthelper::SetHelperProgram(CString());
        CContactList::EraseAll();
        m_pApp.reset();
        SetMasterEncryptionKey(CString());
        CConfigTablesTest::TearDown();
    }
    // Counted through the test's own connection, so it shows what the helper process really left
    // in the table.
    int64_t Contacts() { return Int(u"SELECT COUNT(*) FROM \"TevList" + U(std::to_string(m_nListId)) + u"\""); }

    // The order of these members matters: m_config takes its path from m_dir, so m_dir must be
    // built first. They are destroyed in reverse, so the variable is restored before the folder
    // object goes.
    CTempDir m_dir;
    CScopedEnv m_config{"XDG_CONFIG_HOME", m_dir.Utf8("config")};
    std::unique_ptr<CToolTestApp> m_pApp;
    LONG m_nListId = 0;
};

}  // namespace

TEST_P(ListToolTest, ExportAndImportRunInTheHelperProcess)
{
    // The blanks and the apostrophe in the name check that the path reaches the other process in
    // one piece.
    const CString strFile = U(m_dir.Utf8("the list's file.lst"));
    CString strResult;
    ASSERT_TRUE(lsthelper::RunLstHelperProcess(u"export", m_nListId, strFile, strResult)) << strResult.ToUtf8();
    EXPECT_TRUE(strResult.IsEmpty());
    {
        // The block closes this connection before the import below uses the same file.
        const std::unique_ptr<CDbConnection> pLst = CDbConnection::Open(MakeSQLiteConnectString(strFile));
        EXPECT_EQ(3, pLst->QueryValue(u"SELECT COUNT(*) FROM \"TevListe\"").AsInt64());
        EXPECT_EQ("name 2", CString(pLst->QueryValue(u"SELECT \"Name\" FROM \"TevListe\" WHERE \"TevInterview\"=2").AsText()).ToUtf8());
    }
    // The helper found the master key file in the server's data folder, made there on its first run.
    EXPECT_TRUE(std::filesystem::exists(m_dir.Utf8("data/qel.key")));

    // With setting 512 the list's import from its file runs in the helper too, which replaces its contacts.
    const std::shared_ptr<const CContactList> pCurrent = CContactList::GetObject(m_nListId);
    // The registered object is const and shared, so a copy is changed, saved for the helper and
    // then put in the old one's place.
    auto pChanged = std::make_shared<CContactList>(*pCurrent);
    pChanged->SetExternalDataPath(strFile);
    pChanged->SetExternalDataType(1);
    ASSERT_TRUE(m_pDb->SaveContactList(*pChanged));
    ASSERT_TRUE(CContactList::Replace(pCurrent, pChanged));
    // The table is now clearly different from the file: only contact 1 is left, and under another
    // name. Three contacts afterwards show that the missing ones came back, and 'name 1' shows
    // that the existing one was overwritten.
    Exec(u"DELETE FROM \"TevList" + U(std::to_string(m_nListId)) + u"\" WHERE \"TevInterview\">1");
    Exec(u"UPDATE \"TevList" + U(std::to_string(m_nListId)) + u"\" SET \"Name\"='changed'");
    CSettings::SetBool(GS_LISTS_USE_EXTERNAL_PROCESS_FOR_LST_FILE_MANAGEMENT, true);
    // Set before the import, whose success line is looked for in the log at the end. That line is
    // what shows that the helper did the work and not this process.
    m_log.SetDebugLevel(2);
    CTestListDB db(m_nListId);
    ASSERT_TRUE(db.ImportData(true, {}, {}));
    EXPECT_EQ(3, Contacts());
    EXPECT_EQ(1, Int(u"SELECT COUNT(*) FROM \"TevList" + U(std::to_string(m_nListId)) + u"\" WHERE \"Name\"='name 1'"));
    EXPECT_TRUE(m_log.Contains(u"Helper process for LST action 'import' for list " + U(std::to_string(m_nListId)) + u" on file '" + strFile +
                               u"' completed successfully"));
}

// The tool's import never empties the list from a file that is no list file, and never writes the file:
// an empty file, or another database, fails with the reason and the list keeps its contacts.
TEST_P(ListToolTest, ImportOfWhatIsNoListFileFailsAndKeepsTheContacts)
{
    const CString strEmpty = U(m_dir.Utf8("empty.lst"));
    // The temporary stream creates the file and closes it at once with no bytes in it. SQLite
    // opens such a file as a database without tables, so opening it alone would not reveal the
    // mistake.
    std::ofstream(strEmpty.ToUtf8(), std::ios::binary);
    const CString strOther = U(m_dir.Utf8("other.db"));
    CDbConnection::Open(MakeSQLiteConnectString(strOther))->Execute(u"CREATE TABLE \"Agents\" (\"AgentID\" INTEGER)");
    // The connection above was a temporary and is closed by now, so this is the file's final size.
    const auto nOtherSize = std::filesystem::file_size(strOther.ToUtf8());
    const std::shared_ptr<const CContactList> pCurrent = CContactList::GetObject(m_nListId);
    auto pChanged = std::make_shared<CContactList>(*pCurrent);
    pChanged->SetExternalDataPath(strEmpty);
    pChanged->SetExternalDataType(1);
    // Only the database gets the changed list, since the helper reads it from there; the object in
    // this process stays as it was. The file to import is passed to the helper in each round.
    ASSERT_TRUE(m_pDb->SaveContactList(*pChanged));
    for (const CString& strFile : {strEmpty, strOther}) {
        CString strResult;
        EXPECT_FALSE(lsthelper::RunLstHelperProcess(u"import", m_nListId, strFile, strResult));
        // Position 0 means that the result begins with this text; more may follow it.
        EXPECT_EQ(0, strResult.Find(u"Error 4: The file " + strFile + u" is no list file: it holds no table TevListe"))
            << strResult.ToUtf8();
        EXPECT_EQ(3, Contacts());
    }
    // Opening a file with SQLite can also write to it, so the sizes are compared to show that
    // neither file was touched.
    EXPECT_EQ(0u, std::filesystem::file_size(strEmpty.ToUtf8()));
    EXPECT_EQ(nOtherSize, std::filesystem::file_size(strOther.ToUtf8()));
}

TEST_P(ListToolTest, ExitCodesTellWhatFailed)
{
    const CString strFile = U(m_dir.Utf8("out.lst"));
    // An empty pszResult means that only the beginning "Error 4" is checked for that case, and
    // update_data is then compared in full with strExpected4.
    const struct {
        const char16_t* pszAction;
        LONG nListId;
        CString strPath;
        const char* pszResult;
    } cases[] = {
        {u"export", 999999, strFile, "Error 2: No contact list has the ID 999999"},
        {u"update_data", m_nListId, U(m_dir.Utf8("no description")), ""},
        {u"export_nodata", m_nListId, U(m_dir.Utf8("no/such/folder/out.lst")), ""},
    };
    std::string strExpected4 = "Error 4: Cannot open the update description '" + m_dir.Utf8("no description") + "'";
    for (const auto& c : cases) {
        CString strResult;
        EXPECT_FALSE(lsthelper::RunLstHelperProcess(c.pszAction, c.nListId, c.strPath, strResult));
        if (*c.pszResult) {
            EXPECT_EQ(c.pszResult, strResult.ToUtf8());
        } else {
            EXPECT_EQ(0, strResult.Find(u"Error 4")) << strResult.ToUtf8();
        }
        if (CString(c.pszAction) == u"update_data") {
            EXPECT_EQ(strExpected4, strResult.ToUtf8());
        }
    }
    // A file that is no update description.
    std::ofstream(m_dir.Utf8("not a description")) << "<Other Contacts=\"1\"/>";
    CString strNoDescription;
    EXPECT_FALSE(lsthelper::RunLstHelperProcess(u"update_data", m_nListId, U(m_dir.Utf8("not a description")), strNoDescription));
    EXPECT_EQ("Error 4: The file '" + m_dir.Utf8("not a description") + "' is no update description", strNoDescription.ToUtf8());

    // An id that is no number is list 0, which no list has: "no such list", whatever a row 0 holds.
    for (const char* pszId : {"abc", "", "0", "-3"}) {
        CString strOutput;
        // For "abc" the quoted argument is -lst-import:abc; followed by the path of any.lst. The
        // test never creates that file, so exit code 2 also shows that the list is looked up
        // before the file matters.
        const CString strCommand = CUtilities::QuoteArgument(U(QEL_PROGRAM_PATH)) + u" -database:- " +
                                   CUtilities::QuoteArgument(U(std::string("-lst-import:") + pszId + ";" + m_dir.Utf8("any.lst"))) +
                                   u" -data " + CUtilities::QuoteArgument(m_pApp->GetDataFolder());
        EXPECT_EQ(2, CUtilities::RunProgramWithInput(strCommand, U(m_dir.Dir()), m_strConnect.ToUtf8() + "\n", strOutput, 60000))
            << pszId << ": " << strOutput.ToUtf8();
        // The program's own output has no "Error 2: " in front; that part appears only in the
        // result of RunLstHelperProcess, as in the first case above.
        EXPECT_EQ(0, strOutput.Find(u"No contact list has the ID ")) << pszId << ": " << strOutput.ToUtf8();
    }

    // A configuration database that cannot be opened.
    SetConfigDbTarget({MakeSQLiteConnectString(U(m_dir.Utf8("no/such/folder/configuration.db"))), CString()});
    CString strResult;
    // The target set above lies in a folder that does not exist, where SQLite cannot create a
    // file. This comes last because the target then stays unusable until the next SetUp sets it
    // again.
    EXPECT_FALSE(lsthelper::RunLstHelperProcess(u"export", m_nListId, strFile, strResult));
    EXPECT_EQ(0, strResult.Find(u"Error 1")) << strResult.ToUtf8();
    // Both exports to out.lst failed, the one for list 999999 and this one, and neither may leave
    // a file behind.
    EXPECT_FALSE(std::filesystem::exists(strFile.ToUtf8()));
}

QEL_INSTANTIATE_BACKENDS(ListToolTest);

// Compaction needs neither the configuration nor a list: a compacted copy beside the file, its path the output.
TEST(ListToolCompact, CopyBesideTheFileAndItsPathOnTheOutput)
{
    CTempDir dir;
    const std::string strFile = dir.Utf8("big.lst");
    {
        // The connection lives only in this block, so the table and its row are written and the
        // file is closed before the program compacts it.
        const std::unique_ptr<CDbConnection> pDb = CDbConnection::Open(MakeSQLiteConnectString(U(strFile)));
        pDb->Execute(u"CREATE TABLE \"TevListe\" (\"TevInterview\" INT)");
        pDb->Execute(u"INSERT INTO \"TevListe\" VALUES (1)");
    }
    CString strOutput;
    // No -database and no -data are passed, unlike in the import command above, and the list's ID
    // is 0.
    const CString strCommand = CUtilities::QuoteArgument(U(QEL_PROGRAM_PATH)) + u" " + CUtilities::QuoteArgument(U("-lst-compact:0;" + strFile));
    EXPECT_EQ(0, CUtilities::RunProgram(strCommand, U(dir.Dir()), strOutput, 60000)) << strOutput.ToUtf8();
    // The program ends its output with a line break, which would spoil the comparison and the path
    // opened below.
    strOutput.TrimRight(u"\r\n");
    EXPECT_EQ(strFile + ".compact", strOutput.ToUtf8());
    // The copy is opened by the path the program printed, so this checks the output and the copied
    // row together.
    const std::unique_ptr<CDbConnection> pCopy = CDbConnection::Open(MakeSQLiteConnectString(strOutput));
    EXPECT_EQ(1, pCopy->QueryValue(u"SELECT COUNT(*) FROM \"TevListe\"").AsInt64());
    // A file that is not there.
    const CString strMissing = CUtilities::QuoteArgument(U(QEL_PROGRAM_PATH)) + u" " + CUtilities::QuoteArgument(U("-lst-compact:0;" + dir.Utf8("none.lst")));
    // The same 4 that RunLstHelperProcess reports as "Error 4" when a file cannot be used.
    EXPECT_EQ(4, CUtilities::RunProgram(strMissing, U(dir.Dir()), strOutput, 60000));
}
