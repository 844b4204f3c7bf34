/*
 * Binds the eleven columns of a mail history table to one set of members for two recordset kinds.
 * DoFieldExchange serves the CRecordset side and ExchangeFields the ADO side; both name the same
 * columns, so a new column has to be entered in each of them and counted in the constructor.
 */
#include "server/lists/qrylstemail.h"

CQryLstEmail::CQryLstEmail(const CString& strTable, CDatabase* pDatabase) : CRecordset(pDatabase), m_strTable(strTable)
{
    // Must equal the number of RFX calls in DoFieldExchange, because CRecordset relies on it for
    // its field bookkeeping.
    m_nFields = 11;
    // Null status keeps a date that was never read apart from a real one.
    for (COleDateTime* pDate : {&m_TevTimeUTC, &m_TevLastRecoverUTC, &m_LastReadTimeUTC, &m_LastResponseTimeUTC})
        pDate->SetStatus(COleDateTime::null);
}

CQryLstEmail::~CQryLstEmail() = default;

CString CQryLstEmail::GetDefaultSQL() { return m_strTable; }

void CQryLstEmail::DoFieldExchange(CFieldExchange* pFX)
{
    // The field type must be set before the first RFX call, as it tells the calls that these are
    // result columns and not parameters.
    pFX->SetFieldType(CFieldExchange::outputColumn);
    RFX_Long(pFX, u"TevInterview", m_TevInterview);
    RFX_Long(pFX, u"TevType", m_TevType);
    RFX_Text(pFX, u"TevEmail", m_TevEmail);
    RFX_Date(pFX, u"TevTimeUTC", m_TevTimeUTC);
    RFX_Int(pFX, u"TevState", m_TevState);
    RFX_Date(pFX, u"TevLastRecoverUTC", m_TevLastRecoverUTC);
    RFX_Int(pFX, u"ReadCount", m_ReadCount);
    RFX_Date(pFX, u"LastReadTimeUTC", m_LastReadTimeUTC);
    RFX_Date(pFX, u"LastResponseTimeUTC", m_LastResponseTimeUTC);
    RFX_Int(pFX, u"LastResponseUTCOffsetRespondent", m_LastResponseUTCOffsetRespondent);
    RFX_Int(pFX, u"LastResult", m_LastResult);
}

void CQryLstEmail::ExchangeFields(bool bSave)
{
    ExchangeLong(bSave, u"TevInterview", m_TevInterview);
    ExchangeLong(bSave, u"TevType", m_TevType);
    ExchangeString(bSave, u"TevEmail", m_TevEmail);
    ExchangeDateTime(bSave, u"TevTimeUTC", m_TevTimeUTC);
    ExchangeInt(bSave, u"TevState", m_TevState);
    ExchangeDateTime(bSave, u"TevLastRecoverUTC", m_TevLastRecoverUTC);
    ExchangeInt(bSave, u"ReadCount", m_ReadCount);
    ExchangeDateTime(bSave, u"LastReadTimeUTC", m_LastReadTimeUTC);
    ExchangeDateTime(bSave, u"LastResponseTimeUTC", m_LastResponseTimeUTC);
    ExchangeInt(bSave, u"LastResponseUTCOffsetRespondent", m_LastResponseUTCOffsetRespondent);
    ExchangeInt(bSave, u"LastResult", m_LastResult);
}
