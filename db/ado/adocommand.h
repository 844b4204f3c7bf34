// One ADO command with positional parameters declared once and then filled and executed many times.
// Parameter types follow the database kind (the access flag: a file database); values are converted to
// the declared type when assigned; every execution that meets a deadlock is repeated at once.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "db/ado/ado.h"
#include "platform/guid.h"
#include "platform/oledatetime.h"
#include "platform/variant.h"

class CADOConnection;

class CADOCommand {
public:
    explicit CADOCommand(bool bPrepare = true) : m_bPrepare(bPrepare) {}
    ~CADOCommand() { DetachConnection(); }
    CADOCommand(const CADOCommand&) = delete;
    CADOCommand& operator=(const CADOCommand&) = delete;

    // adCmdText for SQL text with "?" placeholders.
    void SetCommand(const CString& strText, bool bAccess, ado::CommandTypeEnum eType = ado::adCmdText);

    // A command the database runs as several statements, one after the other (a write and the read of
    // its result, an update or else an insert). The parameters are declared on the command as usual, in
    // the caller's order; each step's markers take the command's parameters at the positions it names, in
    // marker order, so one parameter may serve several markers. Output parameters are filled from a
    // step's row, never sent.
    enum EStepKind {
        stepCount,    // its changed rows count toward what Execute returns
        stepQuiet,    // its changed rows are not counted
        stepOutputs,  // its first row's columns fill the output parameters in their order; no row leaves them
        stepResult,   // its rows are what ExecuteQuery returns; of several, the first that gives a row, and
                      // the ones after it do not run
    };
    struct SStep {
        CString strText;
        std::vector<SHORT> params;
        EStepKind eKind = stepCount;
    };
    void SetSteps(std::vector<SStep> steps, bool bAccess);
    const std::vector<SStep>& GetSteps() const { return m_steps; }
    // Declares the next parameter; returns the number of parameters. Sizes are characters for text types,
    // -1 where none applies.
    int AddParameter(ado::DataTypeEnum eType, LONGLONG nSize, ado::ParameterDirectionEnum eDirection = ado::adParamInput);
    // Seconds; without it the connection's time-out applies.
    void SetCommandTimeout(LONG nSeconds)
    {
        m_nTimeout = nSeconds;
        if (m_pCommand) m_pCommand->PutCommandTimeout(nSeconds);
    }
    const CString& GetCommandText() const { return m_strText; }
    SHORT GetParameterCount() const { return m_nCount; }
    void ResetParameter(SHORT nIndex);

    void SetParameterNull(SHORT nIndex);
    void SetParameterULong(SHORT nIndex, ULONG nValue);
    void SetParameterUInt64(SHORT nIndex, ULONGLONG nValue);
    void SetParameterInt(SHORT nIndex, int nValue);
    void SetParameterLong(SHORT nIndex, LONG nValue);
    void SetParameterInt64(SHORT nIndex, LONGLONG nValue);
    void SetParameterShort(SHORT nIndex, SHORT nValue);
    void SetParameterBool(SHORT nIndex, bool bValue);
    void SetParameterDouble(SHORT nIndex, double dValue);
    void SetParameterString(SHORT nIndex, const CString& strValue);
    void SetParameter(SHORT nIndex, const _variant_t& value);
    void SetParameterDateTime(SHORT nIndex, const COleDateTime& odtValue);
    // The elements from start+count-1 down to start, each as a big-endian integer; a negative start is 0,
    // a negative count runs to the end, a count below 1 is NULL.
    void SetParameterList(SHORT nIndex, const std::vector<LONG>& values, int nStart = 0, int nCount = -1);
    void SetParameterList(SHORT nIndex, const std::vector<LONGLONG>& values, int nStart = 0, int nCount = -1);
    void SetParameterGuid(SHORT nIndex, const GUID& guid);
    void SetParameterBinary(SHORT nIndex, const BYTE* pData, ULONG nLength);

    _variant_t GetParameterValue(SHORT nIndex) const;

    // Each execution needs every parameter assigned since the last one. Throws _com_error. A command of
    // steps returns the rows its counted steps changed (-1 when none of them ran).
    LONG Execute(CADOConnection& connection);
    std::shared_ptr<ado::Recordset> ExecuteQuery(CADOConnection& connection, ado::CursorTypeEnum eCursor = ado::adOpenForwardOnly,
                                                 ado::LockTypeEnum eLock = ado::adLockReadOnly);
    std::shared_ptr<ado::Recordset> ExecuteRecord(CADOConnection& connection, ado::ConnectModeEnum eMode = ado::adModeRead);
    void DetachConnection();

    // The command with its current values on one line, for error messages.
    CString GetFullQuery() const;

private:
    bool IsStringParameter(SHORT nIndex) const;
    ado::Parameter& Param(SHORT nIndex);
    void Assign(SHORT nIndex, const _variant_t& value);
    void BeginExecution(CADOConnection& connection);
    template <class T>
    void SetList(SHORT nIndex, const std::vector<T>& values, int nStart, int nCount);
    LONG RunSteps(CADOConnection& connection, std::shared_ptr<ado::Recordset>* pResult);

    std::shared_ptr<ado::Command> m_pCommand;
    bool m_bAccess = false;
    bool m_bPrepare;
    ado::CommandTypeEnum m_eType = ado::adCmdText;
    CString m_strText;
    std::map<SHORT, bool> m_set;
    SHORT m_nCount = 0;
    std::vector<_variant_t> m_values;  // as assigned, for GetFullQuery
    LONG m_nTimeout = -1;
    std::vector<SStep> m_steps;
    std::vector<std::shared_ptr<ado::Command>> m_stepCommands;  // made at the first run, after the declarations
};
