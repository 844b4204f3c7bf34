// The management part of a rights profile: the rights of supervisors and administrators per object kind
// and per object, in both modes, the call records they may see, the rights of objects they create, the
// completion of an incoming version, and the part's archive and XML forms.
#include <gtest/gtest.h>

#include "model/core/objecttype.h"
#include "model/rights/restrictionmanagement.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using rightstest::CRelations;
using rightstest::Ids;
using xmltest::AssertsInDebug;
using xmltest::g_nAsserts;
using xmltest::Parse;
using xmltest::U8;

namespace {

class ManagementRightsTest : public xmltest::CAssertCounter {};

}  // namespace

// One table is asked twice on the same object, before and after four flags are switched on, so
// each row shows whether its kind depends on a flag. No option settings are stored at any point,
// which is why the agent row is refused both times.
TEST_F(ManagementRightsTest, FlagKindsFollowTheirFlagsAndTheRestTheTable)
{
    CRestrictionManagement management;
    // With the module flag, module 99 may be viewed but not edited, while 100 may be edited.
    // Setting 81 can be viewed with no flag, setting 3 cannot. Setting 7777 with option 5 passes
    // too: with the general flag on, the id is not checked for existence.
    struct {
        const char* pszCase;
        LONG nOption;
        SHORT nType;
        LONG nId;
        bool bWithoutFlags;
        bool bWithFlags;
    } const cases[] = {
        {"agent", 1, ObjectTypeCode(EObjectType::Agent), 5, false, false},
        {"system module, view", 1, ObjectTypeCode(EObjectType::Module), 99, false, true},
        {"system module, edit", 2, ObjectTypeCode(EObjectType::Module), 99, false, false},
        {"user module, edit", 2, ObjectTypeCode(EObjectType::Module), 100, false, true},
        {"viewable setting, view", 1, ObjectTypeCode(EObjectType::GeneralSetting), 81, true, true},
        {"viewable setting, edit", 2, ObjectTypeCode(EObjectType::GeneralSetting), 81, false, true},
        {"other setting, view", 1, ObjectTypeCode(EObjectType::GeneralSetting), 3, false, true},
        {"setting that does not exist", 5, ObjectTypeCode(EObjectType::GeneralSetting), 7777, false, true},
        {"web connection", 9, ObjectTypeCode(EObjectType::WebConnection), 1, false, true},
        {"database connection", 2, ObjectTypeCode(EObjectType::DatabaseConnectionConfiguration), 1, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bWithoutFlags, management.HasRight(c.nOption, c.nType, c.nId)) << c.pszCase;
    management.SetAllowViewEditModules(true);
    management.SetAllowGeneralChanges(true);
    management.SetAllowViewWebConnections(true);
    management.SetAllowViewEditDatabaseConnectionConfigurations(true);
    for (const auto& c : cases)
        EXPECT_EQ(c.bWithFlags, management.HasRight(c.nOption, c.nType, c.nId)) << c.pszCase;
    for (LONG nId : {2, 7, 19, 81, 82, 83, 84, 85, 86})
        EXPECT_TRUE(CRestrictionManagement::IsAlwaysViewableSetting(nId)) << nId;
    EXPECT_FALSE(CRestrictionManagement::IsAlwaysViewableSetting(80));
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ManagementRightsTest, PerObjectRightsByKind)
{
    CRelations relations;
    CRestrictionManagement management;
    // The fourth argument is the normal answer, and the ids are exceptions that get the opposite.
    // Option 1 allows agents except 5; option 5 refuses them except 5.
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Agent), false, true, Ids({5}));
    management.SetOptionSettings(5, ObjectTypeCode(EObjectType::Agent), false, false, Ids({5}));
    // Stored under the script task kind but read below as survey task and as task, so writing and
    // reading both map to the tasks' shared entry.
    management.SetOptionSettings(9, ObjectTypeCode(EObjectType::VBScriptTask), false, true, Ids({}));
    // The bare 2 is the type code of agents. IsObjectAllowed takes kind and id and asks for option
    // 1, whereas HasRight takes the option first; the arguments are plain numbers, so a swap would
    // compile.
    EXPECT_FALSE(management.IsObjectAllowed(2, 5));
    EXPECT_TRUE(management.IsObjectAllowed(2, 6));
    EXPECT_TRUE(management.HasRight(5, 2, 5));
    EXPECT_FALSE(management.HasRight(5, 2, 6));
    EXPECT_FALSE(management.IsObjectEditable(2, 6));
    // Every task kind reads the tasks' entry.
    EXPECT_TRUE(management.HasRight(9, ObjectTypeCode(EObjectType::SurveyTask), 3));
    EXPECT_TRUE(management.HasRight(9, ObjectTypeCode(EObjectType::Task), 3));
    // A job link or speech job link whose relations cannot be resolved grants nothing.
    EXPECT_FALSE(management.HasRight(1, ObjectTypeCode(EObjectType::JobLink), 8));
    EXPECT_FALSE(management.HasRight(1, ObjectTypeCode(EObjectType::SpeechJobLink), 8));
    EXPECT_EQ(0, g_nAsserts);

    // Jobs are never asked directly; an invalid mode grants nothing.
    EXPECT_FALSE(management.HasRight(1, ObjectTypeCode(EObjectType::Job), 3));
    EXPECT_GE(g_nAsserts, AssertsInDebug(1));
    // The job question may assert more than once, so the counter is set back to let the next check
    // be exact.
    g_nAsserts = 0;
    management.SetObjectRestrictionType(2);
    // Agent 6 was allowed under option 1 in the default mode, so the refusal comes from the
    // invalid mode 2 alone.
    EXPECT_FALSE(management.HasRight(1, 2, 6));
    EXPECT_EQ(AssertsInDebug(1), g_nAsserts);
}

