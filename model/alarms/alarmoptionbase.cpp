#include "model/alarms/alarmoptionbase.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "model/core/objecttype.h"
#include "platform/debug.h"
#include "tevcmn/statictools.h"

namespace {

std::atomic<IAlarmPauseDirectory*> g_pPauseDirectory{nullptr};

// The pause reasons that are not deleted, ascending; false while they are not known to this process.
bool GetPauseIds(std::vector<LONG>& vecIds)
{
    return objecttype::TryGetSortedObjectIds(static_cast<SHORT>(EObjectType::Pause), vecIds, false);
}

// What a 16-bit member set from a 32-bit number holds.
SHORT LowBits(LONG nValue)
{
    return static_cast<SHORT>(nValue);
}

// A 16-bit number read from a text: out-of-range numbers are clamped, as the text's number readers do.
SHORT ClampShort(LONG nValue)
{
    return static_cast<SHORT>(std::clamp<LONG>(nValue, std::numeric_limits<SHORT>::min(), std::numeric_limits<SHORT>::max()));
}

// The options text lists the entries in this order (83 always, 808 to 812 after 807 while it is on).
constexpr LONG kTextOrder[] = {1,  2,  3,  4,  6,  8,  9,  12, 11, 10,  50,  51,  52,  53,  54,  55,  56,
                               57, 58, 59, 80, 81, 82, 83, 91, 801, 802, 803, 804, 805, 806, 807, 95};
// The rows are compared and saved in this order; 807 brings 808 to 812.
constexpr LONG kSaveOrder[] = {1,  2,  3,  4,  6,  8,  9,  12, 11,  10,  50,  51,  53,  52,  54,  55,
                               56, 57, 58, 59, 80, 81, 82, 91, 801, 802, 803, 804, 805, 806, 807, 95};
constexpr LONG kVoiceQuality = 807;
constexpr LONG kVoiceQualityLevels[] = {808, 809, 810, 811, 812};
// Cannot be switched off: always listed in the options text, never read.
constexpr LONG kAlwaysListed = 83;
// Read from a text as the alarm it replaced.
constexpr LONG kWebUpdateErrorOld = 84;
constexpr LONG kWebUpdateError = 82;

}  // namespace

struct CAlarmOptionBase::SEntry {
    LONG nCode;
    EEntryKind nKind;
    bool SValues::*pbOn;
    COleDateTimeSpan SValues::*pSpan;
    SHORT SValues::*pnShort;
    LONG SValues::*pnLong;
    const char16_t* pszStoredName;
};

