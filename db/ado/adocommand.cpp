/*
 * Keeps one SQL command with its positional parameters and runs it on a connection, either as a
 * single statement or as a chain of steps. SetCommand or SetSteps comes first, because it drops
 * earlier declarations; AddParameter then declares the positions, the setters fill them through
 * Assign, and an execute method runs the result. The parameter objects hold the converted values,
 * while m_set and m_values record by the same index what has been assigned and in which form. For
 * steps, the main command serves as the store of parameters, and RunSteps copies them into one
 * command per step.
 */
#include "db/ado/adocommand.h"

#include "db/ado/adoconnection.h"
#include "platform/debug.h"
#include "tevcmn/guid.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

constexpr DWORD kDateAsText = CTimeTools::df_transfer;  // display format 16

// The variant's own conversion to text (what assigning it to a text parameter gives).
CString VariantText(const _variant_t& v)
{
    // SetParameter uses this for sized text parameters, where the text must exist before it can be
    // cut. Dates are turned into text there beforehand, so they have no case here.
    CString str;
    switch (v.vt) {
    case VT_I2: str.Format(u"%d", static_cast<int>(v.iVal)); break;
    case VT_I4:
    case VT_INT: str.Format(u"%d", v.lVal); break;
    case VT_UI4:
    case VT_UINT: str.Format(u"%u", v.ulVal); break;
    case VT_I8: str.Format(u"%lld", v.llVal); break;
    case VT_UI8: str.Format(u"%llu", v.ullVal); break;
    case VT_I1: str.Format(u"%d", static_cast<int>(v.cVal)); break;
    case VT_UI1: str.Format(u"%u", static_cast<unsigned>(v.bVal)); break;
    case VT_UI2: str.Format(u"%u", static_cast<unsigned>(v.uiVal)); break;
    case VT_R4: str = CStaticTools::FormatDoubleAsEnglish(u"%.7g", v.fltVal); break;
    case VT_R8: str = CStaticTools::FormatDoubleAsEnglish(u"%.15g", v.dblVal); break;
    // A variant's true is -1, not 1, and its text keeps that. SetParameterBool avoids the matter
    // by sending the integer 1 or 0.
    case VT_BOOL: str = v.boolVal ? CString(u"-1") : CString(u"0"); break;
    case VT_BSTR: str = v.GetString(); break;
    // A type without a case, such as VT_EMPTY, gives an empty string.
    default: break;
    }
    return str;
}

}  // namespace

// Starts over with a new command: declarations, recorded values and steps all go, so parameters
// must be declared again afterwards. The time-out and the prepare choice belong to this object and
// are applied to the new command.
void CADOCommand::SetCommand(const CString& strText, bool bAccess, ado::CommandTypeEnum eType)
{
    m_bAccess = bAccess;
    DetachConnection();
    m_pCommand = std::make_shared<ado::Command>();
    m_pCommand->PutCommandText(strText);
    m_pCommand->PutCommandType(eType);
    // Preparing is asked for with SQL text; other command types switch it off explicitly.
    if (m_bPrepare) m_pCommand->PutPrepared(eType == ado::adCmdText);
    m_eType = eType;
    m_strText = strText;
    m_set.clear();
    m_values.clear();
    m_nCount = 0;
    m_steps.clear();
    m_stepCommands.clear();
    // -1 means that no time-out was set here, which leaves the command's own default untouched.
    if (m_nTimeout >= 0) m_pCommand->PutCommandTimeout(m_nTimeout);
}

// The steps' texts are joined for GetCommandText and GetFullQuery: "A" and "B" become "A;" and "B"
// on two lines. RunSteps executes the separate texts, not this joined one.
void CADOCommand::SetSteps(std::vector<SStep> steps, bool bAccess)
{
    CString strText;
    for (const SStep& step : steps) strText += (strText.IsEmpty() ? CString() : CString(u";\n")) + step.strText;
    SetCommand(strText, bAccess);
    // This has to follow SetCommand, which clears m_steps.
    m_steps = std::move(steps);
}