TEST_F(ManagementRightsTest, OutboundGroupModeFollowsEachObjectsGroup)
{
    // The relations form chains that end at a group: location 30 leads to agent 17 and group 3,
    // list 40 leads to task 20 and group 3. Agent 19 has -1, which means no group.
    CRelations relations;
    relations.AddGroup(3, 20);
    relations.AddGroup(4, 21);
    relations.m_agentGroups = {{17, 3}, {18, 4}, {19, -1}};
    relations.m_locationAgents[30] = 17;
    relations.m_listTasks[40] = 20;
    CRestrictionManagement management;
    // All four kind-level rights are granted to agents here so that the loop at the end, where
    // agents are code 2, proves that the mode overrides them.
    management.SetObjectSettings(ObjectTypeCode(EObjectType::Agent), true, true, true, true);
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::OutboundGroup), false, false, Ids({3}));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Report), false, true, Ids({}));
    management.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
    // The inbound group has the same id 3 as the visible outbound group, which shows that an id is
    // not matched across kinds. Reports do not hang on a group and keep using their own entry.
    struct {
        const char* pszCase;
        SHORT nType;
        LONG nId;
        bool bVisible;
    } const cases[] = {
        {"agent of group 3", ObjectTypeCode(EObjectType::Agent), 17, true},
        {"agent of group 4", ObjectTypeCode(EObjectType::Agent), 18, false},
        {"agent without group", ObjectTypeCode(EObjectType::Agent), 19, false},
        {"location of an agent of group 3", ObjectTypeCode(EObjectType::Location), 30, true},
        {"task of group 3", ObjectTypeCode(EObjectType::SurveyTask), 20, true},
        {"list of that task", ObjectTypeCode(EObjectType::ContactList), 40, true},
        {"group 3 itself", ObjectTypeCode(EObjectType::OutboundGroup), 3, true},
        {"inbound group", ObjectTypeCode(EObjectType::InboundGroup), 3, false},
        {"report, by its own entry", ObjectTypeCode(EObjectType::Report), 9, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.bVisible, management.IsObjectAllowed(c.nType, c.nId)) << c.pszCase;
    for (SHORT nType : {2, 25, 27, 31, 40, 43, 110, 111, 112, 18, 44, 13}) {
        EXPECT_FALSE(management.GetAllowNew(nType)) << nType;
        EXPECT_FALSE(management.GetAllowDelete(nType)) << nType;
        EXPECT_FALSE(management.GetAllowViewDefault(nType)) << nType;
        EXPECT_FALSE(management.GetAllowEditDefault(nType)) << nType;
    }
    EXPECT_EQ(0, g_nAsserts);
}

