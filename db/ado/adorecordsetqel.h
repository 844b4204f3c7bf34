// The ADO half of the table bindings: a table class names its table, filter and sort and exchanges its
// member variables with the fields of the current row by name. A numeric member whose bytes are all 0x83
// holds "null": loading a NULL field writes that marker, saving a member that holds it writes NULL.
#pragma once

#include <memory>
#include <vector>

#include "db/ado/ado.h"
#include "platform/oledatetime.h"
#include "platform/variant.h"

class CADORecordset_qel {
public:
    CADORecordset_qel() = default;
    virtual ~CADORecordset_qel() = default;
    CADORecordset_qel(const CADORecordset_qel&) = delete;
    CADORecordset_qel& operator=(const CADORecordset_qel&) = delete;

    // One typed exchange per bound column: save false copies the fields into the members, true the other way.
    virtual void ExchangeFields(bool bSave) = 0;
    // The table name, bracketed or not ("[Statistic_Agent]").
    virtual CString GetDefaultSQL() = 0;
    virtual CString& GetFilter() = 0;  // empty: no filter
    virtual CString& GetSort() = 0;    // empty: no order
    // Values for the "?" markers of the filter, in order; a class whose filters hold none keeps this.
    virtual const std::vector<CDbValue>& GetFilterParams();

    // SELECT * FROM the table [WHERE (filter)] [ORDER BY sort] [LIMIT top], or m_strSQL when set. The
    // filter and sort are written in the original style ([name], N'text'). Throws _com_error.
    void Open(const std::shared_ptr<ado::Connection>& pConnection, ado::CursorTypeEnum eCursor, ado::LockTypeEnum eLock);
    void SetTop(LONG nTop) { m_nTop = nTop; }
    LONG GetTop() const { return m_nTop; }
    bool IsOpen() const { return m_pRecordset && m_pRecordset->GetState() == ado::adStateOpen; }
    bool IsEOF() const { return m_pRecordset->IsEOF(); }
    void MoveNext() { m_pRecordset->MoveNext(); }
    void Load() { ExchangeFields(false); }
    void AddNew() { m_pRecordset->AddNew(); }
    void Update();
    void Close() { m_pRecordset->Close(); }
    // The text Open runs.
    CString BuildSQL();

    void ExchangeLong(bool bSave, const CString& strField, LONG& nValue);
    void ExchangeSmallInt(bool bSave, const CString& strField, LONG& nValue);
    void ExchangeShort(bool bSave, const CString& strField, SHORT& nValue);
    // Written as a 16-bit integer (NULL when the low 16 bits hold the marker), read whole.
    void ExchangeInt(bool bSave, const CString& strField, int& nValue);
    void ExchangeInt64(bool bSave, const CString& strField, LONGLONG& nValue);
    void ExchangeBool(bool bSave, const CString& strField, BOOL& bValue);
    void ExchangeDouble(bool bSave, const CString& strField, double& dValue);
    void ExchangeString(bool bSave, const CString& strField, CString& strValue);
    void ExchangeDateTime(bool bSave, const CString& strField, COleDateTime& odtValue);
    // Read only: -1 when the field has no value.
    void ExchangeIdentity(bool bSave, const CString& strField, LONG& nValue);
    void ExchangeVariant(bool bSave, const CString& strField, COleVariant& value);

    // Type code 16: the field read as a 64-bit integer (VT_I8; NULL gives the marker); otherwise its value as it is.
    void GetFieldValue(const CString& strField, int nType, COleVariant& value);

    static bool IsNullMarker(const void* pData, size_t nLength);
    static void SetNullMarker(void* pData, size_t nLength);
    // Copies a 4-byte or 16-byte value, the marker as the marker.
    static void CopyWithNullMarker(void* pDest, const void* pSource, size_t nLength);

    CString m_strSQL;  // when set, Open runs it as it is
    std::shared_ptr<ado::Recordset> m_pRecordset;

private:
    ado::Field& Field(const CString& strField) { return m_pRecordset->GetField(strField); }

    LONG m_nTop = 0;
};

// The number a VT_I2, VT_I4, VT_R4 or VT_R8 holds; 0 for anything else.
double VariantToDouble(const _variant_t& value);
