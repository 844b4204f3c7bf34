// Inbound numbers, e-mail boxes and web boxes in the configuration database: the entry points through which
// contacts reach the centre; and the web-interviewing servers with the web connections they belong to. Their skill requirements live in the object-skill tables; older databases hold
// them as text columns in the kind's own row, which a load converts once (the object is saved at once, and
// the text columns themselves are never changed).
#include <algorithm>
#include <memory>
#include <vector>

#include "model/core/objecttype.h"
#include "model/groups/emailbox.h"
#include "model/groups/inboundnumber.h"
#include "model/groups/web.h"
#include "model/groups/webconnection.h"
#include "model/groups/webserver.h"
#include "model/rights/skill.h"
#include "server/configdb/configload.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/configreferences.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qryemailbox.h"
#include "server/configdb/qryinboundnumber.h"
#include "server/configdb/qryweb.h"
#include "server/configdb/qrywebconnection.h"
#include "server/configdb/qrywebservers.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The object-skill codes of the entry points.
constexpr SHORT kInboundNumberSkills = 14;
// The code is passed with the object's Id on each skill read and save. A load and a save of the
// same kind must use the same code, or the saved requirements would not be found again.
constexpr SHORT kEmailBoxSkills = 8;
// A web box has two requirement lists under one Id, one for chat and one for call-me; only these
// two codes keep them apart.
constexpr SHORT kWebChatSkills = 91;
constexpr SHORT kWebCallMeSkills = 92;

// Names the key column and the members for the Id, the deleted mark and the dates, which
// SaveObjectRecord gets apart from the fill function. The fill functions of the saves below
// therefore set only the remaining columns.
const CObjectColumns<CQryInboundNumber> kNumberColumns = {u"InboundNumberID", &CQryInboundNumber::m_InboundNumberID,
                                                          &CQryInboundNumber::m_Deleted, &CQryInboundNumber::m_CreationTime,
                                                          &CQryInboundNumber::m_LastModificationTime};
const CObjectColumns<CQryEmailBox> kBoxColumns = {u"EMailboxID", &CQryEmailBox::m_EMailboxID, &CQryEmailBox::m_Deleted,
                                                  &CQryEmailBox::m_CreationTime, &CQryEmailBox::m_LastModificationTime};
const CObjectColumns<CQryWeb> kWebColumns = {u"WebBoxID", &CQryWeb::m_WebBoxID, &CQryWeb::m_Deleted, &CQryWeb::m_CreationTime,
                                             &CQryWeb::m_LastModificationTime};

// A reference as a load keeps it: the Id when its registry holds the object (deleted or not), else -1.
LONG Loaded(EObjectType nType, LONG nId)
{
    // The referenced kinds must be registered before the entry points are loaded: against an empty
    // registry every reference would become -1, and a save during the load would then write that
    // loss to the row.
    return CRegisteredIds(nType).Checked(nId, -1);
}

// A reference as a save writes it: the Id when its registry holds the object, else 0.
LONG Saved(EObjectType nType, LONG nId)
{
    // Memory and table mark a missing object differently: with route 12 not registered, a load
    // keeps -1 and a save writes 0.
    return CRegisteredIds(nType).Checked(nId, 0);
}

// Sets one value per skill from an older text column ("n1,n2,...;"), the n-th number for the n-th skill of
// vecSkills; numbers beyond the last skill are ignored. True when a value was set.
template <class FSet>
bool ApplyLegacySkillText(CString strText, const std::vector<LONG>& vecSkills, FSet fnSet)
{
    // An empty column must not count as a conversion, as a true result makes the caller save the
    // object.
    if (strText.IsEmpty()) return false;
    if (strText.Right(1) == CString(u";")) strText = strText.Left(strText.GetLength() - 1);
    CLongArray arrValues;
    CStaticTools::LireChaineSeparateurLong(strText, u',', arrValues);
    // Set by the presence of a number and not by its size: "0,0;" also gives true as long as there
    // is a skill to take the first 0.
    bool bSet = false;
    // Stops at the shorter of the two lists. With skills 2, 5 and 9, the text "10,30;" sets 10 for
    // skill 2 and 30 for skill 5, and skill 9 is not touched.
    for (INT_PTR i = 0; i < arrValues.GetSize() && static_cast<size_t>(i) < vecSkills.size(); ++i) {
        fnSet(vecSkills[static_cast<size_t>(i)], arrValues[i]);
        bSet = true;
    }
    return bSet;
}

}  // namespace