TEST_F(ManagementRightsTest, KindLevelRightsByObjectType)
{
    CRestrictionManagement management;
    // The speech job's rights, new but not delete, are there for the speech job link, which has no
    // settings of its own and answers with the same pair.
    management.SetObjectSettings(ObjectTypeCode(EObjectType::SpeechJob), true, false, false, false);
    management.SetObjectSettings(ObjectTypeCode(EObjectType::Agent), false, true, true, false);
    // The table mixes three sources of an answer. The first six kinds are closed while the flags
    // are off, the next four are open without an entry, and the speech job link and the agents go
    // by stored settings.
    struct {
        SHORT nType;
        bool bNew;
        bool bDelete;
    } const withoutFlags[] = {
        {ObjectTypeCode(EObjectType::BlackList), false, false},
        {ObjectTypeCode(EObjectType::PredefinedMessage), false, false},
        {ObjectTypeCode(EObjectType::ReportFieldType), false, false},
        {ObjectTypeCode(EObjectType::Module), false, false},
        {ObjectTypeCode(EObjectType::DatabaseConnectionConfiguration), false, false},
        {ObjectTypeCode(EObjectType::Recording), false, false},
        {ObjectTypeCode(EObjectType::JobLink), true, true},
        {ObjectTypeCode(EObjectType::JobSchedule), true, true},
        {ObjectTypeCode(EObjectType::ContactListJobEmail), true, true},
        {ObjectTypeCode(EObjectType::ContactListJobSwitchContactMode), true, true},
        {ObjectTypeCode(EObjectType::SpeechJobLink), true, false},
        {ObjectTypeCode(EObjectType::Agent), false, true},
    };
    for (const auto& c : withoutFlags) {
        EXPECT_EQ(c.bNew, management.GetAllowNew(c.nType)) << c.nType;
        EXPECT_EQ(c.bDelete, management.GetAllowDelete(c.nType)) << c.nType;
    }
    management.SetAllowGeneralChanges(true);
    management.SetAllowViewEditModules(true);
    management.SetAllowViewEditDatabaseConnectionConfigurations(true);
    management.SetAllowDeleteRecordings(true);
    for (SHORT nType : {25, 27, 31, 18, 44}) {
        EXPECT_TRUE(management.GetAllowNew(nType)) << nType;
        EXPECT_TRUE(management.GetAllowDelete(nType)) << nType;
    }
    // The delete flag does not open creation: recordings can be deleted with it, but GetAllowNew
    // still refuses them.
    EXPECT_FALSE(management.GetAllowNew(ObjectTypeCode(EObjectType::Recording)));
    EXPECT_TRUE(management.GetAllowDelete(ObjectTypeCode(EObjectType::Recording)));
    EXPECT_TRUE(management.GetAllowViewDefault(ObjectTypeCode(EObjectType::Agent)));
    EXPECT_FALSE(management.GetAllowEditDefault(ObjectTypeCode(EObjectType::Agent)));
    // The kind-level overrides also answer the table's own question of any right.
    EXPECT_TRUE(management.HasAnyRight(ObjectTypeCode(EObjectType::JobLink)));
    management.SetObjectRestrictionType(CRestrictionManagement::RESTRICT_BY_OUTBOUND_GROUP);
    EXPECT_FALSE(management.HasAnyRight(ObjectTypeCode(EObjectType::JobLink)));
}

