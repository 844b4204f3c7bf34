// The catalogues: every row of the code's one table is made into a setting object and checked against
// the row, then the table is checked against its invariants and a sample of rows written out here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/settings/agentsetting.h"
#include "model/settings/generalsetting.h"
#include "model/settings/settingcatalogue.h"
#include "model/core/stringtable.h"
#include "model/settings/vocatrasetting.h"
#include "xmltestutil.h"

// The file's own namespace keeps its using-directive from the files compiled with it.
namespace settingcataloguetest {

using namespace settingcatalogue;
using xmltest::U8;

namespace {

// Collects the ids whose bits under nMask equal nWanted exactly. With F_VISIBLE | F_CLIENT as the
// mask, 0 finds rows with neither bit and F_CLIENT finds rows open to clients but not visible; a
// plain test for one bit could not tell these apart.
std::set<LONG> FlagIds(UINT nMask, UINT nWanted)
{
    int nCount = 0;
    const SGeneralEntry* pEntries = GetGeneralEntries(nCount);
    std::set<LONG> ids;
    for (int i = 0; i < nCount; ++i) {
        if ((pEntries[i].nFlags & nMask) == nWanted)
            ids.insert(pEntries[i].nId);
    }
    return ids;
}

// Both ends belong to the range, so Range(48, 69) holds 22 ids. A start above the end gives an
// empty set.
std::set<LONG> Range(LONG nFrom, LONG nTo)
{
    std::set<LONG> ids;
    for (LONG n = nFrom; n <= nTo; ++n)
        ids.insert(n);
    return ids;
}

// Compares each row with the object made from it, so it shows that nothing is lost on the way from
// table to setting. It cannot notice a wrong number in the table itself; the sample rows further
// down do that.
TEST(SettingCatalogue, EveryGeneralRowMakesItsObject)
{
    int nCount = 0;
    const SGeneralEntry* pEntries = GetGeneralEntries(nCount);
    for (int i = 0; i < nCount; ++i) {
        const SGeneralEntry& entry = pEntries[i];
        // Adds the id to the message of any failure in this round, as the checks below do not name
        // the row.
        SCOPED_TRACE(entry.nId);
        // The constructor looks up the id and applies the row, so no further call is needed before
        // the checks.
        CGeneralSetting setting(entry.nId);
        EXPECT_EQ(setting.GetObjectType(), 24);
        EXPECT_EQ(setting.GetName(), GetName(entry));
        EXPECT_EQ(setting.GetType(), entry.nType);
        // No value has been set yet, so the typed reads in the switch below return the row's
        // default.
        EXPECT_TRUE(setting.IsDefaultValue());
        EXPECT_EQ(setting.IsVisible(), (entry.nFlags & F_VISIBLE) != 0);
        EXPECT_EQ(setting.IsClientAccessible(), (entry.nFlags & F_CLIENT) != 0);
        EXPECT_EQ(setting.ChangeRequiresRestart(), (entry.nFlags & F_RESTART) != 0);
        EXPECT_EQ(setting.IsDeleted(), (entry.nFlags & F_DELETED) != 0);
        EXPECT_EQ(setting.GetMinValue(), entry.nMin);
        EXPECT_EQ(setting.GetMaxValue(), entry.nMax);
        EXPECT_EQ(setting.GetChoiceCount(), entry.nChoices);
        switch (entry.nType) {
        case SETTING_TYPE_BOOL:
            // A switch has no range, so its limits must be 0, and its default can only be 0 or 1.
            EXPECT_TRUE(entry.nDefault == 0 || entry.nDefault == 1);
            EXPECT_EQ(setting.GetBoolValue(), entry.nDefault != 0);
            EXPECT_EQ(entry.nMin, 0);
            EXPECT_EQ(entry.nMax, 0);
            break;
        case SETTING_TYPE_LONG:
        case SETTING_TYPE_CHOICE:
            EXPECT_LE(entry.nMin, entry.nMax);
            // Setting 1 has a default below its range and reads as the minimum.
            if (entry.nId != 1) {
                EXPECT_EQ(setting.GetLongValue(), entry.nDefault);
            }
            // The number of choices was compared above; this makes sure that each one lies within
            // the row's limits and that its label can be loaded.
            for (int c = 0; c < entry.nChoices; ++c) {
                EXPECT_GE(entry.pChoices[c].nValue, entry.nMin);
                EXPECT_LE(entry.pChoices[c].nValue, entry.nMax);
                EXPECT_FALSE(setting.GetChoiceText(c).IsEmpty());
            }
            break;
        case SETTING_TYPE_STRING:
            // A null default text in the table stands for an empty one.
            EXPECT_EQ(setting.GetStringValue(), CString(entry.pszDefault ? entry.pszDefault : u""));
            EXPECT_EQ(entry.nMax, 0);
            break;
        case SETTING_TYPE_DATETIME:
        case SETTING_TYPE_TIME_OF_DAY:
            // Dates and times do not fit in nDefault, so their default is worked out from the row
            // by GetDefaultDateTime.
            EXPECT_EQ(setting.GetDateTimeValue(), GetDefaultDateTime(entry));
            break;
        default:
            // A row with a type not handled above fails here, so a new type in the table needs its
            // own case in this switch.
            ADD_FAILURE() << "type " << entry.nType;
        }
        // Text id 0 means that the row has no entry in the string table. For the others the row's
        // own text and the string table must agree, so a change to one needs the same change to
        // the other.
        if (entry.nTextId != 0) {
            EXPECT_EQ(LoadStringText(entry.nTextId), CString(entry.pszText));
        }
    }
}

TEST(SettingCatalogue, GeneralTableInvariants)
{
    int nCount = 0;
    const SGeneralEntry* pEntries = GetGeneralEntries(nCount);
    // Adding or removing a row means changing this number. It is asserted because the next lines
    // index the first and the last row.
    ASSERT_EQ(nCount, 289);
    EXPECT_EQ(pEntries[0].nId, 1);
    EXPECT_EQ(pEntries[nCount - 1].nId, 952);
    std::set<std::u16string> names;
    for (int i = 0; i < nCount; ++i) {
        if (i > 0) {
            // Strictly rising ids keep the table sorted and rule out duplicates at the same time.
            EXPECT_LT(pEntries[i - 1].nId, pEntries[i].nId);
        }
        // The insertion reports false when the name is already in the set, so two rows with the
        // same full name fail here.
        EXPECT_TRUE(names.insert(GetName(pEntries[i]).GetString()).second) << pEntries[i].nId;
    }
    // Ids the catalogue does not know: type 0, "Unknown", hidden and closed to clients.
    std::set<LONG> unknown = {0, 9, 902, -5};
    for (const std::set<LONG>& range : {Range(48, 69), Range(73, 79), Range(87, 99), Range(953, 1000)})
        unknown.insert(range.begin(), range.end());
    for (LONG nId : unknown) {
        SCOPED_TRACE(nId);
        CGeneralSetting setting;
        // A default-made setting has no catalogue id, so the id is set first and the lookup is
        // then called by hand to see its result. A failed lookup must leave the object in a closed
        // state.
        setting.SetId(nId);
        EXPECT_FALSE(setting.ApplyCatalogue());
        EXPECT_EQ(setting.GetType(), SETTING_TYPE_UNKNOWN);
        EXPECT_EQ(U8(setting.GetName()), "Unknown");
        EXPECT_FALSE(setting.IsVisible());
        EXPECT_FALSE(setting.IsClientAccessible());
    }
    const std::set<LONG> hidden = {1,   3,   4,   5,   6,   15,  17,  26,  27,  28,  29,  30,  37,
                                   102, 103, 114, 115, 152, 153, 162, 163, 172, 173, 182, 183, 192,
                                   193, 212, 213, 232, 233, 241, 242, 251, 252, 421, 505};
    // A new row with neither flag must be added to this list, which guards against forgetting the
    // flags.
    EXPECT_EQ(FlagIds(F_VISIBLE | F_CLIENT, 0), hidden);
    // These rows are open to clients but not visible: 8, 601 to 614, 616 to 618 and 650 to 661. Id
    // 615 is not among them.
    std::set<LONG> clientOnly = {8, 616, 617, 618};
    for (const std::set<LONG>& range : {Range(601, 614), Range(650, 661)})
        clientOnly.insert(range.begin(), range.end());
    EXPECT_EQ(FlagIds(F_VISIBLE | F_CLIENT, F_CLIENT), clientOnly);
    // The reverse case: visible, but closed to clients.
    EXPECT_EQ(FlagIds(F_VISIBLE | F_CLIENT, F_VISIBLE), (std::set<LONG>{16, 31, 32, 33, 35}));
    EXPECT_EQ(FlagIds(F_DELETED, F_DELETED), (std::set<LONG>{231, 236, 237}));
    // All four secret ids are also in the client-only set above, so clients can reach these
    // settings and depend on the masked form.
    EXPECT_EQ(FlagIds(F_SECRET, F_SECRET), (std::set<LONG>{604, 616, 658, 660}));
}

// The expected values are written out here and not read from the table, so an accidental change of
// a sampled row shows up.
TEST(SettingCatalogue, GeneralSampleRows)
{
    // The flags are spelled as letters in a fixed order: V visible, C client, R restart, D
    // deleted. "VCRD" for 231 therefore means all four.
    struct {
        LONG nId;
        const char* pszName;
        LONG nType;
        LONG nDefault;
        LONG nMin;
        LONG nMax;
        const char* pszFlags;
    } rows[] = {
        {7, "20~QEL ID", 2, 1, 0, 2147483647, "VCR"},
        {10, "4~Time between alarm checks", 2, 2, 0, 60, "VC"},
        {13, "7~SLA refresh rate (ms)", 2, 60000, 1000, 10000000, "VC"},
        {23, "15~Unresponsive time-out (ms)", 2, 10000, 0, 240000, "VC"},
        {24, "16~Predictive dialling time-out (s)", 2, 60, 10, 240, "VC"},
        {38, "350~Recordings|30~Nr of days to keep recording (0 = keep recordings)", 2, 0, -1, 65535, "VC"},
        {39, "17~Global mailing connection idle time-out (s)", 2, 300, 1, 2147483647, "VC"},
        {101, "300~Vocatra|3~Remote port number", 2, 902, 1, 65535, "VCR"},
        {128, "805~Supervisor|Socket 1|7~QelAPI URL", 3, 0, 0, 0, "VC"},
        {129, "805~Supervisor|Socket 2|7~QelAPI URL", 3, 0, 0, 0, "VC"},
        {176, "806~Web|3~Time between \"quota to do\" updates (s)", 2, 60, 0, 3600, "VC"},
        {231, "810~Recording Management Service|Socket 2|Port number", 2, 1965, 0, 65535, "VCRD"},
        {354, "1~Maximum age of results in find call (days)", 2, 100, 1, 2147483647, "VC"},
        {420, "500~Tasks|10~Surveys|8~Delay saving quota running counts (s)", 2, 300, 5, 2147483647, "VC"},
        {513, "400~Lists|Get contact time-out (ms)", 2, 60000, 1000, 7200000, "VC"},
        {515, "400~Lists|Fields to encrypt by default (for new lists)", 6, 0, 0, 2, "VC"},
        {616, "SMTP|Password (Encrypted)", 3, 0, 0, 0, "C"},
        {654, "POP3|Delete unread mail treshold (s)", 2, -1, -1, 2147483647, "C"},
        {660, "POP3|Password (Encrypted)", 3, 0, 0, 0, "C"},
        {702, "910~Auto-Updater|803~CATI|Update style", 6, 2, 0, 2, "VC"},
        {712, "910~Auto-Updater|TevraFexa|Update style", 6, 2, -1, 2, "VC"},
        {782, "909~Qel Auto-Update|3~Update mode", 6, 1, 0, 2, "VC"},
        {807, "803~CATI|4~Softphone trace enable mode", 6, 0, 0, 2, "VC"},
        {822, "801~API|Socket 2|4~Session timeout (min)", 2, 15, 1, 32768, "VC"},
        {952, "930~Click & Go|Cati", 3, 0, 0, 0, "VC"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.nId);
        const SGeneralEntry* pEntry = FindGeneral(row.nId);
        // The row is dereferenced right below, so a missing id has to end the test.
        ASSERT_NE(pEntry, nullptr);
        EXPECT_EQ(U8(GetName(*pEntry)), row.pszName);
        EXPECT_EQ(pEntry->nType, row.nType);
        // Rows of type 3 are texts; their defaults are checked in the second table below.
        if (row.nType != 3) {
            EXPECT_EQ(pEntry->nDefault, row.nDefault);
        }
        EXPECT_EQ(pEntry->nMin, row.nMin);
        EXPECT_EQ(pEntry->nMax, row.nMax);
        std::string strFlags;
        // The order of the pairs sets the order of the letters and must match the strings in the
        // rows.
        for (auto [nFlag, ch] : {std::pair{F_VISIBLE, 'V'}, {F_CLIENT, 'C'}, {F_RESTART, 'R'}, {F_DELETED, 'D'}}) {
            if (pEntry->nFlags & nFlag)
                strFlags += ch;
        }
        EXPECT_EQ(strFlags, row.pszFlags);
    }
    struct {
        LONG nId;
        const char* pszDefault;
    } texts[] = {
        {20, "QEL"},
        {36, "\\CallRecord\\"},
        {503, "[Temp]\\"},
        {514, "5.1;5.2.1;5.3.3;5.3.4;5.5;5.6;5.7"},
        {652, "qx"},
        {701, "/SP- /silent /noicons"},
        {741, "/SP- /verysilent /noicons"},
        {914, "\\AnonymizedCallsServer\\"},
    };
    // Reading through a setting object also covers the step from the row's text to the value that
    // a caller gets.
    for (const auto& text : texts)
        EXPECT_EQ(U8(CGeneralSetting(text.nId).GetStringValue()), text.pszDefault) << text.nId;

    CGeneralSetting choices(712);
    ASSERT_EQ(choices.GetChoiceCount(), 3);
    // Index 0 holds value 2: choices keep the order of the table, which is not the order of their
    // values. Code that takes an index for a value would pick the wrong choice.
    EXPECT_EQ(choices.GetChoiceValue(0), 2);
    EXPECT_EQ(U8(choices.GetChoiceText(2)), "Ask if update should be executed");
    EXPECT_EQ(U8(CGeneralSetting(515).GetChoiceTextOfValue(2)), "All fields (except imports of quota questions)");

    CGeneralSetting start(108);
    CGeneralSetting end(109);
    EXPECT_EQ(U8(start.GetTimeOfDayText()), "00:00");
    // The default ends at 23:59:59. The hour and minute text would hide the seconds, so the date
    // value is compared.
    EXPECT_EQ(end.GetDateTimeValue(), CSettingBase::MakeTimeOfDay(23, 59, 59));
    // This date setting has no default date, which reads as a null date and not as some zero day.
    EXPECT_EQ(CGeneralSetting(5).GetDateTimeValue().GetStatus(), COleDateTime::null);
    // Covers the setting that the row test leaves out: its default lies below the range, and the
    // minimum of 0 is returned.
    EXPECT_EQ(CGeneralSetting(1).GetLongValue(), 0);
}

TEST(SettingCatalogue, ReapplyingKeepsTheValueAndEachChoiceOnce)
{
    // Each of these settings has three choices. Applying the row a second time must replace the
    // labels and not append them, which would give six, and it must leave the value 1 and its mark
    // alone.
    for (LONG nId : {515, 702, 712, 732, 782, 807}) {
        CGeneralSetting setting(nId);
        setting.SetLongValue(1);
        setting.SetDeleted(false);
        EXPECT_TRUE(setting.ApplyCatalogue());
        EXPECT_EQ(setting.GetChoiceCount(), 3) << nId;
        EXPECT_EQ(setting.GetLongValue(), 1);
        EXPECT_FALSE(setting.IsDefaultValue());
    }
    // The deleted mark of a new object comes from the F_DELETED flag of its row.
    CGeneralSetting deleted(236);
    EXPECT_TRUE(deleted.IsDeleted());
}

TEST(SettingCatalogue, PerUserAndTelephonyServerTables)
{
    // There is no minimum column because every row here starts at 0. The colours have the maximum
    // 16777216, which is 0x1000000, so each three-byte value up to 0xFFFFFF fits.
    struct {
        LONG nId;
        const char* pszName;
        LONG nType;
        LONG nDefault;
        LONG nMax;
    } rows[] = {
        {1, "SettingsImportedInDB", 1, 0, 0},
        {500, "Options_MDISnapActive", 1, 1, 0},
        {501, "Options_MDISnapWidth", 2, 15, 100},
        {502, "Options_MDISnapOnByDefault", 1, 1, 0},
        {525, "Alarms_ShowTrayIcon", 1, 1, 0},
        {650, "MessagesView_ViewTop", 1, 1, 0},
        {651, "MessagesView_ViewLimit", 2, 100, 10000},
        {700, "OverviewColor_InboundGroup", 2, 0xFF80FF, 16777216},
        {701, "OverviewColor_ExternalNumber", 2, 0x808040, 16777216},
        {702, "OverviewColor_Project", 2, 0x80FF80, 16777216},
        {703, "OverviewColor_Agent", 2, 0x80FFFF, 16777216},
        {704, "OverviewColor_Location", 2, 0x0080FF, 16777216},
        {705, "OverviewColor_Exit", 2, 0x2040FF, 16777216},
        {706, "OverviewColor_NotAllowedToView", 2, 0x20392F, 16777216},
        {750, "QueueChartColor_Available", 2, 0x00C000, 16777216},
        {751, "QueueChartColor_Pause", 2, 0x00FFFF, 16777216},
        {752, "QueueChartColor_Busy", 2, 0x0000FF, 16777216},
        {753, "QueueChartColor_Othergroup", 2, 0x3399FF, 16777216},
        {754, "QueueChartColor_Outbound", 2, 0xFF0000, 16777216},
        {755, "QueueChartColor_Inactive", 2, 0xC0C0C0, 16777216},
        {756, "QueueChartColor_Occupied", 2, 0x0000FF, 16777216},
        {757, "QueueChartColor_Empty", 2, 0xE1E1E1, 16777216},
        {800, "Settings_AppointmentSpan", 2, 30, 10000000},
        {1000, "Settings_ToolbarOnTop", 1, 0, 0},
    };
    // Only the count is needed. Together with the loop it proves that the per-user table holds
    // exactly the rows listed above, so a new row must be added here too.
    int nCount = 0;
    GetAgentEntries(nCount);
    EXPECT_EQ(nCount, static_cast<int>(std::size(rows)));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.nId);
        CAgentSetting setting(row.nId);
        EXPECT_EQ(setting.GetObjectType(), 34);
        EXPECT_EQ(U8(setting.GetName()), row.pszName);
        EXPECT_EQ(setting.GetType(), row.nType);
        EXPECT_EQ(setting.GetMinValue(), 0);
        EXPECT_EQ(setting.GetMaxValue(), row.nMax);
        EXPECT_FALSE(setting.IsVisible());
        // The typed reads must match the type, since reading a value through the wrong one counts
        // as an internal error.
        if (row.nType == 1) {
            EXPECT_EQ(setting.GetBoolValue(), row.nDefault != 0);
        } else {
            EXPECT_EQ(setting.GetLongValue(), row.nDefault);
        }
    }
    CAgentSetting snap(501);
    // 150 lies above the maximum of 100 for this width and is cut to it, so the limits of the
    // per-user table work like those of the general one.
    snap.SetLongValue(150);
    EXPECT_EQ(snap.GetLongValue(), 100);
    // Most of these ids are direct neighbours of listed ones, such as 499 and 503 around 500 to
    // 502, so a lookup that is off by one would be caught.
    for (LONG nId : {0, 2, 499, 503, 524, 526, 649, 652, 699, 707, 749, 758, 799, 801, 999, 1001}) {
        CAgentSetting unknown(nId);
        EXPECT_EQ(unknown.GetType(), SETTING_TYPE_UNKNOWN) << nId;
        EXPECT_EQ(U8(unknown.GetName()), "Unknown");
        EXPECT_FALSE(unknown.IsVisible());
    }

    CVocatraSetting board(1);
    EXPECT_EQ(board.GetObjectType(), 37);
    EXPECT_EQ(U8(board.GetName()), "IsVocatraBoardBased");
    EXPECT_TRUE(board.GetBoolValue());
    EXPECT_FALSE(board.IsVisible());
    // This class is written to XML under the name of its base, while a general setting uses its
    // own name, GeneralSetting. Code that reads or writes the XML has to keep that difference.
    EXPECT_EQ(U8(board.GetXmlClassName()), "SettingBase");
    // Id 2 is not in the telephony server's table, so the lookup falls back to the unknown type
    // here as well.
    EXPECT_EQ(CVocatraSetting(2).GetType(), SETTING_TYPE_UNKNOWN);
}

}  // namespace

}  // namespace settingcataloguetest