// Appends the parameter at index m_nCount and returns the new count, not the index: the first call
// returns 1 for the parameter that the setters address as 0.
int CADOCommand::AddParameter(ado::DataTypeEnum eType, LONGLONG nSize, ado::ParameterDirectionEnum eDirection)
{
    // Dates and 64-bit integers keep their own types on both kinds: the drivers bind them natively, and
    // neither a date as text nor a 64-bit integer as a double survives every value.
    if (eType == ado::adDBTimeStamp && m_bAccess) eType = ado::adDate;
    if (eType == ado::adDate && !m_bAccess) eType = ado::adDBTimeStamp;
    // A GUID goes to a file database as its 16 bytes; a server database's uuid column takes its text,
    // since the bytes of the in-memory layout would land there with the first three groups reversed.
    if (eType == ado::adGUID) {
        eType = m_bAccess ? ado::adBinary : ado::adVarWChar;
        nSize = m_bAccess ? 16 : 36;
    }
    // Zero and negative sizes all become -1, which the text setters take as "no limit"; a size of
    // 0 would make them cut every string to nothing.
    if (nSize < 1) nSize = -1;
    m_pCommand->AppendParameter(m_pCommand->CreateParameter(CString(), eType, eDirection, static_cast<LONG>(nSize)));
    m_set[m_nCount] = false;
    // A placeholder keeps m_values as long as the parameter list, so that Assign can write by
    // index.
    m_values.push_back(_variant_t::Missing());
    ++m_nCount;
    return m_pCommand->GetParameterCount();
}

ado::Parameter& CADOCommand::Param(SHORT nIndex) { return m_pCommand->GetParameter(nIndex); }

// Allows a second assignment before the next run, which Assign would otherwise assert against. The
// old value stays in the parameter, but BeginExecution expects a new assignment.
void CADOCommand::ResetParameter(SHORT nIndex)
{
    ASSERT(nIndex >= 0 && nIndex < m_nCount);
    m_set[nIndex] = false;
}

// Goes by the type actually declared, after AddParameter's substitutions. A GUID on a server
// database therefore counts as text, and one on a file database does not.
bool CADOCommand::IsStringParameter(SHORT nIndex) const
{
    switch (m_pCommand->GetParameter(nIndex).GetType()) {
    case ado::adBSTR:
    case ado::adVarChar:
    case ado::adLongVarChar:
    case ado::adVarWChar:
    case ado::adLongVarWChar: return true;
    default: return false;
    }
}

// Every setter ends here. The parameter takes the converted value first, so if that throws,
// neither the recorded value nor the flag changes. m_values keeps the variant as it was passed,
// for GetFullQuery.
void CADOCommand::Assign(SHORT nIndex, const _variant_t& value)
{
    ASSERT(nIndex >= 0 && nIndex < m_nCount);
    ASSERT(!m_set[nIndex]);
    Param(nIndex).PutValue(DbValueFromVariant(value));
    m_values[static_cast<size_t>(nIndex)] = value;
    m_set[nIndex] = true;
}

void CADOCommand::SetParameterNull(SHORT nIndex) { Assign(nIndex, _variant_t::Null()); }
void CADOCommand::SetParameterULong(SHORT nIndex, ULONG nValue) { Assign(nIndex, _variant_t(nValue)); }
void CADOCommand::SetParameterUInt64(SHORT nIndex, ULONGLONG nValue) { Assign(nIndex, _variant_t(static_cast<uint64_t>(nValue))); }
void CADOCommand::SetParameterInt(SHORT nIndex, int nValue) { Assign(nIndex, _variant_t(nValue, VT_INT)); }
void CADOCommand::SetParameterLong(SHORT nIndex, LONG nValue) { Assign(nIndex, _variant_t(nValue)); }
void CADOCommand::SetParameterInt64(SHORT nIndex, LONGLONG nValue) { Assign(nIndex, _variant_t(static_cast<int64_t>(nValue))); }
void CADOCommand::SetParameterShort(SHORT nIndex, SHORT nValue) { Assign(nIndex, _variant_t(nValue)); }
void CADOCommand::SetParameterBool(SHORT nIndex, bool bValue) { Assign(nIndex, _variant_t(bValue ? 1 : 0, VT_INT)); }
void CADOCommand::SetParameterDouble(SHORT nIndex, double dValue) { Assign(nIndex, _variant_t(dValue)); }

void CADOCommand::SetParameterString(SHORT nIndex, const CString& strValue)
{
    const LONG nSize = Param(nIndex).GetSize();
    // Text longer than the declared size is cut: with size 3, "abcde" is stored as "abc". Size -1
    // passes it whole.
    Assign(nIndex, _variant_t(nSize >= 0 ? strValue.Left(nSize) : strValue));
}