// IsCallVisible answers whether the call may be shown and also edits it: a reference the holder
// may not see is overwritten with -1. It therefore has to run before the field comparisons, and
// the cases cannot be const.
TEST_F(ManagementRightsTest, CallRecordsShowOnlyWhatMayBeSeen)
{
    CRestrictionManagement management;
    // -7 is granted like 5, so the second row fails because the id is not above 0 and not for want
    // of the right.
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Agent), false, false, Ids({5, -7}));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::InboundGroup), false, false, Ids({2}));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Task), false, false, Ids({30}));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::InboundNumber), false, false, Ids({40}));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::ContactList), false, false, Ids({50}));
    using CCall = CRestrictionManagement::CCallReferences;
    // The fields of a call are agents, inbound groups, outbound groups, task, inbound number and
    // contact list. In the first row agent 5 makes the call visible, agent 6 turns into -1 in its
    // place so the list keeps its length, and task 31 is blanked. In the fifth row task 30 is
    // permitted and stays, but beside an agent who may not be seen it cannot make the call
    // visible.
    struct {
        const char* pszCase;
        CCall call;
        bool bVisible;
        CCall blanked;
    } cases[] = {
        {"visible agent", {{5, 6}, {}, {}, 31, -1, -1}, true, {{5, -1}, {}, {}, -1, -1, -1}},
        {"visible agent with an id not above 0", {{-7}, {}, {}, -1, -1, -1}, false, {{-7}, {}, {}, -1, -1, -1}},
        {"visible inbound group", {{}, {2, 3}, {4}, -1, -1, -1}, true, {{}, {2, -1}, {-1}, -1, -1, -1}},
        {"no agents, visible task", {{}, {}, {}, 30, -1, -1}, true, {{}, {}, {}, 30, -1, -1}},
        {"agents hide the task", {{6}, {}, {}, 30, -1, -1}, false, {{-1}, {}, {}, 30, -1, -1}},
        {"visible number", {{}, {}, {}, 31, 40, 50}, true, {{}, {}, {}, -1, 40, 50}},
        {"list, number hidden", {{}, {}, {}, -1, 41, 50}, true, {{}, {}, {}, -1, -1, 50}},
        {"hidden list", {{}, {}, {}, -1, -1, 51}, false, {{}, {}, {}, -1, -1, -1}},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.bVisible, management.IsCallVisible(c.call)) << c.pszCase;
        EXPECT_EQ(c.blanked.arrAgentIds, c.call.arrAgentIds) << c.pszCase;
        EXPECT_EQ(c.blanked.arrInboundGroupIds, c.call.arrInboundGroupIds) << c.pszCase;
        EXPECT_EQ(c.blanked.arrOutboundGroupIds, c.call.arrOutboundGroupIds) << c.pszCase;
        EXPECT_EQ(c.blanked.nTaskId, c.call.nTaskId) << c.pszCase;
        EXPECT_EQ(c.blanked.nInboundNumberId, c.call.nInboundNumberId) << c.pszCase;
        EXPECT_EQ(c.blanked.nContactListId, c.call.nContactListId) << c.pszCase;
    }
}

