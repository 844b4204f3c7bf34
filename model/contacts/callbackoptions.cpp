/*
 * Keeps the settings of each result code in a fixed array at position code minus one, and converts
 * them and the shift plan to and from flat texts. The accessors check the code before they touch
 * the array, while ApplyPiece relies on ReadResultSettings to pass a code in range. The shift plan
 * goes through GetShifts and SetShifts, which copy it whole under the lock; the entries, the
 * script and the flags are read and written without that lock. Copying and comparing an object
 * therefore treat these two parts separately.
 */
#include "model/contacts/callbackoptions.h"

#include <algorithm>

#include "tevcmn/statictools.h"

namespace {

// Attempts and delay (days, hours, minutes) of codes 1 to 29.
struct CDefault {
    SHORT nAttempts, nDays, nHours, nMinutes;
};
// The position decides the code: the second row is code 2, with 5 attempts and a wait of 3
// minutes, and the last row is code 29, with 20 attempts and no wait. Inserting a row would shift
// the defaults of the codes after it.
constexpr CDefault kDefaults[CCallbackOptions::RESULT_COUNT] = {
    {1, 0, 1, 0},  {5, 0, 0, 3},  {5, 0, 1, 0},  {5, 0, 0, 3},  {5, 0, 1, 0},  {5, 1, 0, 0},  {1, 1, 0, 0},
    {1, 1, 0, 0},  {5, 0, 0, 0},  {1, 1, 0, 0},  {1, 0, 3, 0},  {1, 1, 0, 0},  {1, 1, 0, 0},  {1, 1, 0, 0},
    {1, 1, 0, 0},  {1, 0, 1, 0},  {1, 0, 1, 0},  {1, 0, 1, 0},  {1, 0, 1, 0},  {1, 0, 1, 0},  {1, 0, 1, 0},
    {10, 0, 0, 5}, {3, 0, 1, 0},  {1, 1, 0, 0},  {20, 0, 0, 1}, {3, 1, 0, 0},  {1, 1, 0, 0},  {2, 1, 0, 0},
    {20, 0, 0, 0},
};

}  // namespace

// The table has no flags, so bDelaySuspend and bNextShift keep their false initializers and each
// code starts with next-attempt type 0.
CCallbackOptions::CCallbackOptions()
{
    for (int i = 0; i < RESULT_COUNT; ++i) {
        m_arrEntries[i].nAttempts = kDefaults[i].nAttempts;
        m_arrEntries[i].nDelayDay = kDefaults[i].nDays;
        m_arrEntries[i].nDelayHour = kDefaults[i].nHours;
        m_arrEntries[i].nDelayMinute = kDefaults[i].nMinutes;
    }
}

// The range check comes before the subtraction, since code 0 would otherwise read the element
// before the array.
SHORT CCallbackOptions::GetAttempts(int nCode) const { return IsCode(nCode) ? m_arrEntries[nCode - 1].nAttempts : 0; }
SHORT CCallbackOptions::GetDelayDay(int nCode) const { return IsCode(nCode) ? m_arrEntries[nCode - 1].nDelayDay : 0; }
SHORT CCallbackOptions::GetDelayHour(int nCode) const { return IsCode(nCode) ? m_arrEntries[nCode - 1].nDelayHour : 0; }
SHORT CCallbackOptions::GetDelayMinute(int nCode) const
{
    return IsCode(nCode) ? m_arrEntries[nCode - 1].nDelayMinute : 0;
}

void CCallbackOptions::SetAttempts(int nCode, SHORT n)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].nAttempts = n;
}

void CCallbackOptions::SetDelayDay(int nCode, SHORT n)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].nDelayDay = n;
}

void CCallbackOptions::SetDelayHour(int nCode, SHORT n)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].nDelayHour = n;
}

void CCallbackOptions::SetDelayMinute(int nCode, SHORT n)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].nDelayMinute = n;
}

// Built from the checked getters, so a code outside 1 to 29 gives a span of zero. With the
// defaults, code 6 gives one day.
COleDateTimeSpan CCallbackOptions::GetDelay(int nCode) const
{
    return COleDateTimeSpan(GetDelayDay(nCode), GetDelayHour(nCode), GetDelayMinute(nCode), 0);
}

bool CCallbackOptions::GetDelaySuspend(int nCode) const { return IsCode(nCode) && m_arrEntries[nCode - 1].bDelaySuspend; }
bool CCallbackOptions::GetNextShift(int nCode) const { return IsCode(nCode) && m_arrEntries[nCode - 1].bNextShift; }

