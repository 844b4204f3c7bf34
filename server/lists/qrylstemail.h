// CQryLstEmail: the binding of a list's mail history, one row per mail sent to a contact: "TevEmail<id>" in
// the list's database, "TevEmail" in a list file; its user names the table. A dual binding: the same
// members and table serve the CRecordset side and the ADO side (CADORecordset_qel), of which the list
// copies use only the latter.
#pragma once

#include "db/ado/adorecordsetqel.h"
#include "db/recordset.h"
#include "platform/oledatetime.h"

class CQryLstEmail : public CRecordset, public CADORecordset_qel {
public:
    using CADORecordset_qel::Close;
    using CADORecordset_qel::IsEOF;
    using CADORecordset_qel::IsOpen;
    using CADORecordset_qel::MoveNext;
    using CADORecordset_qel::Open;

    // pDatabase: the CRecordset side's database; the copies pass none.
    explicit CQryLstEmail(const CString& strTable, CDatabase* pDatabase = nullptr);
    ~CQryLstEmail() override;

    // The table's name as the constructor got it; the ADO side brackets it.
    CString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
    void ExchangeFields(bool bSave) override;
    CString& GetFilter() override { return m_strFilter; }
    CString& GetSort() override { return m_strSort; }

    LONG m_TevInterview = 0;
    LONG m_TevType = 0;
    CString m_TevEmail;
    COleDateTime m_TevTimeUTC;  // null until read
    int m_TevState = 0;
    COleDateTime m_TevLastRecoverUTC;  // null until read
    int m_ReadCount = 0;
    COleDateTime m_LastReadTimeUTC;  // null until read
    COleDateTime m_LastResponseTimeUTC;  // null until read
    int m_LastResponseUTCOffsetRespondent = 0;
    int m_LastResult = 0;

private:
    CString m_strTable;
};
