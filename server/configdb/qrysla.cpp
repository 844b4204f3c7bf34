/*
 * Binds the SLAs table. The stored procedure is just a text column at this level, loaded with the
 * row; nothing in this class runs it.
 */
#include "server/configdb/qrysla.h"

CQrySLA::CQrySLA(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"SLAs")
{
    // Seven columns, the two dates included; keep it equal to the Bind calls.
    m_nFields = 7;
    m_CreationTime.SetStatus(COleDateTime::null);
    m_LastModificationTime.SetStatus(COleDateTime::null);
}

CQrySLA::~CQrySLA() = default;

void CQrySLA::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"SLAID", m_SLAID);
    Bind(pFX, u"Name", m_Name);
    Bind(pFX, u"StoredProcedure", m_StoredProcedure);
    Bind(pFX, u"Deleted", m_Deleted);
    Bind(pFX, u"Description", m_Description);
    Bind(pFX, u"CreationTime", m_CreationTime);
    Bind(pFX, u"LastModificationTime", m_LastModificationTime);
}