const CAlarmOptionBase::SEntry* CAlarmOptionBase::FindEntry(LONG nCode)
{
    using B = SValues;
    // In declaration order of the members.
    static const SEntry s_entries[] = {
        {50, ENTRY_THRESHOLD, &B::m_bUnreadEmail, nullptr, &B::m_nUnreadEmail, nullptr, u"Vocatra: Unread Email"},
        {51, ENTRY_SWITCH, &B::m_bDidNotSupported, nullptr, nullptr, nullptr, u"Vocatra: Incomming DID Not Supported"},
        {53, ENTRY_SWITCH, &B::m_bNoRouteFound, nullptr, nullptr, nullptr, u"Vocatra: No Route Found"},
        {52, ENTRY_SWITCH, &B::m_bNoGroupFound, nullptr, nullptr, nullptr, u"Vocatra: No Group Found"},
        {54, ENTRY_SWITCH, &B::m_bIsdnProblems, nullptr, nullptr, nullptr, u"Vocatra: Problems on ISDN"},
        {55, ENTRY_SWITCH, &B::m_bLowFreeDiskSpace, nullptr, nullptr, nullptr, u"Vocatra: Low free disk space"},
        {56, ENTRY_SWITCH, &B::m_bIvrAlarm, nullptr, nullptr, nullptr, u"Vocatra: Alarm from IVR"},
        {57, ENTRY_SWITCH, &B::m_bMaxIncomingCallsForDid, nullptr, nullptr, nullptr,
         u"Vocatra: Max Incomming Calls For DID"},
        {58, ENTRY_SWITCH, &B::m_bBlackListRejected, nullptr, nullptr, nullptr, u"Vocatra: BlackList"},
        {59, ENTRY_SWITCH, &B::m_bNodeConnection, nullptr, nullptr, nullptr, u"Vocatra: VxNode Connection"},
        {8, ENTRY_TIME, &B::m_bGeneralResponseTime, &B::m_spanGeneralResponseTime, nullptr, nullptr,
         u"General Response Time"},
        {9, ENTRY_TIME, &B::m_bGeneralQueueTime, &B::m_spanGeneralQueueTime, nullptr, nullptr, u"General Queue Time"},
        {12, ENTRY_THRESHOLD, &B::m_bGeneralAvailableMembers, nullptr, &B::m_nGeneralAvailableMembers, nullptr,
         u"General Available Member"},
        {11, ENTRY_THRESHOLD, &B::m_bGeneralBusyMembers, nullptr, &B::m_nGeneralBusyMembers, nullptr,
         u"General busy memeber"},
        {10, ENTRY_THRESHOLD, &B::m_bGeneralQueueOccupation, nullptr, &B::m_nGeneralQueueOccupation, nullptr,
         u"General Queue occupation"},
        {2, ENTRY_TIME, &B::m_bGeneralClerical, &B::m_spanGeneralClerical, nullptr, nullptr, u"General Clerical"},
        {3, ENTRY_TIME, &B::m_bGeneralParked, &B::m_spanGeneralParked, nullptr, nullptr, u"General Parked"},
        {4, ENTRY_TIME, &B::m_bGeneralRinging, &B::m_spanGeneralRinging, nullptr, nullptr, u"General Ringing"},
        {1, ENTRY_TIME, &B::m_bGeneralTalking, &B::m_spanGeneralTalking, nullptr, nullptr, u"General Talking"},
        {6, ENTRY_TIME, &B::m_bGeneralPause, &B::m_spanGeneralPause, nullptr, nullptr, u"General Pause"},
        {80, ENTRY_THRESHOLD, &B::m_bWebMinConnections, nullptr, &B::m_nWebMinConnections, nullptr,
         u"WebLive: Min Connections"},
        {81, ENTRY_SWITCH, &B::m_bWebWrongVersion, nullptr, nullptr, nullptr, u"WebLive: Wrong Version"},
        {82, ENTRY_SWITCH, &B::m_bWebUpdateError, nullptr, nullptr, nullptr,
         u"WebLive: Error Updating With New Content"},
        {91, ENTRY_THRESHOLD32, &B::m_bMemoryUsage, nullptr, nullptr, &B::m_nMemoryUsage,
         u"Qel: Maximum memory usage exceeded"},
        {801, ENTRY_SWITCH, &B::m_bVoipNetworkConditions, nullptr, nullptr, nullptr, u"Cati: Voip Network Conditions"},
        {802, ENTRY_SWITCH, &B::m_bVoipMicrophoneOverdriven, nullptr, nullptr, nullptr,
         u"Cati: Voip MicroPhone OverDriven"},
        {803, ENTRY_SWITCH, &B::m_bHighCpu, nullptr, nullptr, nullptr, u"Cati: High CPU"},
        {804, ENTRY_SWITCH, &B::m_bVoipNoSpeakers, nullptr, nullptr, nullptr, u"Cati: Voip No Speakers"},
        {805, ENTRY_SWITCH, &B::m_bVoipNoMicrophone, nullptr, nullptr, nullptr, u"Cati: Voip No Microphone"},
        {806, ENTRY_SWITCH, &B::m_bVoipSoundDeviceLost, nullptr, nullptr, nullptr,
         u"Cati: Voip Sound device not available anymore"},
        {807, ENTRY_SWITCH, &B::m_bVoiceQuality, nullptr, nullptr, nullptr, u"Cati: Voip Voice Quality"},
        {808, ENTRY_LEVEL, nullptr, nullptr, &B::m_nVoiceQualityPacketLoss, nullptr,
         u"Cati: Voip Voice Quality Packetloss Treshold"},
        {809, ENTRY_LEVEL, nullptr, nullptr, &B::m_nVoiceQualityLatency, nullptr,
         u"Cati: Voip Voice Quality Latency Treshold"},
        {810, ENTRY_LEVEL, nullptr, nullptr, &B::m_nVoiceQualityJitter, nullptr,
         u"Cati: Voip Voice Quality Jitter Treshold"},
        {811, ENTRY_LEVEL, nullptr, nullptr, &B::m_nVoiceQualityMos, nullptr, u"Cati: Voip Voice Quality Mos Treshold"},
        {812, ENTRY_LEVEL, nullptr, nullptr, &B::m_nVoiceQualityRValue, nullptr,
         u"Cati: Voip Voice Quality RValue Treshold"},
        {95, ENTRY_SWITCH, &B::m_bUpdateLoop, nullptr, nullptr, nullptr, u"AutoUpdater: Update loop detected!"},
    };
    for (const SEntry& entry : s_entries) {
        if (entry.nCode == nCode)
            return &entry;
    }
    return nullptr;
}