TEST_F(ManagementRightsTest, NewObjectsGetTheRightsOfOwnObjects)
{
    CRestrictionManagement management;
    // The third argument is the right on own objects, the fourth the right in general. For options
    // 1 and 2 the two differ; option 9 refuses both.
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Task), true, false, Ids({}));
    management.SetOptionSettings(2, ObjectTypeCode(EObjectType::Task), true, false, Ids({3}));
    management.SetOptionSettings(9, ObjectTypeCode(EObjectType::Task), false, false, Ids({}));
    // The new id 8 becomes an exception where own and general right differ, so options 1 and 2 now
    // grant it and option 9 does not. The script task kind is mapped to the tasks' entry.
    EXPECT_TRUE(management.AdjustForNewObject(ObjectTypeCode(EObjectType::VBScriptTask), 8));
    EXPECT_TRUE(management.HasRight(1, ObjectTypeCode(EObjectType::Task), 8));
    EXPECT_TRUE(management.HasRight(2, ObjectTypeCode(EObjectType::Task), 8));
    EXPECT_FALSE(management.HasRight(9, ObjectTypeCode(EObjectType::Task), 8));
    // Again, or on a kind whose options all agree, or on a kind without entry: nothing changes.
    const CRestrictionManagement before(management);
    EXPECT_FALSE(management.AdjustForNewObject(ObjectTypeCode(EObjectType::Task), 8));
    management.SetOptionSettings(1, ObjectTypeCode(EObjectType::Agent), true, true, Ids({}));
    // Taken after the agents' entry is added, so that equality proves the refused calls left
    // nothing behind. The earlier copy lacks that entry and must differ.
    const CRestrictionManagement withAgents(management);
    EXPECT_FALSE(management.AdjustForNewObject(ObjectTypeCode(EObjectType::Agent), 8));
    EXPECT_FALSE(management.AdjustForNewObject(ObjectTypeCode(EObjectType::Project), 8));
    EXPECT_TRUE(management == withAgents);
    EXPECT_FALSE(management == before);
}

TEST_F(ManagementRightsTest, IncomingVersionsAreCompletedFromTheStoredOne)
{
    CRestrictionManagement stored;
    stored.SetOptionSettings(1, 2, false, true, Ids({}));
    stored.SetOptionSettings(1, 7, false, true, Ids({}));
    stored.SetOptionSettings(1, 10, false, true, Ids({4}));
    stored.SetChanged(10, true);
    stored.SetAllowGeneralChanges(true);

    CRestrictionManagement incoming;
    incoming.SetOptionSettings(1, 2, false, false, Ids({}));
    // SetOptionSettings does not mark a kind as changed; SetChanged does, and FillUndefinedFrom
    // takes the mark as the sign that the incoming version defines the kind.
    incoming.SetChanged(2, true);                              // defined here: kept
    incoming.SetOptionSettings(1, 7, false, false, Ids({}));  // not defined: taken from the stored one
    incoming.SetOptionSettings(1, 30, false, true, Ids({}));  // only here: kept
    // Kind 2 keeps its refusal, kind 7 turns to the stored permission, kind 10 is copied over with
    // its mark, and kind 30, unknown to the stored version, stays.
    incoming.FillUndefinedFrom(stored);
    EXPECT_FALSE(incoming.IsAllowed(1, 2));
    EXPECT_TRUE(incoming.IsAllowed(1, 7));
    EXPECT_TRUE(incoming.IsAllowed(1, 10));
    EXPECT_TRUE(incoming.IsChanged(10));
    EXPECT_TRUE(incoming.IsAllowed(1, 30));
    // The flags are not completed: the stored version has general changes on, and the incoming one
    // stays off.
    EXPECT_FALSE(incoming.GetAllowGeneralChanges());

    // A change of mode marks every kind defined; setting the same mode changes nothing.
    CRestrictionManagement same(stored);
    // The stored version marks kind 10, so the marks are cleared before the next check looks for
    // new ones.
    same.ResetChanged();
    same.SetObjectRestrictionType(0);
    EXPECT_FALSE(same.IsAnyChanged(2, 7, 10, -1, -1, -1));
    same.SetObjectRestrictionType(1);
    EXPECT_TRUE(same.IsChanged(2) && same.IsChanged(7) && same.IsChanged(10));
    EXPECT_EQ(1, same.GetObjectRestrictionType());
}

