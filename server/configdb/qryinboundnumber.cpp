/*
 * Maps the InboundNumbers table to members, one row at a time. Construction fixes the table and
 * the number of columns, and the recordset then runs DoFieldExchange for its transfers in both
 * directions.
 */
#include "server/configdb/qryinboundnumber.h"

CQryInboundNumber::CQryInboundNumber(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"InboundNumbers")
{
    // Equals the 19 Bind calls in DoFieldExchange, which the recordset relies on when it sets up
    // its columns.
    m_nFields = 19;
    // Keeps a new object from carrying the valid date 30 December 1899, the default of
    // COleDateTime, into a row that has no times yet.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryInboundNumber::~CQryInboundNumber() = default;

void CQryInboundNumber::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"InboundNumberID", m_InboundNumberID);
    Bind(pFX, u"DID", m_DID);
    Bind(pFX, u"InternalNumber", m_InternalNumber);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"RouteID", m_RouteID);
    Bind(pFX, u"CallPriority", m_CallPriority);
    Bind(pFX, u"SkillWeights", m_SkillWeights);
    Bind(pFX, u"SkillMinimums", m_SkillMinimums);
    Bind(pFX, u"ScriptID", m_ScriptID);
    Bind(pFX, u"MaxOverflowDepth", m_MaxOverflowDepth);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"Record", m_Record);
    Bind(pFX, u"RecordStereo", m_RecordStereo);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"ExtendedTimezoneMatchingSets", m_ExtendedTimezoneMatchingSets);
    Bind(pFX, u"DefaultTimezone", m_DefaultTimezone);
}
