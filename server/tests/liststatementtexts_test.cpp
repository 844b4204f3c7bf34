// Every statement a list's database object prepares, per dialect and per kind of list, against the texts
// recorded in liststatements.golden: a change to how the statements are put together must not change
// what the databases are sent. QEL_WRITE_GOLDEN=<path> writes the current texts to that file instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "db/ado/accessconnectionpool.h"
#include "db/ado/adoconnection.h"
#include "db/connectstring.h"
#include "db/dialect.h"
#include "model/contacts/appointmentsettings.h"
#include "model/lists/contactlist.h"
#include "model/settings/databaseconnectionconfiguration.h"
#include "model/settings/settings.h"
#include "server/lists/contactlistdb.h"
#include "server/tests/servertestutil.h"
#include "server/tests/testlistdb.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"

// The file's own namespace keeps its names from the files compiled with it.
namespace liststatementtextstest {

namespace {

// Prepares the commands of a list database object for five kinds of list in two dialects, renders
// them into one long text and compares it with a recorded text. AllTexts registers a connection
// configuration and then the lists that refer to it by id, initializes a CStatementView on each
// list and hands its commands to Describe. Both registries are static, so they are emptied between
// dialects and after the test. The recorded text is compiled in through the include below, so a
// rewritten file counts only after a rebuild.
const char kGolden[] =
#include "server/tests/liststatements.golden"
    ;

using servertest::U;

// Entry i labels statement i of CContactListDB::EStatement, so the names must stay in the enum's
// order. The assertion below checks the count alone; two swapped names would still compile and
// mislabel their sections.
constexpr const char* kStatementNames[] = {
    "GetContact", "UpdateDynamicFields", "UpdateContact", "WriteCallGetHistory", "UpdateCallGetHistory",
    "UpdateExportFields", "GetDynamicFields", "UpdateCallNowCheck", "UpdateCallNow", "UpdateRecover",
    "UpdateSetPriority", "UpdateSetTimeZone", "UpdateSetTimeZoneOnly", "GetCallHistory", "SetContactInCall",
    "UpdateSetAppointment", "UpdateSetAppointmentAgent", "UpdateLastWebResponse", "UpdateQuotaCategoryReached",
    "UpdateContactAfterWriteCall", "HasContactsAvailableIgnoringQuota", "UpdateContactsResetInterview",
    "UpdateEmailInfo", "UpdateTimeAvailableForNextShift", "UpdateTimeAvailableForNextShiftForFreshContacts"};
static_assert(std::size(kStatementNames) == CContactListDB::kStatementCount);

// The selection's and the due sweep's commands are prepared with the others.
class CStatementView : public CTestListDB {
public:
    using CTestListDB::CTestListDB;
    // Returned by reference, so the command must be read while the view is alive.
    const CADOCommand& DueSweepNeeded() const { return m_cmdDueSweepNeeded; }
    const CADOCommand& DueSweep() const { return m_cmdDueSweep; }
};

// The header line carries the parameter count, so a lost parameter shows even where the text stays
// the same. A command without steps gives its whole text, one with steps a line per step: kind 1
// with parameters 0 and 2 gives "step quiet [0,2]: " and the step's text.
std::string Describe(const char* pszName, const CADOCommand& cmd)
{
    std::string str = std::string("-- ") + pszName + " (" + std::to_string(cmd.GetParameterCount()) + " parameters)\n";
    if (cmd.GetSteps().empty()) return str + cmd.GetCommandText().ToUtf8() + "\n";
    // Indexed by eKind, so the order must follow the enum of the step kinds, and a further kind
    // needs a further entry.
    static const char* const kKinds[] = {"count", "quiet", "outputs", "result"};
    for (const CADOCommand::SStep& step : cmd.GetSteps()) {
        str += std::string("step ") + kKinds[step.eKind] + " [";
        for (size_t i = 0; i < step.params.size(); ++i) str += (i ? "," : "") + std::to_string(step.params[i]);
        str += "]: " + step.strText.ToUtf8() + "\n";
    }
    return str;
}

class ListStatementTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CSettings::CreateGeneralSettings();
        // The source of the dynamic and exported fields: a list file whose names try to end their quoting.
        m_strSource = m_dir.Path("source.lst");
        // The list file is created with SQLite quoting whichever dialect the lists use later. Both
        // field names contain a double quote, which would end the column name early without
        // QuoteIdentifier.
        const CDbDialect& lite = CDbDialect::Get(DbDialectKind::SQLite);
        auto pSource = OpenAccessConnection(m_strSource, nullptr, 0);
        ASSERT_TRUE(pSource);
        pSource->Execute(CString(u"CREATE TABLE \"TevListe\" (\"TevExternalUniqueId\" TEXT, ") +
                         lite.QuoteIdentifier(U(kDynamic)) + u" TEXT, " + lite.QuoteIdentifier(U(kExported)) + u" TEXT)");
        // The connection serves only to create the table; the lists are given the file by its
        // path.
        pSource->Close();
        ReleaseAccessConnection();
    }
    void TearDown() override
    {
        // List ids 11 to 15 and configuration 30 would otherwise outlive the fixture and still be
        // registered when the next test starts.
        CContactList::EraseAll();
        CDatabaseConnectionConfiguration::EraseAll();
    }