// The archive holds the mode, the flags and the option table. Change marks and the supervisor part
// are left out, so both are set here and must be missing after reading back.
TEST_F(ManagementRightsTest, ArchiveFormCarriesModeFlagsAndTableOnly)
{
    CRestrictionManagement management;
    management.SetObjectRestrictionType(1);
    management.SetAllowGeneralChanges(true);
    management.SetAllowDirectAccessData(true);
    management.SetEnvironmentEnableWeb(false);
    management.SetOptionSettings(1, 2, false, true, Ids({3}));
    management.SetChanged(2, true);
    management.GetSupervisor().SetFileTransferQelRootPath(u"/data");
    const std::vector<BYTE> bytes = rightstest::Store(management);
    // The mode takes four bytes, lowest first. Of the 14 flag bytes, the first is general changes
    // and the last direct access; of the five after them, the fourth is the web switch, turned off
    // above.
    const std::vector<BYTE> head = {1, 0, 0, 0,                                         // mode
                                    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,           // 14 flags
                                    1, 1, 1, 0, 1};                                      // capi, in, out, web, coding
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(head, std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(head.size())));
    // The head has 4 + 14 + 5 = 23 bytes. The table with one kind, one option and one exception
    // adds 28, which makes 51 and leaves no room for the supervisor path.
    EXPECT_EQ(head.size() + 4 + 2 + 4 + 4 + 4 + 2 + 4 + 4, bytes.size());

    CRestrictionManagement read;
    rightstest::Load(read, bytes);
    EXPECT_FALSE(read == management);
    management.ResetChanged();
    management.GetSupervisor().SetFileTransferQelRootPath(CString());
    EXPECT_TRUE(read == management);

    CRestrictionManagement cut;
    // One byte short makes reading throw, and the target must still equal a fresh object, with no
    // half-read values left.
    EXPECT_THROW(rightstest::Load(cut, std::vector<BYTE>(bytes.begin(), bytes.end() - 1)), CArchiveException);
    EXPECT_TRUE(cut == CRestrictionManagement());
}