void CAlarmOptionBase::SetPauseDirectory(IAlarmPauseDirectory* pDirectory)
{
    g_pPauseDirectory.store(pDirectory);
}

IAlarmPauseDirectory* CAlarmOptionBase::GetPauseDirectory()
{
    return g_pPauseDirectory.load();
}

CAlarmOptionBase::CAlarmOptionBase()
{
    std::vector<LONG> vecPauseIds;
    GetPauseIds(vecPauseIds);
    for (LONG nPauseId : vecPauseIds)
        m_mapPauseAlarms[nPauseId] = PauseAlarm();
}

CAlarmOptionBase::CAlarmOptionBase(const CAlarmOptionBase& other)
{
    // The registry is asked before the source's lock is taken: no lock is held across other code.
    std::vector<LONG> vecPauseIds;
    const bool bPausesKnown = GetPauseIds(vecPauseIds);
    CSingleLock lock(&other.m_csLock, TRUE);
    m_values = other.m_values;
    if (!bPausesKnown) {
        m_mapPauseAlarms = other.m_mapPauseAlarms;
        return;
    }
    // Entries of pause reasons gone from the registry are dropped; new pause reasons get one.
    for (LONG nPauseId : vecPauseIds) {
        auto it = other.m_mapPauseAlarms.find(nPauseId);
        m_mapPauseAlarms[nPauseId] = it != other.m_mapPauseAlarms.end() ? it->second : PauseAlarm();
    }
}

void CAlarmOptionBase::SetFromString(const CString& strText)
{
    CSingleLock lock(&m_csLock, TRUE);
    for (LONG nCode : kTextOrder) {
        if (const SEntry* pEntry = FindEntry(nCode); pEntry != nullptr && pEntry->pbOn != nullptr)
            m_values.*pEntry->pbOn = false;
    }
    alarmtext::ForEachEntry(strText, 2, [this](const LONG* pValues) {
        const LONG nCode = pValues[0];
        const LONG nValue = pValues[1];
        if (nCode == kAlwaysListed)
            return;
        const SEntry* pEntry = FindEntry(nCode == kWebUpdateErrorOld ? kWebUpdateError : nCode);
        if (pEntry == nullptr) {
            ASSERT(!"SetFromString: unknown alarm code");
            return;
        }
        if (pEntry->pbOn != nullptr)
            m_values.*pEntry->pbOn = true;
        switch (pEntry->nKind) {
        case ENTRY_TIME: m_values.*pEntry->pSpan = alarmtext::SecondsToSpan(nValue); break;
        case ENTRY_THRESHOLD:
        case ENTRY_LEVEL: m_values.*pEntry->pnShort = ClampShort(nValue); break;
        case ENTRY_THRESHOLD32: m_values.*pEntry->pnLong = nValue; break;
        case ENTRY_SWITCH: break;
        }
    });
}

