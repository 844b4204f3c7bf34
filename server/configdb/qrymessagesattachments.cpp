/*
 * Maps attachment rows in one of two shapes, with or without the file content, fixed by the
 * constructor's flag.
 */
#include "server/configdb/qrymessagesattachments.h"

CQryMessagesAttachments::CQryMessagesAttachments(CDatabase* pDatabase, bool bWithFile)
    : CConfigBinding(pDatabase, u"MessagesAttachments"), m_bWithFile(bWithFile)
{
    // Must agree with the condition in DoFieldExchange: three columns with File, two without, so
    // m_bWithFile must not change after construction.
    m_nFields = bWithFile ? 3 : 2;
}

CQryMessagesAttachments::~CQryMessagesAttachments() = default;

void CQryMessagesAttachments::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"MessageId", m_MessageId);
    Bind(pFX, u"FileName", m_FileName);
    if (m_bWithFile) Bind(pFX, u"File", m_File);
}