    // The switches that shape one list's fields, source and appointment settings, and through them
    // its statements. The name also heads the list's section in the text.
    struct SCase {
        const char* pszName;
        bool bDoNotContact;
        bool bExternal;  // dynamic and exported fields from the list file
        bool bZoneField;
        int nCallbackType;
        int nReleaseMinutes;  // -1: none
        int nIgnoreQuotaMin;
        bool bIgnoreSkills;
    };

    // Registers the finished list under nId. It refers to configuration 30, which AllTexts
    // registers beforehand.
    std::shared_ptr<CContactList> AddList(LONG nId, const SCase& c)
    {
        // The second name holds a double quote, a bracket and a comment mark, so a statement that
        // takes it in without proper quoting shows up in the text.
        std::vector<CContactListField> fields{ListField("Name", 10, 50), ListField("Ph\"one]; DROP TABLE x;--", 10, 20, {2}),
                                              ListField("Mail", 10, 100, {3}), ListField("Ref", 10, 20, {1}),
                                              ListField("Visits", 4, 0), ListField("Born", 8, 0), ListField("Big", 16, 0)};
        if (!c.bDoNotContact) {
            // Contact lists get a second phone field and a field whose name differs only in case
            // from the lists' own column "TevInterview"; the do-not-contact list has neither.
            CContactListField mobile = ListField("Mobile", 10, 20);
            mobile.AddRole(CContactListField::ROLE_ADDITIONAL_PHONE_NUMBER, 0);
            fields.push_back(mobile);
            fields.push_back(ListField("tevinterview", 10, 20));
        }
        if (c.bZoneField) fields.push_back(ListField("Zone", 4, 0, {6}));
        if (c.bExternal) {
            CContactListField dynamic = ListField(kDynamic, 10, 20);
            dynamic.SetDynamic(true);
            CContactListField exported = ListField(kExported, 10, 20);
            exported.SetExported(true);
            fields.push_back(dynamic);
            fields.push_back(exported);
        }
        auto p = std::make_shared<CContactList>(nId);
        p->SetName(U(c.pszName));
        p->SetDoNotContactList(c.bDoNotContact);
        p->SetFields(std::move(fields), false);
        // The source needs to be known together with the dynamic and exported fields, so the two
        // updates come after SetFields and the source's path and table.
        if (c.bExternal) {
            p->SetExternalDataPath(m_strSource);
            p->SetExternalDataTable(U("TevListe"));
            p->SetExternalDataType(1);
            p->UpdateUsingDynamicFields();
            p->UpdateExportingFields();
        }
        auto pSettings = std::make_shared<CAppointmentSettings>();
        pSettings->SetCallbackType(c.nCallbackType);
        // A span of days, hours, minutes and seconds: 30 gives half an hour. With -1 the release
        // time is not set at all and keeps what the settings start with.
        if (c.nReleaseMinutes >= 0) pSettings->SetReleaseTime(COleDateTimeSpan(0, 0, c.nReleaseMinutes, 0));
        pSettings->SetIgnoreQuotaImportanceMin(static_cast<SHORT>(c.nIgnoreQuotaMin));
        pSettings->SetIgnoreSkillsOnCallback(c.bIgnoreSkills);
        p->SetAppointmentSettings(pSettings);
        p->SetDatabaseConnectionConfiguration(30);
        EXPECT_TRUE(CContactList::Add(p, true));
        return p;
    }