CString CAlarmOptionBase::GetString() const
{
    CSingleLock lock(&m_csLock, TRUE);
    CString str;
    for (LONG nCode : kTextOrder) {
        if (nCode == kAlwaysListed) {
            alarmtext::AppendPair(str, nCode, 0);
            continue;
        }
        const SEntry* pEntry = FindEntry(nCode);
        if (!(m_values.*pEntry->pbOn))
            continue;
        bool bOn = false;
        LONG nValue = 0;
        GetRow(m_values, *pEntry, bOn, nValue);
        alarmtext::AppendPair(str, nCode, nValue);
        if (nCode == kVoiceQuality) {
            for (LONG nLevel : kVoiceQualityLevels)
                alarmtext::AppendPair(str, nLevel, m_values.*FindEntry(nLevel)->pnShort);
        }
    }
    return str;
}

void CAlarmOptionBase::SetPauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime)
{
    StorePauseAlarm(nPauseId, bEnabled, spanTime);
}

void CAlarmOptionBase::StorePauseAlarm(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime)
{
    CSingleLock lock(&m_csLock, TRUE);
    m_mapPauseAlarms[nPauseId] = PauseAlarm{bEnabled, spanTime};
}

bool CAlarmOptionBase::FindPauseAlarm(LONG nPauseId, PauseAlarm& entry) const
{
    CSingleLock lock(&m_csLock, TRUE);
    auto it = m_mapPauseAlarms.find(nPauseId);
    if (it == m_mapPauseAlarms.end())
        return false;
    entry = it->second;
    return true;
}

bool CAlarmOptionBase::IsPauseAlarmEnabled(LONG nPauseId) const
{
    PauseAlarm entry;
    return FindPauseAlarm(nPauseId, entry) && entry.m_bEnabled;
}

COleDateTimeSpan CAlarmOptionBase::GetPauseAlarmTime(LONG nPauseId) const
{
    PauseAlarm entry;
    return FindPauseAlarm(nPauseId, entry) ? entry.m_spanThreshold : COleDateTimeSpan();
}

CPauseAlarmMap CAlarmOptionBase::CopyPauseAlarms() const
{
    CSingleLock lock(&m_csLock, TRUE);
    return m_mapPauseAlarms;
}

CString CAlarmOptionBase::GetPauseString() const
{
    // Formatted from a copy: the registry is asked without the lock held.
    return alarmtext::FormatPauseAlarms(CopyPauseAlarms());
}

void CAlarmOptionBase::SetPauseString(const CString& strText)
{
    CStringArray arrItems;
    CStaticTools::ReadStringSeparatorString(strText, u';', arrItems);
    for (INT_PTR i = 0; i < arrItems.GetSize(); ++i) {
        CLongArray arrNumbers;
        CStaticTools::ReadStringSeparatorArrayLong(arrItems[i], u':', arrNumbers);
        if (arrNumbers.GetSize() != 3) {
            ASSERT(!"SetPauseString: a pause alarm item needs three numbers");
            continue;
        }
        // Through the virtual operation: the server's object saves what changed.
        SetPauseAlarm(arrNumbers[0], arrNumbers[1] == 1, alarmtext::SecondsToSpan(arrNumbers[2]));
    }
}

bool CAlarmOptionBase::HasEntry(LONG nCode)
{
    return FindEntry(nCode) != nullptr;
}

CAlarmOptionBase::EEntryKind CAlarmOptionBase::GetEntryKind(LONG nCode)
{
    const SEntry* pEntry = FindEntry(nCode);
    ASSERT(pEntry != nullptr);
    return pEntry != nullptr ? pEntry->nKind : ENTRY_SWITCH;
}