// Reads one skill-requirement list; while its object-skill table holds no rows for it, the older text
// columns fill it. True when the older columns set a value (the object is then to be saved).
bool CQelDbODBC::ReadSkillRequirements(LONG nObjectId, SHORT nCode, CObjectSkillSetting& settings, const CString& strMinimums,
                                       const CString& strWeights)
{
    // The read goes into a separate object, so that a failed one leaves the caller's settings as
    // they were.
    CObjectSkillSetting scratch;
    // A list that could not be read is not converted: the save would replace its rows.
    if (!GetObjectSkills(nObjectId, nCode, &scratch)) return false;
    settings = scratch;
    // Rows in the skill table take precedence; the text columns are then not looked at, even if
    // they hold other numbers.
    if (scratch.HasSkillSettings()) return false;
    std::vector<LONG> vecSkills;
    // The texts give their numbers by ascending skill Id. The Ids are therefore collected and
    // sorted below, without relying on the order in which the loop delivers them.
    CSkill::Loop loop(false);
    while (loop.HasNext()) vecSkills.push_back(loop.GetNextId());
    std::sort(vecSkills.begin(), vecSkills.end());
    // Both columns are applied before the results are joined. Joining the two calls directly with
    // || would skip the weights whenever a minimum had been set.
    const bool bMinimums = ApplyLegacySkillText(strMinimums, vecSkills, [&](LONG nSkillId, LONG n) { settings.SetMinimum(nSkillId, n); });
    const bool bWeights = ApplyLegacySkillText(strWeights, vecSkills, [&](LONG nSkillId, LONG n) { settings.SetWeight(nSkillId, n); });
    return bMinimums || bWeights;
}

// ---- Inbound numbers ------------------------------------------------------------------------------------

bool CQelDbODBC::GetInboundNumberList()
{
    // The shared loader gets the parts that differ for this kind: the table, its key, how a row
    // fills an object and how an object is saved. The save it is given allows Id 0, which the
    // number's own save may otherwise refuse.
    return LoadObjectTable<CInboundNumber, CQryInboundNumber>(
        *this, u"GetInboundNumberList", u"InboundNumbers", u"InboundNumberID",
        [this](CInboundNumber& number, CQryInboundNumber& rs) { UpdateInboundNumberFromQry(number, rs); }, kNoChildRows,
        [this](CInboundNumber& number) { SaveInboundNumber(number, true); });
}