void CCallbackOptions::SetDelaySuspend(int nCode, bool b)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].bDelaySuspend = b;
}

void CCallbackOptions::SetNextShift(int nCode, bool b)
{
    if (IsCode(nCode)) m_arrEntries[nCode - 1].bNextShift = b;
}

void CCallbackOptions::SetDelay(int nCode, SHORT nDays, SHORT nHours, SHORT nMinutes)
{
    if (!IsCode(nCode)) return;
    m_arrEntries[nCode - 1].nDelayDay = nDays;
    m_arrEntries[nCode - 1].nDelayHour = nHours;
    m_arrEntries[nCode - 1].nDelayMinute = nMinutes;
}

int CCallbackOptions::GetNextAttemptType(int nCode) const
{
    if (!IsCode(nCode)) return 0;
    const CEntry& entry = m_arrEntries[nCode - 1];
    // Both flags can be set at once, by their own setters or by a settings text; the next shift
    // then wins. A piece "5:0:1:0:1:1" gives 2, not 1.
    return entry.bNextShift ? 2 : entry.bDelaySuspend ? 1 : 0;
}

void CCallbackOptions::SetNextAttemptType(int nCode, int nType)
{
    if (!IsCode(nCode)) return;
    // Each type rewrites both flags, so at most one is set afterwards. A type other than 1 or 2
    // clears both and reads back as 0.
    m_arrEntries[nCode - 1].bNextShift = nType == 2;
    m_arrEntries[nCode - 1].bDelaySuspend = nType == 1;
}

void CCallbackOptions::SetForceUnusedContactsLevel(double d)
{
    // A level of 10 becomes 1, so a percentage has to be divided by 100 before it is passed in.
    m_dForceUnusedContactsLevel = d < 0 ? 0 : d > 1 ? 1 : d;
}

CString CCallbackOptions::FormatResultSettings() const
{
    CString strText;
    // Array order puts code 29 last, which is where ReadResultSettings looks for it. Code 2 with
    // its defaults is written as "5:0:0:3:0:0;".
    for (const CEntry& entry : m_arrEntries)
        strText.AppendFormat(u"%d:%d:%d:%d:%d:%d;", entry.nAttempts, entry.nDelayDay, entry.nDelayHour, entry.nDelayMinute,
                             entry.bDelaySuspend ? 1 : 0, entry.bNextShift ? 1 : 0);
    return strText;
}

CString CCallbackOptions::FormatDelaySuspendResults() const
{
    CString strText;
    for (int nCode = 1; nCode <= RESULT_COUNT; ++nCode)
        if (m_arrEntries[nCode - 1].bDelaySuspend) strText.AppendFormat(u"%d,", nCode);
    // Drops the comma after the last code; without the check an empty text would be truncated to
    // length -1.
    if (!strText.IsEmpty()) strText.Truncate(strText.GetLength() - 1);
    return strText;
}

void CCallbackOptions::ApplyPiece(int nCode, const CString& strPiece)
{
    CLongArray arrNumbers;
    CStaticTools::LireChaineSeparateurLong(strPiece, u':', arrNumbers);
    if (arrNumbers.GetSize() < 4) return;
    CEntry& entry = m_arrEntries[nCode - 1];
    // Cut to 16 bits as the entries hold them.
    entry.nAttempts = static_cast<SHORT>(arrNumbers[0]);
    entry.nDelayDay = static_cast<SHORT>(arrNumbers[1]);
    entry.nDelayHour = static_cast<SHORT>(arrNumbers[2]);
    entry.nDelayMinute = static_cast<SHORT>(arrNumbers[3]);
    // A piece of four or five numbers leaves the flags it lacks as they were. Only the number 1
    // sets a flag; any other number clears it.
    if (arrNumbers.GetSize() >= 5) entry.bDelaySuspend = arrNumbers[4] == 1;
    if (arrNumbers.GetSize() >= 6) entry.bNextShift = arrNumbers[5] == 1;
}

void CCallbackOptions::ReadResultSettings(const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::LireChaineSeparateurString(strText, u';', arrPieces);
    const int nPieces = static_cast<int>(arrPieces.GetSize());
    if (nPieces <= 0) return;
    // The last piece belongs to code 29 however many there are. Of three pieces, the third goes to
    // code 29 and the first two to codes 1 and 2, while codes 3 to 28 stay unchanged. Of forty,
    // the first 28 go to codes 1 to 28, the fortieth to code 29, and those between are ignored.
    ApplyPiece(RESULT_COUNT, arrPieces[nPieces - 1]);
    for (int i = 0; i < std::min(RESULT_COUNT, nPieces) - 1; ++i) ApplyPiece(i + 1, arrPieces[i]);
}