    // Two dialects times five cases give ten sections, each with the 25 named statements and the
    // three extra commands, so 280 descriptions in a fixed order.
    std::string AllTexts()
    {
        // Together the cases cover callback types 0 to 3, lists with and without a release time,
        // and each boolean switch both on and off.
        const SCase cases[] = {
            {"sample", false, true, true, 1, 30, 3, true},
            {"plain", false, false, false, 2, -1, -1, false},
            {"release", false, false, true, 3, 10, 0, false},
            {"overdue", false, false, false, 0, 15, -1, true},
            {"do-not-contact", true, false, false, 0, -1, -1, false},
        };
        const std::pair<const char*, CString> dialects[] = {
            {"sqlite", MakeSQLiteConnectString(m_dir.Path("lists.db"))},
            {"pgsql", CString(u"Driver=PostgreSQL Unicode;Server=localhost;Port=5432;Database=qel")},
        };
        std::string str;
        for (const auto& [pszDialect, strConnect] : dialects) {
            // The same ids are used again for each dialect, so the previous round's lists and
            // configuration have to go first; otherwise a list could still lead to the other
            // dialect's connection string.
            CContactList::EraseAll();
            CDatabaseConnectionConfiguration::EraseAll();
            auto pConfiguration = std::make_shared<CDatabaseConnectionConfiguration>();
            pConfiguration->SetId(30);
            pConfiguration->SetName(U("Lists"));
            pConfiguration->SetConnectionString(strConnect);
            EXPECT_TRUE(CDatabaseConnectionConfiguration::Add(pConfiguration, true));
            LONG nId = 11;
            for (const SCase& c : cases) {
                AddList(nId, c);
                CStatementView db(nId);
                // No wait between attempts to open the database. The test starts no PostgreSQL
                // server, and only the prepared texts matter here.
                db.SetOpenRetryWait(0);
                db.Initialize(true, false);
                str += std::string("==== ") + pszDialect + " " + c.pszName + "\n";
                for (size_t i = 0; i < CContactListDB::kStatementCount; ++i)
                    str += Describe(kStatementNames[i], db.GetStatement(static_cast<CContactListDB::EStatement>(i)));
                str += Describe("Selection", db.GetSelectionCommand());
                str += Describe("DueSweepNeeded", db.DueSweepNeeded());
                str += Describe("DueSweep", db.DueSweep());
                ++nId;
            }
        }
        return str;
    }

    // Both names contain the characters that close a quoted identifier: double quote, bracket and
    // backtick. This one goes on with text that would read as a parameter and a comment if it got
    // out of its quotes.
    static constexpr const char* kDynamic = "Dyn\"]`@now; --";
    static constexpr const char* kExported = "Exp\"]`x";
    CTempDir m_dir;
    CString m_strSource;
    CMemoryAppLog m_log;
};

TEST_F(ListStatementTextsTest, EveryStatementKeepsItsTextInBothDialects)
{
    const std::string strTexts = AllTexts();
    if (const char* pszPath = std::getenv("QEL_WRITE_GOLDEN")) {
        // The raw string wrapper lets the written file be included as the initializer of kGolden.
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the test is skipped.
        std::ofstream(pszPath) << "R\"golden(" << strTexts << ")golden\"\n";
        GTEST_SKIP() << "written to " << pszPath;
    }
    // Line by line, so that a difference names its statement.
    std::string strExpected(kGolden);
    // Two separate positions, and a loop that runs until both texts are used up: if one ends
    // early, its side reads "<end>" and the extra lines of the other are reported.
    size_t nExpected = 0, nActual = 0;
    std::string strSection;
    while (nExpected < strExpected.size() || nActual < strTexts.size()) {
        // Returns the line at n and moves n past its newline. A last line without a newline leaves
        // n one beyond the size: "a\nb" takes n from 0 to 2 to 4. The callers therefore compare
        // with < before each call.
        auto line = [](const std::string& s, size_t& n) {
            const size_t nEnd = std::min(s.find('\n', n), s.size());
            std::string l = s.substr(n, nEnd - n);
            n = nEnd + 1;
            return l;
        };
        const std::string strWant = nExpected < strExpected.size() ? line(strExpected, nExpected) : "<end>";
        const std::string strHave = nActual < strTexts.size() ? line(strTexts, nActual) : "<end>";
        // The latest heading of the expected text is kept for the message. The comparison stops at
        // the first difference, since the lines after it may merely be shifted.
        if (strWant.rfind("==== ", 0) == 0 || strWant.rfind("-- ", 0) == 0) strSection = strWant;
        ASSERT_EQ(strWant, strHave) << "in " << strSection;
    }
}

}  // namespace

}  // namespace liststatementtextstest