CString CAlarmOptionBase::GetStoredName(LONG nCode)
{
    const SEntry* pEntry = FindEntry(nCode);
    ASSERT(pEntry != nullptr);
    return pEntry != nullptr ? CString(pEntry->pszStoredName) : CString();
}

const CAlarmOptionBase::SEntry* CAlarmOptionBase::FindEntryWith(LONG nCode, EMember nMember)
{
    const SEntry* pEntry = FindEntry(nCode);
    const bool bHas = pEntry != nullptr && (nMember == MEMBER_SWITCH   ? pEntry->pbOn != nullptr
                                            : nMember == MEMBER_SPAN   ? pEntry->pSpan != nullptr
                                                                       : pEntry->pnShort || pEntry->pnLong);
    ASSERT(bHas && "the alarm code has no such entry");
    return bHas ? pEntry : nullptr;
}

bool CAlarmOptionBase::IsAlarmOn(LONG nCode) const
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_SWITCH);
    CSingleLock lock(&m_csLock, TRUE);
    return pEntry != nullptr && m_values.*pEntry->pbOn;
}

void CAlarmOptionBase::SetAlarmOn(LONG nCode, bool bOn)
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_SWITCH);
    CSingleLock lock(&m_csLock, TRUE);
    if (pEntry != nullptr)
        m_values.*pEntry->pbOn = bOn;
}

COleDateTimeSpan CAlarmOptionBase::GetAlarmTime(LONG nCode) const
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_SPAN);
    CSingleLock lock(&m_csLock, TRUE);
    return pEntry != nullptr ? m_values.*pEntry->pSpan : COleDateTimeSpan();
}

void CAlarmOptionBase::SetAlarmTime(LONG nCode, const COleDateTimeSpan& spanTime)
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_SPAN);
    CSingleLock lock(&m_csLock, TRUE);
    if (pEntry != nullptr)
        m_values.*pEntry->pSpan = spanTime;
}

LONG CAlarmOptionBase::GetAlarmThreshold(LONG nCode) const
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_THRESHOLD);
    CSingleLock lock(&m_csLock, TRUE);
    if (pEntry == nullptr)
        return 0;
    return pEntry->pnShort != nullptr ? m_values.*pEntry->pnShort : m_values.*pEntry->pnLong;
}

void CAlarmOptionBase::SetAlarmThreshold(LONG nCode, LONG nThreshold)
{
    const SEntry* pEntry = FindEntryWith(nCode, MEMBER_THRESHOLD);
    CSingleLock lock(&m_csLock, TRUE);
    if (pEntry == nullptr)
        return;
    if (pEntry->pnShort != nullptr)
        m_values.*pEntry->pnShort = LowBits(nThreshold);
    else
        m_values.*pEntry->pnLong = nThreshold;
}

void CAlarmOptionBase::ApplyStoredRow(LONG nAlarmId, bool bOn, LONG nValue)
{
    if (nAlarmId > PAUSE_ALARM_ID_OFFSET) {
        StorePauseAlarm(nAlarmId - PAUSE_ALARM_ID_OFFSET, bOn, alarmtext::SecondsToSpan(nValue));
        return;
    }
    // 7, 13, 83 and 84 are left behind by older versions; nothing else is expected.
    const SEntry* pEntry = FindEntry(nAlarmId);
    if (pEntry == nullptr)
        return;
    CSingleLock lock(&m_csLock, TRUE);
    if (pEntry->pbOn != nullptr)
        m_values.*pEntry->pbOn = bOn;
    switch (pEntry->nKind) {
    case ENTRY_TIME: m_values.*pEntry->pSpan = alarmtext::SecondsToSpan(nValue); break;
    case ENTRY_THRESHOLD:
    case ENTRY_LEVEL: m_values.*pEntry->pnShort = LowBits(nValue); break;
    case ENTRY_THRESHOLD32: m_values.*pEntry->pnLong = nValue; break;
    case ENTRY_SWITCH: break;
    }
}