// The plan is initialized from a copy taken under the other object's lock. The lock itself is not
// copied: each object has its own.
CCallbackOptions::CCallbackOptions(const CCallbackOptions& other) : CXmlSerializable(other), m_arrShifts(other.GetShifts())
{
    CopySettings(other);
}

CCallbackOptions& CCallbackOptions::operator=(const CCallbackOptions& other)
{
    if (this != &other) {
        CopySettings(other);
        // GetShifts has released the other object's lock before SetShifts takes this one's. The
        // two are never held together, so two threads assigning a to b and b to a cannot block
        // each other.
        SetShifts(other.GetShifts());
    }
    return *this;
}

// A new setting has to be added here and in IsEqual, or copies lose it and changes to it go
// unnoticed.
void CCallbackOptions::CopySettings(const CCallbackOptions& other)
{
    std::copy(std::begin(other.m_arrEntries), std::end(other.m_arrEntries), std::begin(m_arrEntries));
    m_strCallbackScript = other.m_strCallbackScript;
    m_bNoFreshCallsOutsideShifts = other.m_bNoFreshCallsOutsideShifts;
    m_bForceUnusedContacts = other.m_bForceUnusedContacts;
    m_dForceUnusedContactsLevel = other.m_dForceUnusedContactsLevel;
}

bool CCallbackOptions::IsEqual(const CXmlSerializable* pOther) const
{
    const CCallbackOptions* pOptions = dynamic_cast<const CCallbackOptions*>(pOther);
    if (pOptions == nullptr)
        return false;
    if (pOptions == this)
        return true;
    for (int i = 0; i < RESULT_COUNT; ++i)
        if (!(m_arrEntries[i] == pOptions->m_arrEntries[i])) return false;
    if (m_strCallbackScript != pOptions->m_strCallbackScript || m_bNoFreshCallsOutsideShifts != pOptions->m_bNoFreshCallsOutsideShifts ||
        m_bForceUnusedContacts != pOptions->m_bForceUnusedContacts ||
        (m_bForceUnusedContacts && m_dForceUnusedContactsLevel != pOptions->m_dForceUnusedContactsLevel))
        return false;
    // Works on copies, so neither lock is held during the comparison. Shifts are compared by
    // position: the same shifts in another order make the options unequal.
    const CShiftArray arrMine = GetShifts();
    const CShiftArray arrOther = pOptions->GetShifts();
    if (arrMine.GetSize() != arrOther.GetSize())
        return false;
    for (INT_PTR i = 0; i < arrMine.GetSize(); ++i) {
        if (!arrMine[i].IsEqualTo(arrOther[i]))
            return false;
    }
    return true;
}

CShiftArray CCallbackOptions::GetShifts() const
{
    CReadLockGuard guard(m_lock);
    return m_arrShifts;
}

void CCallbackOptions::SetShifts(const CShiftArray& arrShifts)
{
    CWriteLockGuard guard(m_lock);
    m_arrShifts = arrShifts;
}

CString CCallbackOptions::FormatShifts() const
{
    CReadLockGuard guard(m_lock);
    CString strText;
    strText.Format(u"%d", m_bNoFreshCallsOutsideShifts ? 1 : 0);
    for (const CShift& shift : m_arrShifts) strText.AppendFormat(u"\v%s", shift.ToText().GetString());
    return strText;
}

void CCallbackOptions::ReadShifts(const CString& strText)
{
    CStringArray arrPieces;
    CStaticTools::LireChaineSeparateurString(strText, u'\v', arrPieces);
    CShiftArray arrShifts;
    if (arrPieces.IsEmpty()) {
        m_bNoFreshCallsOutsideShifts = true;
    } else {
        m_bNoFreshCallsOutsideShifts = CStaticTools::ToBool(arrPieces[0]);
        // Piece 0 is the flag, so i is both the piece's index and the shift's 1-based number.
        for (INT_PTR i = 1; i < arrPieces.GetSize(); ++i) {
            CShift shift;
            shift.FromText(arrPieces[i]);
            // Numbered after reading, so that its nodes carry the number too, as nodes added to a shift do.
            shift.SetShiftNumber(static_cast<SHORT>(i));
            arrShifts.Add(shift);
        }
    }
    // The plan is built aside and swapped in at once, so a reader gets the old plan or the whole
    // new one. An empty text gets here too and clears the plan.
    SetShifts(arrShifts);
}
