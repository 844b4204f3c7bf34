/*
 * Carries the rows of InboundGroups to and from the members of the object. The constructor
 * prepares the table name, the column count and the empty times, all of which must stand before
 * the recordset is opened; after that the recordset calls DoFieldExchange by itself.
 */
#include "server/configdb/qryinboundgroup.h"

CQryInboundGroup::CQryInboundGroup(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"InboundGroups")
{
    // Counts the Bind calls below, 23 of them; the two must change together.
    m_nFields = 23;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQryInboundGroup::~CQryInboundGroup() = default;

void CQryInboundGroup::DoFieldExchange(CFieldExchange* pFX)
{
    // Must come before the first Bind: in MFC field exchange it declares that the calls after it
    // describe output columns and not parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"InboundGroupID", m_InboundGroupID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"QueueType", m_QueueType);
    Bind(pFX, u"QueueMin", m_QueueMin);
    Bind(pFX, u"QueueMax", m_QueueMax);
    Bind(pFX, u"QueueConstant", m_QueueConstant);
    Bind(pFX, u"EntranceMessage", m_EntranceMessage);
    Bind(pFX, u"QueueMessage", m_QueueMessage);
    Bind(pFX, u"QueueProjectID", m_QueueProjectID);
    Bind(pFX, u"MinAgentsInbound", m_MinAgentsInbound);
    Bind(pFX, u"OutFreeQueueOccupation", m_OutFreeQueueOccupation);
    Bind(pFX, u"RecoverQueueOccupation", m_RecoverQueueOccupation);
    Bind(pFX, u"NumSecBetweenRecovers", m_NumSecBetweenRecovers);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"HarmonicMean", m_HarmonicMean);
    Bind(pFX, u"MaxRecoverValue", m_MaxRecoverValue);
    Bind(pFX, u"MaxReleaseValue", m_MaxReleaseValue);
    Bind(pFX, u"Alarms", m_Alarms);
    Bind(pFX, u"AutoAllocation", m_AutoAllocation);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
    Bind(pFX, u"Script", m_Script);
}
