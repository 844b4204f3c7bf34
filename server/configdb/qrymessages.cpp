#include "server/configdb/qrymessages.h"

#include "db/dialect.h"

CQryMessages::CQryMessages(CDatabase* pDatabase) : CConfigBinding(pDatabase, u"Messages")
{
    m_nFields = 6;
    m_MessageTimeUTC.SetStatus(COleDateTime::null);
    m_MessageTime.SetStatus(COleDateTime::null);
}

CQryMessages::~CQryMessages() = default;

BOOL CQryMessages::Open(UINT nOpenType, const char16_t* pszSql, DWORD dwOptions)
{
    if (!m_bMessageTimeChecked) {
        m_bMessageTimeChecked = true;
        // The probe never fails the open: a table it cannot read is opened without the column.
        try {
            CDbConnection& conn = m_pDatabase->GetConnection();
            auto pColumns = conn.Prepare(conn.GetDialect().ColumnsQuery());
            pColumns->BindText(0, u"Messages");
            pColumns->Execute();
            while (pColumns->Fetch()) {
                if (pColumns->GetText(0).CompareNoCase(u"MessageTime") == 0) m_bHasMessageTime = true;
            }
        } catch (...) {
        }
        if (m_bHasMessageTime) ++m_nFields;
    }
    return CConfigBinding::Open(nOpenType, pszSql, dwOptions);
}

void CQryMessages::DoFieldExchange(CFieldExchange* pFX)
{
    pFX->SetFieldType(CFieldExchange::outputColumn);
    Bind(pFX, u"MessageId", m_MessageId);
    Bind(pFX, u"StatMessageId", m_StatMessageId);
    Bind(pFX, u"MessageText", m_MessageText);
    Bind(pFX, u"MessageTimeUTC", m_MessageTimeUTC);
    Bind(pFX, u"MessageTimeUTCOffset", m_MessageTimeUTCOffset);
    Bind(pFX, u"SenderId", m_SenderId);
    // Not among the declared columns: the table of an older database may have it, a new one never does.
    if (m_bHasMessageTime) RFX_Date(pFX, u"MessageTime", m_MessageTime);
}