TEST_F(ManagementRightsTest, EqualityCoversModeFlagsSupervisorAndTable)
{
    using CChange = void (*)(CRestrictionManagement&);
    // Each function changes one thing on a fresh object. The lambdas capture nothing, so they
    // convert to plain function pointers. The environment switches are set to false because they
    // start as true. A member added to the class needs its own row here, or an equality or copy
    // that forgets it goes unnoticed.
    const CChange changes[] = {
        [](CRestrictionManagement& m) { m.SetObjectRestrictionType(1); },
        [](CRestrictionManagement& m) { m.SetAllowGeneralChanges(true); },
        [](CRestrictionManagement& m) { m.SetAllowChangeLoggingSettings(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewLoggingSettings(true); },
        [](CRestrictionManagement& m) { m.SetAllowStopAnyReport(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewAlarms(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewRecordings(true); },
        [](CRestrictionManagement& m) { m.SetAllowDeleteRecordings(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewLiveCalls(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewWebConnections(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewEditModules(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewAuthTokens(true); },
        [](CRestrictionManagement& m) { m.SetAllowEditAuthTokens(true); },
        [](CRestrictionManagement& m) { m.SetAllowViewEditDatabaseConnectionConfigurations(true); },
        [](CRestrictionManagement& m) { m.SetAllowDirectAccessData(true); },
        [](CRestrictionManagement& m) { m.SetEnvironmentEnableCapi(false); },
        [](CRestrictionManagement& m) { m.SetEnvironmentEnableInbound(false); },
        [](CRestrictionManagement& m) { m.SetEnvironmentEnableOutbound(false); },
        [](CRestrictionManagement& m) { m.SetEnvironmentEnableWeb(false); },
        [](CRestrictionManagement& m) { m.SetEnvironmentEnableCoding(false); },
        [](CRestrictionManagement& m) { m.GetSupervisor().SetEnableFileTransferQel(true); },
        [](CRestrictionManagement& m) { m.SetOptionSettings(4, 2, false, true, Ids({})); },
    };
    const CRestrictionManagement base;
    int nChange = 0;
    for (CChange pfnChange : changes) {
        CRestrictionManagement other;
        pfnChange(other);
        EXPECT_FALSE(other == base) << nChange;
        EXPECT_FALSE(base.IsEqual(&other)) << nChange;
        // A copy that loses the changed member would equal base rather than other.
        CRestrictionManagement copy(other);
        EXPECT_TRUE(copy == other) << nChange++;
    }
}

TEST_F(ManagementRightsTest, XmlFormAndDifferences)
{
    CRestrictionManagement management;
    management.SetAllowStopAnyReport(true);
    management.SetOptionSettings(1, 2, false, true, Ids({}));
    const std::string strXml = U8(CXmlSerializable::ObjectToXml(&management));
    // The whole text is compared, so attribute order counts: attributes are in alphabetical order,
    // and a new one has to be added here at its place. Defaults are written too, such as the
    // environment switches at true and LocationSelectionMode at 2.
    EXPECT_EQ("<RestrictionManagement AllowChangeLoggingSettings=\"false\" AllowDeleteRecordings=\"false\" "
              "AllowDirectAccessData=\"false\" AllowEditAuthTokens=\"false\" AllowGeneralChanges=\"false\" "
              "AllowStopAnyReport=\"true\" AllowViewAlarms=\"false\" AllowViewAuthTokens=\"false\" "
              "AllowViewEditDatabaseConnectionConfigurations=\"false\" AllowViewEditModules=\"false\" "
              "AllowViewLiveCalls=\"false\" AllowViewLoggingSettings=\"false\" AllowViewRecordings=\"false\" "
              "AllowViewWebConnections=\"false\" EnvironmentEnableCapi=\"true\" EnvironmentEnableCoding=\"true\" "
              "EnvironmentEnableInbound=\"true\" EnvironmentEnableOutbound=\"true\" EnvironmentEnableWeb=\"true\" "
              "ObjectRestrictionType=\"0\"><RestrictionObjectSettings><RestrictionObjectSetting "
              "AllowDelete=\"false\" AllowEditDefault=\"false\" AllowNew=\"false\" AllowViewDefault=\"false\" "
              "QelObjectType=\"2\"><RestrictionOptionSettings><RestrictionOptionSetting Allowed=\"true\" "
              "AllowedWithOwnRestriction=\"false\" RestrictionOption=\"1\"><ObjectExceptions Ids=\"\" />"
              "</RestrictionOptionSetting></RestrictionOptionSettings></RestrictionObjectSetting>"
              "</RestrictionObjectSettings><RestrictionSupervisor AllowViewQueueOccupation=\"false\" "
              "EnableFileTransferQel=\"false\" FileTransferQelRootPath=\"\" LocationSelectionMode=\"2\" />"
              "</RestrictionManagement>",
              strXml);
    CRestrictionManagement read;
    read.LoadFromXml(Parse(CString::FromUtf8(strXml)).get());
    read.ResetChanged();
    EXPECT_TRUE(read == management);

    // A difference carries the changed table or supervisor part whole.
    CRestrictionManagement changed(management);
    EXPECT_TRUE(CXmlSerializable::WriteDeltaXml(&changed, &management).IsEmpty());
    // The exception list writes a comma after each id, so {6} becomes "6,".
    changed.SetOptionSettings(1, 2, false, true, Ids({6}));
    std::string strDelta = U8(CXmlSerializable::WriteDeltaXml(&changed, &management));
    EXPECT_NE(std::string::npos, strDelta.find("<ObjectExceptions Ids=\"6,\" />")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("RestrictionSupervisor")) << strDelta;
    CRestrictionManagement console(management);
    // The supervisor's mode starts at 2, so 0 is a real change. The rest equals management, and
    // the option table must stay out of the difference.
    console.GetSupervisor().SetLocationSelectionMode(0);
    strDelta = U8(CXmlSerializable::WriteDeltaXml(&console, &management));
    EXPECT_NE(std::string::npos, strDelta.find("<RestrictionSupervisor ")) << strDelta;
    EXPECT_EQ(std::string::npos, strDelta.find("RestrictionObjectSettings")) << strDelta;
}