void CAlarmOptionBase::GetRow(const SValues& values, const SEntry& entry, bool& bOn, LONG& nValue)
{
    // A threshold without a switch of its own is stored with the switch of voice quality.
    bOn = entry.pbOn != nullptr ? values.*entry.pbOn : values.m_bVoiceQuality;
    nValue = 0;
    switch (entry.nKind) {
    case ENTRY_TIME: nValue = alarmtext::SpanToSeconds(values.*entry.pSpan); break;
    case ENTRY_THRESHOLD:
    case ENTRY_LEVEL: nValue = values.*entry.pnShort; break;
    case ENTRY_THRESHOLD32: nValue = values.*entry.pnLong; break;
    case ENTRY_SWITCH: break;
    }
}

bool CAlarmOptionBase::IsRowChanged(const SValues& values, const SValues& old, const SEntry& entry)
{
    if (entry.pbOn != nullptr && values.*entry.pbOn != old.*entry.pbOn)
        return true;
    switch (entry.nKind) {
    case ENTRY_TIME: return !alarmtext::IsSameSpan(values.*entry.pSpan, old.*entry.pSpan);
    case ENTRY_THRESHOLD:
    case ENTRY_LEVEL: return values.*entry.pnShort != old.*entry.pnShort;
    case ENTRY_THRESHOLD32: return values.*entry.pnLong != old.*entry.pnLong;
    case ENTRY_SWITCH: break;
    }
    return false;
}

std::vector<CAlarmGeneralRow> CAlarmOptionBase::GetGeneralRows(const CAlarmOptionBase* pOld) const
{
    // Each object's values are taken under its own lock, never both locks at once.
    SValues old;
    if (pOld != nullptr) {
        CSingleLock lockOld(&pOld->m_csLock, TRUE);
        old = pOld->m_values;
    }
    SValues values;
    {
        CSingleLock lock(&m_csLock, TRUE);
        values = m_values;
    }
    std::vector<CAlarmGeneralRow> rows;
    auto add = [&](const SEntry& entry) {
        CAlarmGeneralRow& row = rows.emplace_back();
        row.m_nAlarmId = entry.nCode;
        row.m_strName = entry.pszStoredName;
        GetRow(values, entry, row.m_bOn, row.m_nValue);
    };
    for (LONG nCode : kSaveOrder) {
        const SEntry& entry = *FindEntry(nCode);
        bool bChanged = pOld == nullptr || IsRowChanged(values, old, entry);
        if (nCode != kVoiceQuality) {
            if (bChanged)
                add(entry);
            continue;
        }
        for (LONG nLevel : kVoiceQualityLevels)
            bChanged = bChanged || IsRowChanged(values, old, *FindEntry(nLevel));
        if (!bChanged)
            continue;
        add(entry);
        for (LONG nLevel : kVoiceQualityLevels)
            add(*FindEntry(nLevel));
    }
    return rows;
}

CAlarmGeneralRow CAlarmOptionBase::MakePauseRow(LONG nPauseId, bool bEnabled, const COleDateTimeSpan& spanTime)
{
    return CAlarmGeneralRow{nPauseId + PAUSE_ALARM_ID_OFFSET, bEnabled, alarmtext::SpanToSeconds(spanTime),
                            CString(PAUSE_ALARM_NAME)};
}

CAlarmOptionBase::CMailAlarms CAlarmOptionBase::GetMailAlarms() const
{
    CSingleLock lock(&m_csLock, TRUE);
    return m_values.m_mail;
}

void CAlarmOptionBase::SetMailAlarms(const CMailAlarms& mail)
{
    CSingleLock lock(&m_csLock, TRUE);
    m_values.m_mail = mail;
}