// Chooses the conversion by the declared type: NULL first, then non-text parameters, which take
// the variant as it is. For text parameters a date gets the fixed format, and other values are
// turned into text and cut to the declared size.
void CADOCommand::SetParameter(SHORT nIndex, const _variant_t& value)
{
    if (value.vt == VT_NULL) {
        SetParameterNull(nIndex);
        return;
    }
    if (!IsStringParameter(nIndex)) {
        Assign(nIndex, value);
        return;
    }
    // Handled ahead of the size check, so the formatted date is not cut, whatever size was
    // declared.
    if (value.vt == VT_DATE) {
        Assign(nIndex, _variant_t(CTimeTools::Format(COleDateTime(value.date), kDateAsText)));
        return;
    }
    const LONG nSize = Param(nIndex).GetSize();
    if (nSize < 0) {
        // Without a size there is nothing to cut, so the conversion is left to the assignment.
        Assign(nIndex, value);
        return;
    }
    Assign(nIndex, _variant_t(VariantText(value).Left(nSize)));
}

// An invalid date becomes NULL, and so does day 0 (30 December 1899, midnight). Negative days
// differ by type: -1.0, which is 29 December 1899, is NULL in a text parameter but is stored as a
// date in a date parameter.
void CADOCommand::SetParameterDateTime(SHORT nIndex, const COleDateTime& odtValue)
{
    const bool bValid = odtValue.GetStatus() == COleDateTime::valid;
    const double dt = static_cast<DATE>(odtValue);
    if (IsStringParameter(nIndex)) {
        if (!bValid || dt <= 0)
            SetParameterNull(nIndex);
        else
            Assign(nIndex, _variant_t(CTimeTools::Format(odtValue, kDateAsText)));
        return;
    }
    if (!bValid || dt == 0)
        SetParameterNull(nIndex);
    else
        Assign(nIndex, _variant_t(dt, VT_DATE));
}

// Packs a range of integers into one binary value of nCount * sizeof(T) bytes. The 4-byte values
// {1, 2} give 00 00 00 02 00 00 00 01.
template <class T>
void CADOCommand::SetList(SHORT nIndex, const std::vector<T>& values, int nStart, int nCount)
{
    constexpr size_t W = sizeof(T);
    if (nStart < 0) nStart = 0;
    // With five values and a start of 2, a negative count becomes 3. A start at or past the end
    // gives a count below 1 and so NULL.
    if (nCount < 0) nCount = static_cast<int>(values.size()) - nStart;
    // The sum is made in size_t, so a large start and count cannot overflow an int before the
    // comparison.
    if (nCount < 1 || static_cast<size_t>(nStart) + static_cast<size_t>(nCount) > values.size()) {
        ASSERT(nCount < 1);
        Assign(nIndex, _variant_t::Null());
        return;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(nCount) * W);
    // From the last element to the first, each big-endian.
    for (int i = 0; i < nCount; ++i) {
        // The unsigned type makes the right shifts below bring in zeros instead of copies of the
        // sign bit. For a 4-byte element the shifts run 24, 16, 8, 0, which puts the highest byte
        // first.
        const auto u = static_cast<std::make_unsigned_t<T>>(values[static_cast<size_t>(nStart + nCount - 1 - i)]);
        for (size_t b = 0; b < W; ++b) bytes[static_cast<size_t>(i) * W + b] = static_cast<BYTE>(u >> (8 * (W - 1 - b)));
    }
    if (Param(nIndex).GetSize() <= 0) Param(nIndex).PutSize(static_cast<LONG>(bytes.size()));
    Assign(nIndex, _variant_t(std::move(bytes)));
}

void CADOCommand::SetParameterList(SHORT nIndex, const std::vector<LONG>& values, int nStart, int nCount)
{
    SetList(nIndex, values, nStart, nCount);
}

void CADOCommand::SetParameterList(SHORT nIndex, const std::vector<LONGLONG>& values, int nStart, int nCount)
{
    SetList(nIndex, values, nStart, nCount);
}

void CADOCommand::SetParameterGuid(SHORT nIndex, const GUID& guid)
{
    if (IsStringParameter(nIndex)) {
        Assign(nIndex, _variant_t(CGuid(guid).ToString()));
        return;
    }
    // The structure's bytes go out in memory order and fill the 16 bytes that AddParameter
    // declares for a GUID on a file database.
    const BYTE* p = reinterpret_cast<const BYTE*>(&guid);
    Assign(nIndex, _variant_t(std::vector<BYTE>(p, p + sizeof(GUID))));
}

// A null pointer stores NULL, while a valid pointer with length 0 stores an empty binary value,
// which is not NULL.
void CADOCommand::SetParameterBinary(SHORT nIndex, const BYTE* pData, ULONG nLength)
{
    if (!pData) {
        ASSERT(nLength == 0);
        SetParameterNull(nIndex);
        return;
    }
    Assign(nIndex, _variant_t(std::vector<BYTE>(pData, pData + nLength)));
}

