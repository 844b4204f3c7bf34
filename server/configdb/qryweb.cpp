/*
 * Reads web boxes, whose chat and call-me channels have parallel columns for route, priority,
 * skills, script and overflow depth. The constructor prepares the count and the dates before any
 * row is read.
 */
#include "server/configdb/qryweb.h"

CQryWeb::CQryWeb(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"WebBoxes")
{
    // Four leading columns, six chat and call-me pairs and four closing columns make 20.
    m_nFields = 20;
    // Without the null status, both times would pass for a valid date in 1899 before the first row
    // is loaded.
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryWeb::~CQryWeb() = default;

void CQryWeb::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"WebBoxID", m_WebBoxID);
    Bind(pFX, u"WebBoxName", m_WebBoxName);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"Subject", m_Subject);
    Bind(pFX, u"ChatRouteID", m_ChatRouteID);
    Bind(pFX, u"CallMeRouteID", m_CallMeRouteID);
    Bind(pFX, u"ChatPriority", m_ChatPriority);
    Bind(pFX, u"CallMePriority", m_CallMePriority);
    Bind(pFX, u"ChatSkillWeights", m_ChatSkillWeights);
    Bind(pFX, u"CallMeSkillWeights", m_CallMeSkillWeights);
    Bind(pFX, u"ChatSkillMinimums", m_ChatSkillMinimums);
    Bind(pFX, u"CallMeSkillMinimums", m_CallMeSkillMinimums);
    Bind(pFX, u"ChatScriptID", m_ChatScriptID);
    Bind(pFX, u"CallMeScriptID", m_CallMeScriptID);
    Bind(pFX, u"ChatMaxOverflowDepth", m_ChatMaxOverflowDepth);
    Bind(pFX, u"CallMeMaxOverflowDepth", m_CallMeMaxOverflowDepth);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"CallBackListID", m_CallBackListID);
}