// Copies one row into the number. For a row of the older layout it also writes to the database, by
// saving the number once its skill requirements have been converted.
void CQelDbODBC::UpdateInboundNumberFromQry(CInboundNumber& number, CQryInboundNumber& rs)
{
    number.SetId(rs.m_InboundNumberID);
    number.SetName(rs.m_Name);
    number.SetDescription(rs.m_Description);
    number.SetDateCreated(rs.m_CreationTime);
    number.SetDateModified(rs.m_LastModificationTime);
    number.SetDID(rs.m_DID);
    number.SetInternalNumber(rs.m_InternalNumber);
    number.SetRouteId(Loaded(EObjectType::Route, rs.m_RouteID));
    number.SetVoiceTaskId(Loaded(EObjectType::Task, rs.m_ScriptID));
    number.SetPriority(rs.m_CallPriority);
    number.SetMaxOverflowDepth(rs.m_MaxOverflowDepth);
    number.GetAlarms().SetAlarmsFromString(rs.m_Alarms);
    number.SetRecordAllCalls(rs.m_Record != FALSE);
    number.SetRecordAllCallsInStereo(rs.m_RecordStereo != FALSE);
    // NULL means that no timezone was chosen. The recordset has to be asked, as the member itself
    // is a plain number and cannot show the difference.
    number.SetDefaultTimezone(rs.IsFieldNull(&rs.m_DefaultTimezone) ? CTimeTools::invalid_tz : rs.m_DefaultTimezone);
    // The text is parsed into a list and then copied to the vector that the number takes; the
    // order of the Ids is kept. The save goes the opposite way.
    CLongList listSets;
    CStaticTools::ReadStringSeparatorListLong(rs.m_ExtendedTimezoneMatchingSets, u',', listSets);
    std::vector<LONG> vecSets;
    for (POSITION pos = listSets.GetHeadPosition(); pos;) vecSets.push_back(listSets.GetNext(pos));
    number.SetTimezoneMatchingSetIds(vecSets);
    // Must stay the last step. The save writes the whole number, so a field not yet copied from
    // the row would overwrite its column with the object's initial value. The Id must be set as
    // well, since the requirements are looked up by it.
    if (ReadSkillRequirements(number.GetId(), kInboundNumberSkills, number.GetObjectSkillSettings(), rs.m_SkillMinimums,
                              rs.m_SkillWeights))
        SaveInboundNumber(number, number.GetId() == 0);
}