// Reads the command's parameter rather than m_values, so it also sees what a stepOutputs step has
// written there.
_variant_t CADOCommand::GetParameterValue(SHORT nIndex) const
{
    ASSERT(nIndex >= 0 && nIndex < m_nCount);
    return VariantFromDbValue(m_pCommand->GetParameter(nIndex).GetValue());
}

// Checks that every parameter, output ones included, was assigned since the last run, and clears
// the flags before anything executes. A failed run therefore also needs new assignments, but the
// values themselves stay in place, so a deadlock retry can send them again.
void CADOCommand::BeginExecution(CADOConnection& connection)
{
    for (auto& [nIndex, bSet] : m_set) {
        ASSERT(bSet);
        bSet = false;
    }
    if (m_pCommand->GetActiveConnection() != connection.GetConnection())
        m_pCommand->PutActiveConnection(connection.GetConnection());
}

// Runs the steps in order, each as its own command with its own retries. A retry repeats the
// current step, not the ones before it.
LONG CADOCommand::RunSteps(CADOConnection& connection, std::shared_ptr<ado::Recordset>* pResult)
{
    // The sizes differ on the first run after SetSteps, when no step command exists yet. Building
    // waits until now because the parameters are declared after the steps are set.
    if (m_stepCommands.size() != m_steps.size()) {
        m_stepCommands.clear();
        for (const SStep& step : m_steps) {
            auto pCommand = std::make_shared<ado::Command>();
            pCommand->PutCommandText(step.strText);
            pCommand->PutCommandType(ado::adCmdText);
            pCommand->PutPrepared(m_bPrepare);
            if (m_nTimeout >= 0) pCommand->PutCommandTimeout(m_nTimeout);
            // One parameter is made per marker, by position: params {0, 1, 0} gives three, the
            // first and third both copied from declared parameter 0.
            for (SHORT nIndex : step.params) {
                ASSERT(nIndex >= 0 && nIndex < m_nCount);
                const ado::Parameter& declared = Param(nIndex);
                pCommand->AppendParameter(
                    pCommand->CreateParameter(CString(), declared.GetType(), ado::adParamInput, declared.GetSize()));
            }
            m_stepCommands.push_back(std::move(pCommand));
        }
    }
    LONG nCount = -1;
    bool bHaveRows = false;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const SStep& step = m_steps[i];
        // Later result steps are skipped once one has given a row; steps of the other kinds still
        // run.
        if (step.eKind == stepResult && bHaveRows) continue;
        ado::Command& command = *m_stepCommands[i];
        // BeginExecution binds just the main command, so each step's command has to be bound here.
        if (command.GetActiveConnection() != connection.GetConnection()) command.PutActiveConnection(connection.GetConnection());
        for (size_t k = 0; k < step.params.size(); ++k) {
            const ado::Parameter& declared = Param(step.params[k]);
            ado::Parameter& param = command.GetParameter(static_cast<LONG>(k));
            // Size and value are copied right before the step runs. This picks up a size that
            // SetList supplied after the step commands were built, and lets a step use outputs
            // that an earlier step has filled.
            param.PutSize(declared.GetSize());
            param.PutValue(declared.GetValue());
        }
        if (step.eKind == stepCount || step.eKind == stepQuiet) {
            LONG nAffected = -1;
            CADOConnection::RunWithRetry(connection.GetConnection().get(), E_FAIL, CADOConnection::kNativeDeadlock, [&] {
                command.Execute(&nAffected, static_cast<LONG>(ado::adCmdText) | ado::adExecuteNoRecords);
            });
            // The total stays -1 until a counted step reports a number. Steps reporting 3, -1 and
            // 2 give 5.
            if (step.eKind == stepCount && nAffected >= 0) nCount = (nCount < 0 ? 0 : nCount) + nAffected;
            continue;
        }
        std::shared_ptr<ado::Recordset> pRs;
        CADOConnection::RunWithRetry(connection.GetConnection().get(), E_FAIL, CADOConnection::kNativeDeadlock,
                                     [&] { pRs = command.Execute(nullptr, ado::adCmdText); });
        if (step.eKind == stepResult) {
            // An empty result is handed out too, and replaced if a later result step runs. The
            // caller thus gets an empty recordset rather than null when no result step finds a
            // row.
            if (pResult) *pResult = pRs;
            bHaveRows = pRs && !pRs->IsEOF();
            continue;
        }
        if (!pRs || pRs->IsEOF()) continue;
        // Columns are matched to output parameters by order, not by name. With directions in, out,
        // in, out, column 0 fills parameter 1 and column 1 fills parameter 3; surplus columns or
        // parameters are left alone.
        LONG nColumn = 0;
        for (SHORT n = 0; n < m_nCount && nColumn < pRs->GetFieldCount(); ++n) {
            const ado::ParameterDirectionEnum eDirection = Param(n).GetDirection();
            if (eDirection == ado::adParamInput || eDirection == ado::adParamUnknown) continue;
            Param(n).PutValue(pRs->GetField(nColumn++).GetValue());
        }
    }
    return nCount;
}

