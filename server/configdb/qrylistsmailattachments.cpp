/*
 * Maps four attachment columns to members and selects rows by list and reminder together.
 */
#include "server/configdb/qrylistsmailattachments.h"

CQryListsMailAttachments::CQryListsMailAttachments(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"ListsMailAttachments")
{
    // Counts the four Bind calls in DoFieldExchange.
    m_nFields = 4;
}

CQryListsMailAttachments::~CQryListsMailAttachments() = default;

void CQryListsMailAttachments::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"ListId", m_ListId);
    Bind(pFX, u"Dynamic", m_Dynamic);
    Bind(pFX, u"ReminderNumber", m_ReminderNumber);
    Bind(pFX, u"Path", m_Path);
}

BOOL CQryListsMailAttachments::FilterByListIdAndReminderNumber(LONG nListId, LONG nReminderNumber)
{
    CString strFilter;
    // Both conditions must hold: list 12 with reminder 0 gives "[ListID] = 12 AND
    // [ReminderNumber]=0", the invitation's attachments only.
    strFilter.Format(u"[ListID] = %ld AND [ReminderNumber]=%ld", nListId, nReminderNumber);
    return ApplyFilter(strFilter);
}
