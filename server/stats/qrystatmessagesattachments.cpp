/*
 * Binds message attachments, with or without the file's bytes, as chosen once in the constructor.
 */
#include "server/stats/qrystatmessagesattachments.h"

CQryStatMessagesAttachments::CQryStatMessagesAttachments(CDatabase* pDatabase, bool bWithFile)
    : CStatBinding(pDatabase, u"Statistic_MessagesAttachments"), m_bWithFile(bWithFile)
{
    // The base constructor runs before m_bWithFile is set, so the count is corrected here; 2 must
    // stay equal to the number of columns bound without the file.
    if (!m_bWithFile) m_nFields = 2;
}

void CQryStatMessagesAttachments::BindColumns(CStatExchange& x)
{
    x.Column(u"MessageId", m_MessageId);
    x.Column(u"FileName", m_FileName);
    if (m_bWithFile) x.Column(u"File", m_File);
}