// Returns the affected row count, or -1 when none was reported. Rows from a result step are
// discarded here, as no recordset pointer is passed on.
LONG CADOCommand::Execute(CADOConnection& connection)
{
    BeginExecution(connection);
    if (!m_steps.empty()) return RunSteps(connection, nullptr);
    LONG nAffected = -1;
    CADOConnection::RunWithRetry(connection.GetConnection().get(), E_FAIL, CADOConnection::kNativeDeadlock, [&] {
        m_pCommand->Execute(&nAffected, static_cast<LONG>(m_eType) | ado::adExecuteNoRecords);
    });
    return nAffected;
}

// The cursor and lock arguments have no effect. For a command of steps the result is null if it
// has no result step.
std::shared_ptr<ado::Recordset> CADOCommand::ExecuteQuery(CADOConnection& connection, ado::CursorTypeEnum, ado::LockTypeEnum)
{
    BeginExecution(connection);
    std::shared_ptr<ado::Recordset> pRs;
    if (!m_steps.empty()) {
        RunSteps(connection, &pRs);
        return pRs;
    }
    CADOConnection::RunWithRetry(connection.GetConnection().get(), E_FAIL, CADOConnection::kNativeDeadlock,
                                 [&] { pRs = m_pCommand->Execute(nullptr, m_eType); });
    return pRs;
}

// Works like ExecuteQuery but refuses a result without a row. The mode argument has no effect.
std::shared_ptr<ado::Recordset> CADOCommand::ExecuteRecord(CADOConnection& connection, ado::ConnectModeEnum)
{
    auto pRs = ExecuteQuery(connection);
    if (connection.GetConnection()) RequireSingleRow(*connection.GetConnection(), pRs);
    return pRs;
}

// Also drops the command itself, so SetCommand or SetSteps must be called before parameters are
// used again. The text survives in m_strText, which GetFullQuery falls back on.
void CADOCommand::DetachConnection()
{
    if (!m_pCommand) return;
    m_pCommand->PutActiveConnection(nullptr);
    m_pCommand.reset();
}

// Builds text for reading, not for running. The values are those last assigned and survive an
// execution, so the text can still be made after a run has failed.
CString CADOCommand::GetFullQuery() const
{
    CString str = m_pCommand ? m_pCommand->GetCommandText() : m_strText;
    // These three replacements strip the call syntax: "{ call p (?, ?) }" becomes "p (?, ?) }",
    // then "p (?) }", then "p ". In plain SQL they remove just the markers followed by a comma.
    str.Replace(u"{ call ", u"");
    str.Replace(u"?, ", u"");
    str.Replace(u"(?) }", u"");
    for (size_t i = 0; i < m_values.size(); ++i) {
        const _variant_t& v = m_values[i];
        CString strValue;
        switch (v.vt) {
        case VT_EMPTY: strValue = u"<empty>"; break;
        case VT_NULL: strValue = u"<null>"; break;
        case VT_I2: strValue.Format(u"%d", static_cast<int>(v.iVal)); break;
        case VT_I4: strValue.Format(u"%ld", v.lVal); break;
        case VT_R4: strValue.Format(u"%.15g", static_cast<double>(v.fltVal)); break;
        case VT_R8: strValue = CStaticTools::FormatDoubleAsEnglish(u"%.15g", v.dblVal); break;
        case VT_DATE: strValue = COleDateTime(v.date).Format(u"'%Y-%m-%dT%H:%M:%S.000'"); break;
        case VT_BSTR: strValue.Format(u"N'%s'", v.GetString().GetString()); break;
        case VT_BOOL: strValue = v.boolVal ? CString(u"1") : CString(u"0"); break;
        // A type without a case, such as a byte array, leaves an empty place between the commas,
        // so later values keep their position.
        default: break;
        }
        str += (i == 0 ? CString(u"\n ") : CString(u", ")) + strValue;
    }
    return str;
}