// Writes the row first and the skill requirements after it. False can therefore also mean that the
// row was stored and only the requirements failed, unlike SaveAgent, which returns true in that
// case.
bool CQelDbODBC::SaveInboundNumber(CInboundNumber& number, bool bAllowIdZero)
{
    if (!CheckConnection()) return false;
    try {
        CQryInboundNumber rs(&m_database);
        SaveObjectRecord(rs, number, kNumberColumns, RecordSaveRule(bAllowIdZero), [&](CQryInboundNumber& row) {
            row.m_DID = number.GetDID();
            row.m_InternalNumber = number.GetInternalNumber();
            row.m_Name = number.GetName();
            row.m_Description = number.GetDescription();
            row.m_RouteID = Saved(EObjectType::Route, number.GetRouteId());
            row.m_CallPriority = number.GetPriority();
            row.m_ScriptID = Saved(EObjectType::Task, number.GetVoiceTaskId());
            row.m_MaxOverflowDepth = number.GetMaxOverflowDepth();
            row.m_Alarms = number.GetAlarms().GetAlarmsString();
            row.m_Record = number.GetRecordAllCalls() ? TRUE : FALSE;
            row.m_RecordStereo = number.GetRecordAllCallsInStereo() ? TRUE : FALSE;
            CLongList listSets;
            for (LONG nSetId : number.GetTimezoneMatchingSetIds()) listSets.AddTail(nSetId);
            row.m_ExtendedTimezoneMatchingSets = CStaticTools::WriteStringSeparatorListLong(listSets, u',', true);
            row.m_DefaultTimezone = number.GetDefaultTimezone();
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveInboundNumber"));
        return false;
    }
    // Reached only when the row was written, so a failed row save leaves the stored requirements
    // untouched.
    return SaveObjectSkills(number.GetId(), kInboundNumberSkills, number.GetObjectSkillSettings());
}

// ---- E-mail boxes ---------------------------------------------------------------------------------------

bool CQelDbODBC::GetEmailBoxList()
{
    // Route, task and skill references are resolved while the rows are read, so routes, tasks and
    // skills must be registered before this load.
    return LoadObjectTable<CEmailBox, CQryEmailBox>(
        *this, u"GetEmailBoxList", u"EMailboxes", u"EMailboxID",
        [this](CEmailBox& box, CQryEmailBox& rs) { UpdateEmailBoxFromQry(box, rs); }, kNoChildRows,
        [this](CEmailBox& box) { SaveEmailBox(box, true); });
}

void CQelDbODBC::UpdateEmailBoxFromQry(CEmailBox& box, CQryEmailBox& rs)
{
    box.SetId(rs.m_EMailboxID);
    box.SetName(rs.m_Name);
    box.SetDescription(rs.m_Description);
    box.SetDateCreated(rs.m_CreationTime);
    box.SetDateModified(rs.m_LastModificationTime);
    // The address comes from the column named after the mailbox, while the box's own name is in
    // m_Name. The save below keeps the same pairing; exchanging the two would swap name and
    // address.
    box.SetEmailAddress(rs.m_EMailboxName);
    box.SetSender(rs.m_Sender);
    box.SetSubject(rs.m_Subject);
    box.SetRouteId(Loaded(EObjectType::Route, rs.m_RouteID));
    box.SetTaskId(Loaded(EObjectType::Task, rs.m_ScriptID));
    box.SetPriority(rs.m_Priority);
    box.SetMaxOverflowDepth(rs.m_MaxOverflowDepth);
    box.SetCheckOrder(rs.m_CheckOrder);
    box.SetAlarmsText(rs.m_Alarms);
    box.SetAutoReply(rs.m_AutoReply != FALSE);
    box.SetOriginalMessage(rs.m_OriginalMessage != FALSE);
    box.SetAutoReplyMessage(rs.m_MessageAutoReply);
    box.SetAutoReplySubject(rs.m_SubjectAutoReply);
    // Comes after all other fields for the same reason as with the inbound numbers: the conversion
    // saves the complete box. Id 0 is allowed only for the box that really has it.
    if (ReadSkillRequirements(box.GetId(), kEmailBoxSkills, box.GetObjectSkillSettings(), rs.m_SkillMinimums, rs.m_SkillWeights))
        SaveEmailBox(box, box.GetId() == 0);
}

bool CQelDbODBC::SaveEmailBox(CEmailBox& box, bool bAllowIdZero)
{
    if (!m_bConnected) return false;
    try {
        CQryEmailBox rs(&m_database);
        SaveObjectRecord(rs, box, kBoxColumns, RecordSaveRule(bAllowIdZero), [&](CQryEmailBox& row) {
            row.m_EMailboxName = box.GetEmailAddress();
            row.m_Sender = box.GetSender();
            row.m_Subject = box.GetSubject();
            row.m_Name = box.GetName();
            row.m_Description = box.GetDescription();
            row.m_RouteID = Saved(EObjectType::Route, box.GetRouteId());
            row.m_Priority = box.GetPriority();
            row.m_ScriptID = Saved(EObjectType::Task, box.GetTaskId());
            row.m_MaxOverflowDepth = box.GetMaxOverflowDepth();
            row.m_CheckOrder = box.GetCheckOrder();
            row.m_Alarms = box.GetAlarms().GetAlarmsString();
            row.m_AutoReply = box.GetAutoReply() ? TRUE : FALSE;
            row.m_OriginalMessage = box.GetOriginalMessage() ? TRUE : FALSE;
            row.m_MessageAutoReply = box.GetAutoReplyMessage();
            row.m_SubjectAutoReply = box.GetAutoReplySubject();
        });
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveEmailBox"));
        return false;
    }
    // The requirements decide the result once the row is written; a false here does not take the
    // row back.
    return SaveObjectSkills(box.GetId(), kEmailBoxSkills, box.GetObjectSkillSettings());
}

// ---- Web boxes ------------------------------------------------------------------------------------------

bool CQelDbODBC::GetWebList()
{
    return LoadObjectTable<CWeb, CQryWeb>(
        *this, u"GetWebList", u"WebBoxes", u"WebBoxID", [this](CWeb& web, CQryWeb& rs) { UpdateWebFromQry(web, rs); }, kNoChildRows,
        [this](CWeb& web) { SaveWeb(web, true); });
}

void CQelDbODBC::UpdateWebFromQry(CWeb& web, CQryWeb& rs)
{
    web.SetId(rs.m_WebBoxID);
    web.SetName(rs.m_WebBoxName);
    web.SetDescription(rs.m_Description);
    web.SetDateCreated(rs.m_CreationTime);
    web.SetDateModified(rs.m_LastModificationTime);
    web.SetSubject(rs.m_Subject);
    // Both are references into the web box, so the assignments below change the box itself and
    // nothing has to be set back.
    CWeb::ChannelSettings& chat = web.GetChatSettings();
    CWeb::ChannelSettings& callMe = web.GetCallMeSettings();
    chat.m_nRouteId = Loaded(EObjectType::Route, rs.m_ChatRouteID);
    callMe.m_nRouteId = Loaded(EObjectType::Route, rs.m_CallMeRouteID);
    chat.m_nTaskId = Loaded(EObjectType::Task, rs.m_ChatScriptID);
    callMe.m_nTaskId = Loaded(EObjectType::Task, rs.m_CallMeScriptID);
    chat.m_nPriority = rs.m_ChatPriority;
    callMe.m_nPriority = rs.m_CallMePriority;
    chat.m_nMaxOverflowDepth = rs.m_ChatMaxOverflowDepth;
    callMe.m_nMaxOverflowDepth = rs.m_CallMeMaxOverflowDepth;
    // Only the call-me channel has a contact list; the chat channel has no such column.
    callMe.m_nListId = Loaded(EObjectType::ContactList, rs.m_CallBackListID);
    // Each list is converted on its own, so a box may have one list in the skill table and the
    // other still as text. The results are kept in two variables so that both reads take place.
    const bool bCallMe = ReadSkillRequirements(web.GetId(), kWebCallMeSkills, callMe.m_skillSettings, rs.m_CallMeSkillMinimums,
                                               rs.m_CallMeSkillWeights);
    const bool bChat =
        ReadSkillRequirements(web.GetId(), kWebChatSkills, chat.m_skillSettings, rs.m_ChatSkillMinimums, rs.m_ChatSkillWeights);
    // One save after both reads. SaveWeb writes both lists, so saving right after the first would
    // store the chat list before it had been read.
    if (bCallMe || bChat) SaveWeb(web, web.GetId() == 0);
}

// The order is the row, then the empty subject, then the chat list and last the call-me list. A
// failing step ends the save with false, and what the earlier steps wrote is not undone here.
bool CQelDbODBC::SaveWeb(CWeb& web, bool bAllowIdZero)
{
    if (!m_bConnected) return false;
    try {
        // These references stay valid for the fill function below, which reads the channels
        // through them while the row is being written.
        const CWeb::ChannelSettings& chat = web.GetChatSettings();
        const CWeb::ChannelSettings& callMe = web.GetCallMeSettings();
        CQryWeb rs(&m_database);
        SaveObjectRecord(rs, web, kWebColumns, RecordSaveRule(bAllowIdZero), [&](CQryWeb& row) {
            // An edited row gives the web its creation time back.
            web.SetDateCreated(row.m_CreationTime);
            row.m_WebBoxName = web.GetName();
            row.m_Description = web.GetDescription();
            // An empty text is written as NULL, which the column does not take: a blank now, emptied below.
            row.m_Subject = web.GetSubject().IsEmpty() ? CString(u" ") : web.GetSubject();
            row.m_ChatRouteID = Saved(EObjectType::Route, chat.m_nRouteId);
            row.m_CallMeRouteID = Saved(EObjectType::Route, callMe.m_nRouteId);
            row.m_ChatPriority = chat.m_nPriority;
            row.m_CallMePriority = callMe.m_nPriority;
            row.m_ChatScriptID = Saved(EObjectType::Task, chat.m_nTaskId);
            row.m_CallMeScriptID = Saved(EObjectType::Task, callMe.m_nTaskId);
            row.m_ChatMaxOverflowDepth = chat.m_nMaxOverflowDepth;
            row.m_CallMeMaxOverflowDepth = callMe.m_nMaxOverflowDepth;
            row.m_CallBackListID = Saved(EObjectType::ContactList, callMe.m_nListId);
        });
        // Second half of the subject's detour: the row was stored with a single blank, and a
        // direct statement now replaces it with an empty text. The box in memory keeps its empty
        // subject throughout.
        if (web.GetSubject().IsEmpty()) {
            CString strSql;
            strSql.Format(u"UPDATE [WebBoxes] SET [Subject] = '' WHERE [WebBoxID] = %ld;", web.GetId());
            m_database.ExecuteSQL(m_database.GetConnection().GetDialect().TranslateFragment(strSql));
        }
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveWeb"));
        return false;
    }
    // The call-me list only after the chat list was written.
    return SaveObjectSkills(web.GetId(), kWebChatSkills, web.GetChatSettings().m_skillSettings) &&
           SaveObjectSkills(web.GetId(), kWebCallMeSkills, web.GetCallMeSettings().m_skillSettings);
}

// ---- Web servers ----------------------------------------------------------------------------------------

bool CQelDbODBC::GetWebServerList()
{
    try {
        // The registry is emptied before the rows are read, so a failed load returns false and
        // leaves only the servers added up to then.
        CWebServer::DeleteAll();
        CQryWebServers rs(&m_database);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            auto pServer = std::make_shared<CWebServer>();
            // Only address, port, path and reconnect flag are taken over. The connection columns
            // that SaveWebServer writes are not kept in the server object.
            pServer->SetAddress(rs.m_IPAddress);
            pServer->SetPort(rs.m_Port);
            pServer->SetExtensionPath(rs.m_TevraExtPath);
            pServer->SetReconnect(rs.m_Reconnect != FALSE);
            CWebServer::Add(pServer);
        }
        rs.Close();
        return true;
    } catch (...) {
        ReportCaughtError(QelDbOperationName(u"GetWebServerList"));
        return false;
    }
}

// Updates or adds up to two rows: the web connection, when one is given, and then the server that
// belongs to it. The connection is optional; the server row is written either way.
bool CQelDbODBC::SaveWebServer(const std::shared_ptr<const CWebConnection>& pConnection, const CWebServer& server)
{
    try {
        if (pConnection) {
            CQryWebConnection connection(&m_database);
            connection.FilterByWebConnectionID(pConnection->GetId());
            connection.Open();
            // No row with this Id means that the connection is new. Otherwise the row found is
            // changed, so that saving the same connection again adds no duplicate.
            if (connection.IsEOF())
                connection.AddNew();
            else
                connection.Edit();
            connection.m_WebConnectionID = pConnection->GetId();
            connection.m_WebConnectionGUID = pConnection->GetWebFarm();
            connection.m_WebConnectionURL = pConnection->GetWebLiveLink();
            connection.m_Name = pConnection->GetName();
            connection.Update();
            connection.Close();
        }
        CQryWebServers rs(&m_database);
        // The address alone identifies a server. Saving the same address first with port 80 and
        // then with port 8080 changes one row, while a new address adds a row and leaves the old
        // one in place.
        rs.FilterByIPAddress(server.GetAddress());
        rs.Open();
        if (rs.IsEOF())
            rs.AddNew();
        else
            rs.Edit();
        // Without a connection these columns are not assigned, so an existing server row keeps the
        // connection it was saved with.
        if (pConnection) {
            rs.m_WebConnectionID = pConnection->GetId();
            rs.m_WebConnectionGUID = pConnection->GetWebFarm();
        }
        rs.m_IPAddress = server.GetAddress();
        rs.m_Port = server.GetPort();
        rs.m_TevraExtPath = server.GetExtensionPath();
        rs.m_Reconnect = server.GetReconnect() ? TRUE : FALSE;
        rs.Update();
        rs.Close();
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveWebServer"));
        return false;
    }
}
