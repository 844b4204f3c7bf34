/*
 * Exercises the settings store from end to end: typed getters and setters on CSettings, the
 * registries of general, per-user and Vocatra setting objects behind them, and the consumers that
 * take their values from there. A read of a missing setting stores an object with the default
 * value, and a write puts a new version in place of the stored one. Since the registries are
 * shared static state, the fixture empties them around each test. Many tests name settings by
 * numeric id and rely on the catalogue's defaults and limits, so a catalogue change can fail them.
 * Assertions raised by the settings code are counted in g_nAsserts and compared with the expected
 * number.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "infra/util/utilities.h"
#include "infra/log/applog.h"
#include "infra/log/logfile.h"
#include "infra/threads/winthreadex.h"
#include "model/registry/lfobjectedit.h"
#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settings.h"
#include "model/settings/settingsinfra.h"
#include "model/settings/vocatrasetting.h"
#include "testsupport/tempdir.h"
#include "tevcmn/propertylist.h"
#include "testapp.h"
#include "xmltestutil.h"

using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::U8;

namespace {

// GoogleTest builds a new fixture object for each test, but the registries, the saver and the
// worker threads' time reader are static and outlive it. Whatever a test changes there has to be
// undone here, or the next test no longer starts from defaults.
class SettingsTest : public xmltest::CAssertCounter {
protected:
    void SetUp() override
    {
        CAssertCounter::SetUp();
        CGeneralSetting::EraseAll();
        CAgentSetting::EraseAll();
        CVocatraSetting::EraseAll();
        // The saver is reset at the start of a test and not in TearDown, so one installed by a
        // test stays in place until the next SetUp.
        CSettings::SetGeneralSettingSaver(nullptr);
    }
    void TearDown() override
    {
        // The reader goes first and the reload second: with no reader left, Reload brings back the
        // built-in default. In the other order the reload would still ask the settings and keep
        // the finished test's value.
        CWinThreadExSettings::SetSlowProcessingWarningTimeReader(nullptr);
        CWinThreadExSettings::Reload();
        CGeneralSetting::EraseAll();
        CAgentSetting::EraseAll();
        CVocatraSetting::EraseAll();
        CAssertCounter::TearDown();
    }
};

TEST_F(SettingsTest, MissingSettingIsCreatedWithItsDefaultOnFirstRead)
{
    // Exists has to be asked before the first GetInt, because Exists doesn't create the setting
    // and GetInt does. The later reads must then return the very same object, not an equal one,
    // which is why the pointers are compared.
    EXPECT_FALSE(CGeneralSetting::Exists(23));
    EXPECT_EQ(CSettings::GetInt(23), 10000);
    std::shared_ptr<const CGeneralSetting> pFirst = CGeneralSetting::GetObject(23);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_TRUE(pFirst->IsDefaultValue());
    EXPECT_EQ(CSettings::GetGeneralSetting(23), pFirst);
    EXPECT_EQ(CSettings::GetSlowProcessingWarningTime(), 10000);

    // An id the catalogue does not know is stored too, as "Unknown", and reads as the zero values.
    EXPECT_EQ(CSettings::GetString(9), CString());
    EXPECT_EQ(CSettings::GetString(48), CString());
    // Ids 9 and 48 were each read once as text, which accounts for the two assertions counted at
    // the end. Such a read still stores an object, so a mistyped id leaves an entry behind.
    EXPECT_TRUE(CGeneralSetting::Exists(9) && CGeneralSetting::Exists(48));
    EXPECT_EQ(U8(CGeneralSetting::GetObject(48)->GetName()), "Unknown");
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));  // a text read of an unknown type
}

TEST_F(SettingsTest, ReadsLimitStoredValuesAndWritesClamp)
{
    // A value stored outside the limits (as a client's property list may carry it) reads as the limit.
    std::shared_ptr<CSettingBase> pEdit = CSettings::EditSetting(24, SETTING_KIND_GENERAL);
    // SetInt would clamp the number before storing it, so the out-of-range 5000 is brought in
    // through a property list. FromPropertyList keeps it as it is, and the limit of 240 is applied
    // only when GetInt reads it.
    CPropertyList list;
    list.SetProperty(u"Id", int32_t(24));
    list.SetProperty(u"Value", int32_t(5000));
    pEdit->FromPropertyList(list.GetString());
    ASSERT_TRUE(CSettings::ReplaceSetting(CSettings::GetSetting(24, 0), pEdit, 0));
    EXPECT_EQ(CSettings::GetInt(24), 240);

    // Setting 24 runs from 10 to 240: the 3 is below the lower limit and comes back as 10, just as
    // the 5000 above came back as 240.
    CSettings::SetInt(24, 3);
    EXPECT_EQ(CSettings::GetInt(24), 10);
    // Setting 23 is the one behind GetSlowProcessingWarningTime, and its upper limit turns 300000
    // into 240000.
    CSettings::SetInt(23, 300000);
    EXPECT_EQ(CSettings::GetSlowProcessingWarningTime(), 240000);
}

TEST_F(SettingsTest, OnlyIfNotDefaultLeavesTheDefaultAlone)
{
    // 15000 is the default of setting 21. With the third argument true, writing the default to a
    // setting that still has its default mark changes nothing, so the mark stays. The 20000 after
    // it differs from the default and is therefore stored.
    CSettings::SetInt(21, 15000, true);
    EXPECT_TRUE(CSettings::GetGeneralSetting(21)->IsDefaultValue());
    CSettings::SetInt(21, 20000, true);
    EXPECT_EQ(CSettings::GetInt(21), 20000);
    // A setting holding another value keeps it when the default is migrated into it.
    CSettings::SetInt(21, 15000, true);
    EXPECT_EQ(CSettings::GetInt(21), 20000);
    // Without the flag the default value is written and the mark cleared.
    CSettings::SetInt(21, 15000);
    EXPECT_EQ(CSettings::GetInt(21), 15000);
    EXPECT_FALSE(CSettings::GetGeneralSetting(21)->IsDefaultValue());

    // The same rule for text, yes/no and time settings. Each value written here has to equal the
    // catalogue default of its id; any other value would be stored and the mark would go.
    CSettings::SetString(20, u"QEL", true);
    EXPECT_TRUE(CSettings::GetGeneralSetting(20)->IsDefaultValue());
    CSettings::SetBool(14, true, true);
    EXPECT_TRUE(CSettings::GetGeneralSetting(14)->IsDefaultValue());
    CSettings::SetDateTime(108, CSettingBase::MakeTimeOfDay(0, 0), true);
    EXPECT_TRUE(CSettings::GetGeneralSetting(108)->IsDefaultValue());
}

TEST_F(SettingsTest, DeleteMarksAndTheNextWriteClears)
{
    CSettings::SetString(20, u"ABC");
    // Deleting only sets a mark on the stored object. The object stays in the registry and its
    // text can still be read, so code that cares about deletion must ask IsDeleted itself.
    CSettings::DeleteSetting(20);
    EXPECT_TRUE(CSettings::GetGeneralSetting(20)->IsDeleted());
    EXPECT_EQ(U8(CSettings::GetString(20)), "ABC");
    CSettings::SetString(20, u"DEF");
    EXPECT_FALSE(CSettings::GetGeneralSetting(20)->IsDeleted());
}

TEST_F(SettingsTest, EditCopyIsPrivateUntilReplaced)
{
    // The stored handle is taken before the copy and kept, since ReplaceSetting later uses it as
    // the version it expects to find.
    std::shared_ptr<const CSettingBase> pStored = CSettings::GetSetting(2, SETTING_KIND_GENERAL);
    std::shared_ptr<CSettingBase> pEdit = CSettings::EditSetting(2, SETTING_KIND_GENERAL);
    ASSERT_NE(pEdit, nullptr);
    EXPECT_NE(pEdit.get(), pStored.get());
    // Changes the private copy only. The stored object still reads as its default of 1000 until a
    // replace succeeds.
    pEdit->SetLongValue(5);
    EXPECT_EQ(CSettings::GetInt(2), 1000);
    // A version stored meanwhile makes the stale copy lose.
    CSettings::SetInt(2, 7);
    // pStored is no longer the current version once 7 has been written, so the replace returns
    // false and the 5 in the copy is dropped. A caller that wants its change kept has to fetch
    // both handles again and retry.
    EXPECT_FALSE(CSettings::ReplaceSetting(pStored, pEdit, SETTING_KIND_GENERAL));
    EXPECT_EQ(CSettings::GetInt(2), 7);
    // Handles of another kind are refused.
    EXPECT_FALSE(CSettings::ReplaceSetting(CSettings::GetSetting(2, SETTING_KIND_GENERAL),
                                           CSettings::EditSetting(501, SETTING_KIND_AGENT), SETTING_KIND_GENERAL));
}

TEST_F(SettingsTest, ConcurrentWritersAllLandByReadCopyReplace)
{
    // Each writer adds to the stored count through its own read-copy-replace loop: no increment is lost.
    constexpr int kThreads = 4;
    // The final count is 4 * 200 = 800. It has to fit within the limits of setting 2, because a
    // read beyond a limit returns the limit and would look like lost increments.
    constexpr int kRounds = 200;
    CSettings::SetInt(2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kRounds; ++i) {
                for (;;) {
                    // Kind 0 reaches the same general setting that SetInt and GetInt use. The
                    // expected version and the copy come from two separate calls, so another
                    // thread may store a new version between them.
                    std::shared_ptr<const CSettingBase> pExpected = CSettings::GetSetting(2, 0);
                    std::shared_ptr<CSettingBase> pEdit = CSettings::EditSetting(2, 0);
                    // The count only ever rises, so equal values mean that both calls saw the same
                    // version. If they differ, pExpected is already out of date and the replace
                    // would be refused, so the round starts again at once.
                    if (pEdit->GetLongValue() != pExpected->GetLongValue())
                        continue;  // the copy was made from a newer version than the one expected
                    pEdit->SetLongValue(pExpected->GetLongValue() + 1);
                    // Success leaves the endless loop and finishes one increment. On failure both
                    // handles are fetched again, because retrying with the old pExpected could
                    // never succeed.
                    if (CSettings::ReplaceSetting(pExpected, pEdit, 0))
                        break;
                }
            }
        });
    }
    // Every thread is joined before the vector is cleared and used again: destroying a std::thread
    // that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(CSettings::GetInt(2), kThreads * kRounds);

    // Plain writes of the same setting all return, and the stored value is one of theirs.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, since the loop goes on changing t while the
        // thread runs. Each thread writes its own constant, 100 to 103, so a value outside that
        // range could not have come from a writer.
        threads.emplace_back([t] {
            for (int i = 0; i < kRounds; ++i)
                CSettings::SetInt(19, 100 + t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const LONG nValue = CSettings::GetInt(19);
    EXPECT_TRUE(nValue >= 100 && nValue < 100 + kThreads) << nValue;
}

TEST_F(SettingsTest, ConcurrentCreationStoresOneObject)
{
    // A starting gate: threads that are already running spin until it opens, so their first reads
    // of setting 22 overlap. Without it the first thread could have created the object before the
    // last one was even started.
    std::atomic<bool> bGo{false};
    // Sized in advance so that each thread writes only its own element. The vector never grows
    // while they run, and no lock is needed.
    std::vector<std::shared_ptr<const CGeneralSetting>> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            while (!bGo.load()) {
            }
            seen[t] = CSettings::GetGeneralSetting(22);
        });
    }
    bGo = true;
    for (std::thread& thread : threads)
        thread.join();
    // Pointers are compared, not values: two threads that each created their own object would hold
    // equal defaults but different addresses. The check after the loop adds that the shared object
    // is the one the registry kept.
    for (const auto& pSetting : seen)
        EXPECT_EQ(pSetting, seen[0]);
    EXPECT_EQ(CGeneralSetting::GetObject(22), seen[0]);
}

TEST_F(SettingsTest, CreateGeneralSettingsAddsEveryKnownIdOnly)
{
    // Setting 10 is stored before the bulk creation to show that existing objects are skipped. The
    // same pointer afterwards proves that the 30 was neither overwritten nor copied into a new
    // object.
    CSettings::SetInt(10, 30);
    const std::shared_ptr<const CGeneralSetting> pKept = CGeneralSetting::GetObject(10);
    CSettings::CreateGeneralSettings();
    // The total includes setting 10, which was there before. It changes whenever the catalogue
    // gains or loses a general id, and then this number has to follow.
    EXPECT_EQ(CGeneralSetting::GetRegistry().GetCount(), 289);
    EXPECT_EQ(CGeneralSetting::GetObject(10), pKept);
    EXPECT_FALSE(CGeneralSetting::Exists(9));
    EXPECT_TRUE(CGeneralSetting::Exists(952));
    // Setting 231 is created with the deleted mark already set, so being in the registry does not
    // mean a setting is in use.
    EXPECT_TRUE(CGeneralSetting::GetObject(231)->IsDeleted());
}

TEST_F(SettingsTest, SettingsImportedFromRegistryIsNeverCreated)
{
    EXPECT_FALSE(IsSettingsImportedFromRegistry());
    // Asked after the query on purpose: unlike the ordinary getters,
    // IsSettingsImportedFromRegistry must not create setting 6 when it is missing. A missing
    // setting counts as false, and only the explicit write below stores it.
    EXPECT_FALSE(CGeneralSetting::Exists(6));
    CSettings::SetBool(6, true);
    EXPECT_TRUE(IsSettingsImportedFromRegistry());
}

TEST_F(SettingsTest, MissingPerUserSettingJoinsTheServersRegistryOnce)
{
    EXPECT_FALSE(CAgentSetting::Exists(501));
    std::shared_ptr<const CAgentSetting> pFirst = CSettings::GetAgentSetting(501);
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pFirst->GetObjectType(), 34);
    EXPECT_TRUE(pFirst->IsDefaultValue());
    EXPECT_EQ(pFirst->GetLongValue(), 15);
    // The second read returns the object stored by the first, and so does the lookup in the
    // registry itself. A getter that handed out an unregistered default would pass the value check
    // but fail here.
    EXPECT_EQ(CSettings::GetAgentSetting(501), pFirst);
    EXPECT_EQ(CAgentSetting::GetObject(501), pFirst);
}

TEST_F(SettingsTest, PerUserAndGeneralSettingsOfOneIdAreApart)
{
    EXPECT_EQ(CSettings::GetMdiSnapWidth(), 15);
    EXPECT_EQ(CSettings::GetListUpdateStatusDelay(), 30000);
    // The 150 is clamped to the upper limit of 100 when it is written. The list delay must still
    // read 30000 afterwards, since a store keyed by the id alone would let one of the two settings
    // overwrite the other.
    CSettings::SetMdiSnapWidth(150);
    EXPECT_EQ(CSettings::GetMdiSnapWidth(), 100);
    EXPECT_EQ(CSettings::GetListUpdateStatusDelay(), 30000);
    EXPECT_TRUE(CAgentSetting::Exists(501));
    EXPECT_EQ(CSettings::GetQueueChartColorEmpty(), 0xE1E1E1);
    EXPECT_TRUE(CSettings::GetVocatraBoardBased());
    // The Vocatra setting defaults to true, so false is written to show that the getter reads the
    // stored object and not a fixed default.
    CSettings::SetVocatraBoardBased(false);
    EXPECT_FALSE(CSettings::GetVocatraBoardBased());
    EXPECT_FALSE(CSettings::IsSettingsImportedInDb());
}

TEST_F(SettingsTest, ExpandPath)
{
    // Each row is one expansion. A path with a single leading backslash is put under the working
    // directory, one with two keeps its server and share, and one starting with a forward slash is
    // taken as absolute. Backslashes become slashes, and "." and ".." are resolved:
    // /var/lib/qel/./a/../b ends as /var/lib/qel/b/.
    struct {
        const char16_t* pszWorking;
        const char16_t* pszPath;
        // False marks a folder, whose result gets a closing slash; true marks a file, which gets
        // none. A path of blanks only gives an empty result without a slash, so it can't turn into
        // the root folder.
        bool bIsFile;
        const char* pszExpected;
    } cases[] = {
        {u"", u"   ", false, ""},
        {u"/data/qel/", u"\\CallRecord\\", false, "/data/qel/CallRecord/"},
        {u"/data/qel", u"\\logs\\main.txt", true, "/data/qel/logs/main.txt"},
        {u"", u"\\CallRecord\\", false, "/CallRecord/"},
        {u"/data/qel/", u"\\\\server\\share", false, "//server/share/"},
        {u"/data/qel/", u"/var/lib/qel/./a/../b", false, "/var/lib/qel/b/"},
        {u"", u"%QEL_SETTINGS_TEST_ROOT%\\x\\..\\y", false, "/opt/qelroot/y/"},
        {u"", u"%QEL_SETTINGS_UNSET%/a", false, "%QEL_SETTINGS_UNSET%/a/"},
    };
    // Must be set before the loop, as the variable is looked up during the expansion. The other
    // name in the table has to stay undefined in the environment, because that row expects an
    // unknown %name% to be left in the text.
    setenv("QEL_SETTINGS_TEST_ROOT", "/opt/qelroot", 1);
    for (const auto& c : cases) {
        CSettings::SetString(44, c.pszWorking);
        EXPECT_EQ(U8(CSettings::ExpandPath(c.pszPath, c.bIsFile, false)), c.pszExpected) << U8(c.pszPath);
    }
    EXPECT_EQ(U8(CSettings::AddTrailingBackslash(CString())), "");
    EXPECT_EQ(U8(CSettings::AddTrailingBackslash(u"/a/b")), "/a/b/");
    // At 259 characters the text comes back unchanged, without the slash. Code that appends a file
    // name to the result can't count on the slash for paths of that length.
    const CString strLong(u'a', 259);
    EXPECT_EQ(CSettings::AddTrailingBackslash(strLong), strLong);
}

TEST_F(SettingsTest, PathGettersCreateFolders)
{
    CTempDir dir;
    const CString strTemp = CString::FromUtf8(dir.Dir());
    // A file path: its folders exist afterwards, the file does not; unexpanded the text comes back as
    // stored.
    setenv("QEL_SETTINGS_TEST_TEMP", strTemp.ToUtf8().c_str(), 1);
    CSettings::SetSupervisorSocketInputLogPath(u"%QEL_SETTINGS_TEST_TEMP%/trace/in/sup.txt");
    // The argument only decides how the text is returned. Even with false the getter works out the
    // expanded path and creates its folders, as the next check shows.
    EXPECT_EQ(U8(CSettings::GetSupervisorSocketInputLogPath(false)), "%QEL_SETTINGS_TEST_TEMP%/trace/in/sup.txt");
    EXPECT_TRUE(CUtilities::DirectoryExists(strTemp + u"/trace/in"));
    EXPECT_FALSE(CUtilities::PathExists(strTemp + u"/trace/in/sup.txt"));
    // A log path that was never configured stays empty when expansion is requested. It must not
    // become the working directory, so callers can treat empty as no log.
    EXPECT_TRUE(CSettings::GetCatiSocketInputLogPath(true).IsEmpty());

    CSettings::SetString(406, strTemp + u"/tasks//");
    // The doubled slash at the end of the stored text is reduced to one, and the folder exists
    // once the getter has returned.
    EXPECT_EQ(CSettings::GetTasksRootFolder(), strTemp + u"/tasks/");
    EXPECT_TRUE(CUtilities::DirectoryExists(strTemp + u"/tasks"));

    // Setup folders are not created.
    CSettings::SetString(900, strTemp + u"/setups/cati");
    EXPECT_EQ(CSettings::GetCatiSetupPath(), strTemp + u"/setups/cati/");
    // Looks for the parent folder, so creating even part of the setup path would be noticed.
    EXPECT_FALSE(CUtilities::DirectoryExists(strTemp + u"/setups"));

    // The debug log falls back to the main log's folder; softphone traces to its subfolder.
    CSettings::SetLogFilePath(strTemp + u"/logs/Qel.txt");
    // No debug path has been set, so the name is built from the main log: the folder is kept and
    // "Debug" goes in front of Qel.txt.
    EXPECT_EQ(CSettings::GetDebugFilePath(true), strTemp + u"/logs/DebugQel.txt");
    // Either argument being false is enough for an empty path. Only the call with both true gives
    // the subfolder, and that call also creates it.
    EXPECT_TRUE(CSettings::GetSoftphoneTracePath(true, false).IsEmpty());
    EXPECT_EQ(CSettings::GetSoftphoneTracePath(true, true), strTemp + u"/logs/Softphone/");
    EXPECT_TRUE(CUtilities::DirectoryExists(strTemp + u"/logs/Softphone"));
    EXPECT_TRUE(CSettings::GetSoftphoneTracePath(false, true).IsEmpty());
}

TEST_F(SettingsTest, SocketAccessorsPickBySocketNumber)
{
    EXPECT_EQ(CSettings::GetSupervisorPort(1), 903);
    EXPECT_EQ(CSettings::GetSupervisorPort(2), 1903);
    EXPECT_EQ(g_nAsserts, 0);
    // A socket number other than 1 or 2 raises an assertion but still gets an answer, the port of
    // socket 2. The count was checked to be zero just before, so the assertion can only come from
    // this call.
    EXPECT_EQ(CSettings::GetSupervisorPort(3), 1903);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(1));
    EXPECT_EQ(CSettings::GetCatiDataPort(2), 1923);
    EXPECT_TRUE(CSettings::IsCatiEncryption(2));
    EXPECT_FALSE(CSettings::IsCatiCompression(2));
    EXPECT_EQ(CSettings::GetApiSessionTimeout(1), 15);

    // For agent monitoring, asking for socket 2 already raises an assertion, while recording
    // management below accepts a 2 silently. The counter is never reset within a test, so the
    // expected numbers add up.
    EXPECT_EQ(CSettings::GetAgentMonitoringPort(2), 990);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
    EXPECT_EQ(CSettings::GetRecordingManagementPort(2), 965);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));

    // Login modes: password required and picked from a list gives 1; neither gives 2; no assertion.
    EXPECT_EQ(CSettings::GetCatiLoginMode(1), 1);
    // Settings 154 and 802 are both switched off to get from login mode 1 to mode 2 for CATI.
    CSettings::SetBool(154, false);
    CSettings::SetBool(802, false);
    EXPECT_EQ(CSettings::GetCatiLoginMode(1), 2);
    CSettings::SetBool(123, true);
    CSettings::SetBool(127, false);
    // With 123 on and 127 off the supervisor gets the third mode. Socket number 7 goes through
    // without an assertion, unlike in the port getters.
    EXPECT_EQ(CSettings::GetSupervisorLoginMode(7), 3);
    EXPECT_EQ(g_nAsserts, AssertsInDebug(2));
}

TEST_F(SettingsTest, OtherAccessors)
{
    // Hour and minute are both below ten to show that the text is padded to two digits, 07:05 and
    // not 7:5. The end time isn't written and shows its default.
    CSettings::SetDateTime(108, CSettingBase::MakeTimeOfDay(7, 5));
    EXPECT_EQ(U8(CSettings::GetRecordingsExchangeStartTime()), "07:05");
    EXPECT_EQ(U8(CSettings::GetRecordingsExchangeEndTime()), "23:59");
    EXPECT_EQ(CSettings::GetVxScriptTimerPeriod(), 300000);
    EXPECT_EQ(CSettings::GetQuotaRecalculationMinimumInterval(), 180);
    // Setting 511 belongs to the external connections only. The database time-out keeps its 15, so
    // the two getters must not read the same id.
    CSettings::SetInt(511, 99);
    EXPECT_EQ(CSettings::GetListDatabaseConnectionTimeout(), 15);
    EXPECT_EQ(CSettings::GetListExternalConnectionTimeout(), 99);

    // The "[Temp]" placeholder is left to the path's users; no folder of that name appears.
    const bool bTempFolderBefore = CUtilities::DirectoryExists(u"[Temp]");
    EXPECT_EQ(U8(CSettings::GetLstFilePath()), "[Temp]/");
    // Compared with the state before the call, not with false, since the relative name is looked
    // up in the current directory, where such a folder might already exist.
    EXPECT_EQ(CUtilities::DirectoryExists(u"[Temp]"), bTempFolderBefore);

    CStringList listDsn;
    CSettings::GetHardBounceDsnResults(listDsn);
    EXPECT_EQ(listDsn.GetCount(), 7);
    EXPECT_EQ(U8(listDsn.GetHead()), "5.1");
}

// RecordSave is a free function with no object to keep its calls in, so the saved ids are
// collected at namespace level. The fixture doesn't empty the list; a test that uses it has to do
// so first.
std::vector<int> g_arrSaved;
bool RecordSave(int nId)
{
    g_arrSaved.push_back(nId);
    return true;
}

TEST_F(SettingsTest, RunningListsAreWrittenAndSaved)
{
    CList<LONG, LONG> listIds;
    CSettings::GetRunningLists(listIds);
    EXPECT_TRUE(listIds.IsEmpty());
    g_arrSaved.clear();
    CSettings::SetGeneralSettingSaver(&RecordSave);
    CList<LONG, LONG> listWritten;
    // The ids are deliberately unsorted: the stored text must keep the order given, 12;7;30, so
    // that the first and last ids read back are 12 and 30.
    for (LONG nId : {12, 7, 30})
        listWritten.AddTail(nId);
    CSettings::SetRunningLists(listWritten);
    EXPECT_EQ(U8(CSettings::GetString(505)), "12;7;30");
    // Exactly one entry: writing the running lists calls the saver once, for setting 505 alone. It
    // is the write that triggers the save, as the list is cleared and the saver installed before
    // it.
    EXPECT_EQ(g_arrSaved, std::vector<int>{505});
    CSettings::GetRunningLists(listIds);
    // The same list object was filled by the first call, when it stayed empty, and is filled again
    // here. Three entries show that the text is split back into one id per part.
    ASSERT_EQ(listIds.GetCount(), 3);
    EXPECT_EQ(listIds.GetHead(), 12);
    EXPECT_EQ(listIds.GetTail(), 30);
}

TEST_F(SettingsTest, SecretsStayOutOfTheLog)
{
    // Has to exist before the error is logged, since the logged errors are read back from it
    // below.
    CTestSharedApp app;
    CSettings::SetString(616, u"Geheim42");
    CLFObjectEdit<CGeneralSetting> edit(CSettings::GetGeneralSetting(616));
    // Makes sure that the edited object really holds the secret in plain text. Otherwise the
    // search below would find nothing in the log even if masking didn't work.
    ASSERT_EQ(U8(edit->GetStringValue()), "Geheim42");
    CString strMessage(u"Saving of an object repeatedly failed!");
    edit.LogObjectError(strMessage);
    const std::vector<std::string> errors = app.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].find("Geheim42"), std::string::npos) << errors[0];
    // The field itself must still appear, with asterisks for its content. Without this check, a
    // message that left out the value altogether would pass as well.
    EXPECT_NE(errors[0].find("Value=***"), std::string::npos) << errors[0];
}

TEST_F(SettingsTest, LogsTakeTheirSettings)
{
    CTempDir dir;
    const CString strTemp = CString::FromUtf8(dir.Dir());
    CAppLog appLog;
    CLogFile mainLog;
    CLogFile debugLog;
    // The settings are written before ApplyLogFileSettings runs, because that call is what carries
    // them to the log objects. 31 supplies the debug level and 33 the interval after which the
    // debug log changes to a new file.
    CSettings::SetInt(31, 4);
    CSettings::SetInt(33, 60);
    CSettings::SetLogFilePath(strTemp + u"/logs/Qel.txt");
    ApplyLogFileSettings(&appLog, &mainLog, &debugLog);
    EXPECT_EQ(appLog.GetDebugLevel(), 4);
    EXPECT_EQ(mainLog.GetCurrentFileName(), strTemp + u"/logs/Qel.txt");
    // The debug log is beside the main log, one file per hour.
    EXPECT_EQ(debugLog.GetCurrentFileName().Find(strTemp + u"/logs/DebugQel ["), 0)
        << U8(debugLog.GetCurrentFileName());

    // Without configured paths the logs keep their names.
    CSettings::SetLogFilePath(CString());
    // Given a name of its own first, so that an empty configured path can be seen to leave it
    // alone.
    CLogFile unnamed;
    unnamed.SetFileName(u"/var/tmp/kept.txt");
    // Any of the three logs may be null and is then skipped; here only the main log is passed.
    ApplyLogFileSettings(nullptr, &unnamed, nullptr);
    EXPECT_EQ(U8(unnamed.GetCurrentFileName()), "/var/tmp/kept.txt");
}

TEST_F(SettingsTest, WorkerThreadsReadTheUnresponsiveTimeOut)
{
    // The two odd numbers, 4321 and 1234, are neither the default nor a limit, so each result can
    // be traced to one particular write.
    CSettings::SetInt(23, 4321);
    // Nothing else lies between the write and the check, so creating the general settings must
    // itself bring the stored time-out to the worker threads' settings.
    CSettings::CreateGeneralSettings();
    EXPECT_EQ(CWinThreadExSettings::GetSlowProcessingWarningTime(), 4321u);
    CSettings::SetInt(23, 1234);
    // Called after the new value is stored, and picks up 1234 without a separate Reload.
    InstallSettingsReaders();
    EXPECT_EQ(CWinThreadExSettings::GetSlowProcessingWarningTime(), 1234u);
    // Removing the reader and then reloading separates the worker threads from the settings again:
    // the result is their own default, although setting 23 still holds 1234.
    CWinThreadExSettings::SetSlowProcessingWarningTimeReader(nullptr);
    CWinThreadExSettings::Reload();
    EXPECT_EQ(CWinThreadExSettings::GetSlowProcessingWarningTime(),
              static_cast<ULONGLONG>(CWinThreadExSettings::DEFAULT_SLOW_PROCESSING_WARNING_TIME));
}

TEST_F(SettingsTest, EveryAccessorReadsItsSettingByItsType)
{
    // A getter reading a setting of another type, or an id the catalogue does not know, trips the
    // setting's type check.
    CTempDir dir;
    const CString strTemp = CString::FromUtf8(dir.Dir());
    // Many of the path getters below create the folders they return. With setting 44 pointing into
    // the temporary directory, relative paths expand to places inside it; an empty working
    // directory would put them directly under the root.
    CSettings::SetString(44, strTemp);
    // The results are thrown away because only the side effects count: an assertion on a type
    // mismatch, or an object stored for the id that was read. Getters that take a socket number
    // are called for 1 and 2, except agent monitoring, where 2 raises an assertion by itself. The
    // list is kept by hand, so a new getter is checked only once it is added here.
    auto readAll = [] {
        (void)CSettings::GetDefaultRestrictionId();
        (void)CSettings::GetMaxFindContactResults();
        (void)CSettings::GetQelId();
        (void)CSettings::IsKeepAgentUnencryptedPasswords();
        (void)CSettings::GetAlarmCheckInterval();
        (void)CSettings::GetNewObjectDepth();
        (void)CSettings::GetHoldAutomaticDialDuration();
        (void)CSettings::GetSlaRefreshRate();
        (void)CSettings::IsListenInParticipationAllowed();
        (void)CSettings::GetMaxFindCallResults();
        (void)CSettings::GetLinkedServerPrefix();
        (void)CSettings::GetWaitTimeout();
        (void)CSettings::GetObjectLockTimeout();
        (void)CSettings::GetSlowProcessingWarningTime();
        (void)CSettings::GetPredictiveDiallingTimeout();
        (void)CSettings::GetListThreadTimeout();
        (void)CSettings::GetClientRecordingsPath();
        (void)CSettings::GetServerRecordingsPath();
        (void)CSettings::GetRecordingRetentionDays();
        (void)CSettings::IsSeeIn8BitColours();
        (void)CSettings::GetServerWorkingDirectory();
        (void)CSettings::GetMainDatabaseQueryTimeout();
        (void)CSettings::GetVirtualFileSystemRootPath();
        (void)CSettings::GetDefaultListPath();
        (void)CSettings::GetDefaultTaskPath();
        (void)CSettings::IsCheckVxWatch();
        (void)CSettings::IsInboundEnvironment();
        (void)CSettings::IsOutboundEnvironment();
        (void)CSettings::IsCapiEnvironment();
        (void)CSettings::IsCodingEnvironment();
        (void)CSettings::IsVocatraUsed();
        (void)CSettings::IsWebEnvironment();
        (void)CSettings::GetVocatraMessageDelay();
        (void)CSettings::IsPreviewNumberConfirmationRequired();
        (void)CSettings::GetRecordingsExchangeStartTime();
        (void)CSettings::GetRecordingsExchangeEndTime();
        (void)CSettings::GetRecordingDeletionHour();
        (void)CSettings::GetStatisticsConnectionTimeout();
        (void)CSettings::GetStatisticsCommandTimeout();
        (void)CSettings::GetMaxFindCallAgeDays();
        (void)CSettings::GetResourceCacheSize();
        (void)CSettings::IsExportCompressed();
        (void)CSettings::GetBackupCompressionLevel();
        (void)CSettings::GetTasksRootFolder();
        (void)CSettings::GetUpdateTaskTimeout();
        (void)CSettings::IsExportQuotaData();
        (void)CSettings::GetDatabaseConnectionTimeout();
        (void)CSettings::IsAutoImportDatFiles();
        (void)CSettings::GetQuotaLockTimeout();
        (void)CSettings::GetQuotaLockRequestTimeout();
        (void)CSettings::IsMaintainQesInWorkingDirectory();
        (void)CSettings::GetSurveyThreadTimeout();
        (void)CSettings::GetSurveyLargeQueryTimeout();
        (void)CSettings::GetExternalQesActionTimeout();
        (void)CSettings::IsAutoQuotaRecalculationEnabled();
        (void)CSettings::GetQuotaRunningCountsSaveDelay();
        (void)CSettings::IsSpeedersAndStraightlinersEnabled();
        (void)CSettings::GetClientAnonymizedRecordingsPath();
        (void)CSettings::GetServerAnonymizedRecordingsPath();
        (void)CSettings::GetVxScriptTimerPeriod();
        (void)CSettings::GetQuotaRecalculationMinimumInterval();
        (void)CSettings::GetSupervisorPort(1);
        (void)CSettings::GetSupervisorPort(2);
        (void)CSettings::GetSupervisorDataPort(1);
        (void)CSettings::GetSupervisorDataPort(2);
        (void)CSettings::IsSupervisorPasswordRequired(1);
        (void)CSettings::IsSupervisorPasswordRequired(2);
        (void)CSettings::GetSupervisorLoginMode(1);
        (void)CSettings::GetSupervisorLoginMode(2);
        (void)CSettings::IsSupervisorEncryption(1);
        (void)CSettings::IsSupervisorEncryption(2);
        (void)CSettings::IsSupervisorCompression(1);
        (void)CSettings::IsSupervisorCompression(2);
        (void)CSettings::GetQelApiUrl(1);
        (void)CSettings::GetQelApiUrl(2);
        (void)CSettings::GetSupervisorSocketInputLogPath(true);
        (void)CSettings::GetSupervisorSocketOutputLogPath(true);
        (void)CSettings::GetSupervisorSurveyUpdateInterval();
        (void)CSettings::GetSupervisorListUpdateInterval();
        (void)CSettings::GetSupervisorAgentUpdateInterval();
        (void)CSettings::GetSupervisorBatchSize();
        (void)CSettings::GetCatiPort(1);
        (void)CSettings::GetCatiPort(2);
        (void)CSettings::GetCatiDataPort(1);
        (void)CSettings::GetCatiDataPort(2);
        (void)CSettings::IsCatiPasswordRequired(1);
        (void)CSettings::IsCatiPasswordRequired(2);
        (void)CSettings::GetCatiLoginMode(1);
        (void)CSettings::GetCatiLoginMode(2);
        (void)CSettings::IsCatiEncryption(1);
        (void)CSettings::IsCatiEncryption(2);
        (void)CSettings::IsCatiCompression(1);
        (void)CSettings::IsCatiCompression(2);
        (void)CSettings::GetCatiSocketInputLogPath(true);
        (void)CSettings::GetCatiSocketOutputLogPath(true);
        (void)CSettings::GetCatiQueueUpdateDelay();
        (void)CSettings::IsCatiQueueUpdateForInactiveGroups();
        (void)CSettings::GetCatiHeartbeatInterval();
        (void)CSettings::GetSoftphoneTraceMode();
        (void)CSettings::GetCapiPort(1);
        (void)CSettings::GetCapiPort(2);
        (void)CSettings::IsCapiPasswordRequired(1);
        (void)CSettings::IsCapiPasswordRequired(2);
        (void)CSettings::IsCapiEncryption(1);
        (void)CSettings::IsCapiEncryption(2);
        (void)CSettings::IsCapiCompression(1);
        (void)CSettings::IsCapiCompression(2);
        (void)CSettings::GetCapiSocketInputLogPath(true);
        (void)CSettings::GetCapiSocketOutputLogPath(true);
        (void)CSettings::GetWebPort(1);
        (void)CSettings::GetWebPort(2);
        (void)CSettings::IsWebEncryption(1);
        (void)CSettings::IsWebEncryption(2);
        (void)CSettings::IsWebCompression(1);
        (void)CSettings::IsWebCompression(2);
        (void)CSettings::GetWebSocketInputLogPath(true);
        (void)CSettings::GetWebSocketOutputLogPath(true);
        (void)CSettings::GetWebInterviewTimeout();
        (void)CSettings::IsKeepTevraExtRunning();
        (void)CSettings::GetWebQuotaUpdateInterval();
        (void)CSettings::GetApiPort(1);
        (void)CSettings::GetApiPort(2);
        (void)CSettings::IsApiPasswordRequired(1);
        (void)CSettings::IsApiPasswordRequired(2);
        (void)CSettings::IsApiEncryption(1);
        (void)CSettings::IsApiEncryption(2);
        (void)CSettings::IsApiCompression(1);
        (void)CSettings::IsApiCompression(2);
        (void)CSettings::GetApiSessionTimeout(1);
        (void)CSettings::GetApiSessionTimeout(2);
        (void)CSettings::GetApiSocketInputLogPath(true);
        (void)CSettings::GetApiSocketOutputLogPath(true);
        (void)CSettings::GetReportingServicePort(1);
        (void)CSettings::GetReportingServicePort(2);
        (void)CSettings::IsReportingServiceEncryption(1);
        (void)CSettings::IsReportingServiceEncryption(2);
        (void)CSettings::IsReportingServiceCompression(1);
        (void)CSettings::IsReportingServiceCompression(2);
        (void)CSettings::GetReportingServiceSocketInputLogPath(true);
        (void)CSettings::GetReportingServiceSocketOutputLogPath(true);
        (void)CSettings::GetExportServicePort(1);
        (void)CSettings::GetExportServicePort(2);
        (void)CSettings::IsExportServiceEncryption(1);
        (void)CSettings::IsExportServiceEncryption(2);
        (void)CSettings::IsExportServiceCompression(1);
        (void)CSettings::IsExportServiceCompression(2);
        (void)CSettings::GetExportServiceSocketInputLogPath(true);
        (void)CSettings::GetExportServiceSocketOutputLogPath(true);
        (void)CSettings::GetAgentMonitoringPort(1);
        (void)CSettings::IsAgentMonitoringEncryption(1);
        (void)CSettings::IsAgentMonitoringCompression(1);
        (void)CSettings::GetAgentMonitoringSocketInputLogPath(true);
        (void)CSettings::GetAgentMonitoringSocketOutputLogPath(true);
        (void)CSettings::GetRecordingManagementPort(1);
        (void)CSettings::GetRecordingManagementPort(2);
        (void)CSettings::IsRecordingManagementEncryption(1);
        (void)CSettings::IsRecordingManagementEncryption(2);
        (void)CSettings::IsRecordingManagementCompression(1);
        (void)CSettings::IsRecordingManagementCompression(2);
        (void)CSettings::GetRecordingManagementSocketInputLogPath(true);
        (void)CSettings::GetRecordingManagementSocketOutputLogPath(true);
        (void)CSettings::GetTspPort();
        (void)CSettings::GetVocatraHost();
        (void)CSettings::GetVocatraPort();
        (void)CSettings::GetVocatraSocketInputLogPath(true);
        (void)CSettings::GetVocatraSocketOutputLogPath(true);
        (void)CSettings::GetSpeechApiAddress();
        (void)CSettings::GetSpeechApiSocketInputLogPath(true);
        (void)CSettings::GetSpeechApiSocketOutputLogPath(true);
        (void)CSettings::GetMonitoringApiPort();
        (void)CSettings::IsMonitoringApiLocalOnly();
        (void)CSettings::GetLogFilePath(true);
        (void)CSettings::GetDebugFilePath(true);
        (void)CSettings::GetDebuggingLevel();
        (void)CSettings::GetDebugFlushInterval();
        (void)CSettings::GetDebugFileInterval();
        (void)CSettings::GetSocketLogRetentionDays();
        (void)CSettings::GetDebugLogRetentionDays();
        (void)CSettings::GetLogErrorAlarmInterval();
        (void)CSettings::IsCompressSocketLogs();
        (void)CSettings::IsCompressDebugLogs();
        (void)CSettings::GetMailConnectionIdleTimeout();
        (void)CSettings::IsQuotedPrintableMail();
        (void)CSettings::GetListMailingLogFolder();
        (void)CSettings::IsIgnoreInvalidDsnBounces();
        (void)CSettings::GetListUpdateStatusDelay();
        (void)CSettings::GetLstFilePath();
        (void)CSettings::IsWriteCallHistoryToAppointment();
        (void)CSettings::IsRestartListsAtStartup();
        (void)CSettings::IsWriteAppointmentHistoryToAppointment();
        (void)CSettings::GetListDatabaseConnectionTimeout();
        (void)CSettings::GetListExternalConnectionTimeout();
        (void)CSettings::GetListQueryTimeout();
        (void)CSettings::GetListLargeQueryTimeout();
        (void)CSettings::IsLstFileExternalProcess();
        (void)CSettings::GetDefaultEncryptedFields();
        (void)CSettings::IsDisableSchedulesOnDuplicate();
        (void)CSettings::GetCatiUpdateArguments();
        (void)CSettings::GetCatiUpdateStyle();
        (void)CSettings::GetTevraFexaUpdateArguments();
        (void)CSettings::GetTevraFexaUpdateStyle();
        (void)CSettings::GetFexaForCEUpdatePath();
        (void)CSettings::GetSupervisorUpdateArguments();
        (void)CSettings::GetSupervisorUpdateStyle();
        (void)CSettings::GetReportingServiceUpdateArguments();
        (void)CSettings::GetWebLiveUpdateArguments();
        (void)CSettings::GetQelUpdateArguments();
        (void)CSettings::GetQelUpdateMode();
        (void)CSettings::GetQelUpdateHour();
        (void)CSettings::GetQelUpdateSourceUrl();
        (void)CSettings::GetAgentMonitoringUpdateArguments();
        (void)CSettings::GetExportServiceUpdateArguments();
        (void)CSettings::GetRecordingManagementUpdateArguments();
        (void)CSettings::GetCatiSetupPath();
        (void)CSettings::GetTevraFexaSetupPath();
        (void)CSettings::GetSupervisorSetupPath();
        (void)CSettings::GetReportingServiceSetupPath();
        (void)CSettings::GetWebLiveSetupPath();
        (void)CSettings::GetQelUpdateLocalPath();
        (void)CSettings::GetAgentMonitoringSetupPath();
        (void)CSettings::GetExportServiceSetupPath();
        (void)CSettings::GetPackagesSetupPath();
        (void)CSettings::GetRecordingManagementSetupPath();
        (void)CSettings::GetClickAndGoSupervisorPath();
        (void)CSettings::GetClickAndGoCatiPath();
        (void)CSettings::IsSettingsImportedInDb();
        (void)CSettings::IsMdiSnapActive();
        (void)CSettings::GetMdiSnapWidth();
        (void)CSettings::IsMdiSnapOnByDefault();
        (void)CSettings::IsAlarmTrayIconShown();
        (void)CSettings::IsMessagesViewTop();
        (void)CSettings::GetMessagesViewLimit();
        (void)CSettings::GetOverviewColorInboundGroup();
        (void)CSettings::GetOverviewColorExternalNumber();
        (void)CSettings::GetOverviewColorProject();
        (void)CSettings::GetOverviewColorAgent();
        (void)CSettings::GetOverviewColorLocation();
        (void)CSettings::GetOverviewColorExit();
        (void)CSettings::GetOverviewColorNotAllowedToView();
        (void)CSettings::GetQueueChartColorAvailable();
        (void)CSettings::GetQueueChartColorPause();
        (void)CSettings::GetQueueChartColorBusy();
        (void)CSettings::GetQueueChartColorOtherGroup();
        (void)CSettings::GetQueueChartColorOutbound();
        (void)CSettings::GetQueueChartColorInactive();
        (void)CSettings::GetQueueChartColorOccupied();
        (void)CSettings::GetQueueChartColorEmpty();
        (void)CSettings::GetAppointmentSpan();
        (void)CSettings::GetVocatraBoardBased();
        (void)CSettings::GetSoftphoneTracePath(true, false);
        // These two getters return their values through a list parameter, so they need a local
        // list to fill.
        CStringList listDsn;
        CSettings::GetHardBounceDsnResults(listDsn);
        CList<LONG, LONG> listIds;
        CSettings::GetRunningLists(listIds);
    };
    readAll();
    // One wrong getter anywhere in the list makes this fail, but the count doesn't say which one.
    EXPECT_EQ(g_nAsserts, 0);
    // A read of an id the catalogue doesn't know leaves an object of unknown type in the registry.
    // The sweep looks for such leftovers and names the id, without depending on the assertion
    // count. It uses GetObject, which gives null for ids that nobody has read, and it stops at
    // 1000, so higher ids would need a larger bound.
    for (LONG nId = 0; nId <= 1000; ++nId) {
        std::shared_ptr<const CGeneralSetting> pSetting = CGeneralSetting::GetObject(nId);
        if (pSetting) {
            EXPECT_NE(pSetting->GetType(), SETTING_TYPE_UNKNOWN) << nId;
        }
    }
}

}  // namespace
