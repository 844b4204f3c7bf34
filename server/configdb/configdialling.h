// The dialling properties as the tables of outbound groups and tasks keep them: the same columns in both
// bindings, the dialling method spread over three flags. A NULL column keeps the default of new dialling
// properties; the method is read only when none of its three flags is NULL.
#pragma once

#include <memory>

#include "model/callresults/diallingproperties.h"
#include "platform/types.h"

// Starts from new dialling properties and overwrites them with what the row holds. TQry can be any
// binding that has members of these names; a missing one fails to compile. The row must already be
// positioned on a record, since nothing here opens or moves it.
template <class TQry>
std::shared_ptr<CDiallingProperties> ReadDiallingProperties(const TQry& rs)
{
    auto pDialing = std::make_shared<CDiallingProperties>();
    // The null state is looked up by the address of the bound member, so pass the address of the
    // member in rs itself, never that of a local copy.
    auto has = [&rs](const void* pMember) { return !rs.IsFieldNull(pMember); };
    // The three flags only mean something together, so one NULL among them leaves the default
    // method in place rather than combining real flags with a guessed one. Mind the argument
    // order: manual selection, telephony, predictive.
    if (has(&rs.m_IsManualSelection) && has(&rs.m_IsUseTelephony) && has(&rs.m_IsPredictiveDialling))
        pDialing->SetDialingMethodFromFlags(rs.m_IsManualSelection == TRUE, rs.m_IsUseTelephony == TRUE,
                                            rs.m_IsPredictiveDialling == TRUE);
    // Flags are compared with TRUE, so only a stored 1 counts as set; another non-zero number
    // would read as false.
    if (has(&rs.m_BriefMode)) pDialing->SetBrief(rs.m_BriefMode == TRUE);
    if (has(&rs.m_MaxVisibleCalls)) pDialing->SetMaxVisibleCalls(rs.m_MaxVisibleCalls);
    if (has(&rs.m_IsAllowFindNumber)) pDialing->SetAllowFindNumber(rs.m_IsAllowFindNumber == TRUE);
    if (has(&rs.m_IsAllowRefuseNumber)) pDialing->SetAllowRefuseNumber(rs.m_IsAllowRefuseNumber == TRUE);
    if (has(&rs.m_IsAllowChangeNumber)) pDialing->SetAllowChangeNumber(rs.m_IsAllowChangeNumber == TRUE);
    if (has(&rs.m_NuisanceCeiling)) pDialing->SetNuisanceCeiling(rs.m_NuisanceCeiling);
    if (has(&rs.m_MaxPercentageNuisanceCalls)) pDialing->SetMaxNuisanceCallLevel(rs.m_MaxPercentageNuisanceCalls);
    if (has(&rs.m_MaxPercentageAbandonnedCalls)) pDialing->SetMaxAbandonedCallLevel(rs.m_MaxPercentageAbandonnedCalls);
    if (has(&rs.m_OptimalWrapUpTime)) pDialing->SetOptimalWrapUpTime(rs.m_OptimalWrapUpTime);
    if (has(&rs.m_MaxSimultaneousCalls)) pDialing->SetMaxSimultaneousCalls(rs.m_MaxSimultaneousCalls);
    if (has(&rs.m_AnswerMachineDetection)) pDialing->SetDetectAnsweringMachine(rs.m_AnswerMachineDetection == TRUE);
    if (has(&rs.m_FaxDetection)) pDialing->SetFaxDetection(rs.m_FaxDetection == TRUE);
    if (has(&rs.m_IsTriggerEnabled)) pDialing->SetTriggersEnabled(rs.m_IsTriggerEnabled == TRUE);
    if (has(&rs.m_IsGroupBased)) pDialing->SetGroupBased(rs.m_IsGroupBased == TRUE);
    if (has(&rs.m_NuisanceMessage)) pDialing->SetNuisanceMessage(rs.m_NuisanceMessage);
    if (has(&rs.m_IsNuisanceMessageInterruptAble))
        pDialing->SetNuisanceMessageInterruptable(rs.m_IsNuisanceMessageInterruptAble == TRUE);
    if (has(&rs.m_AnswerMachineMessage)) pDialing->SetAnsweringMachineMessage(rs.m_AnswerMachineMessage);
    if (has(&rs.m_NoAnswerTime)) pDialing->SetNoAnswerTime(rs.m_NoAnswerTime);
    if (has(&rs.m_IsRecordInterview)) pDialing->SetRecordWholeInterview(rs.m_IsRecordInterview == TRUE);
    if (has(&rs.m_IsStereoRecordInterview)) pDialing->SetRecordWholeInterviewInStereo(rs.m_IsStereoRecordInterview == TRUE);
    pDialing->SetAllowInterruptRecording(rs.m_IsAllowInterruptRecord == TRUE);
    return pDialing;
}

// The counterpart of ReadDiallingProperties: it fills the same members that the reader takes, so a
// new property has to be added to both or it is lost between save and load. It only assigns
// members; storing the row is left to the caller.
template <class TQry>
void WriteDiallingProperties(TQry& row, const CDiallingProperties& dialing)
{
    // Gives exactly 1 or 0, which the reader's comparisons with TRUE rely on.
    auto flag = [](bool b) -> BOOL { return b ? TRUE : FALSE; };
    const LONG nMethod = dialing.GetDialingMethod();
    // The three flags together encode the method. In the order telephony, predictive, manual
    // selection, DIALING_MANUAL gives 0 0 0, DIALING_MANUAL_PREVIEW 0 0 1, DIALING_PREVIEW 1 0 1
    // and DIALING_PREDICTIVE 1 1 0. Any other method gives 1 0 0, so two further methods could not
    // be told apart when read back.
    row.m_IsUseTelephony = flag(nMethod != DIALING_MANUAL_PREVIEW && nMethod != DIALING_MANUAL);
    row.m_IsPredictiveDialling = flag(nMethod == DIALING_PREDICTIVE);
    row.m_IsManualSelection = flag(nMethod == DIALING_MANUAL_PREVIEW || nMethod == DIALING_PREVIEW);
    row.m_BriefMode = flag(dialing.GetBrief());
    row.m_MaxVisibleCalls = dialing.GetMaxVisibleCalls();
    row.m_IsAllowFindNumber = flag(dialing.GetAllowFindNumber());
    row.m_IsAllowRefuseNumber = flag(dialing.GetAllowRefuseNumber());
    row.m_IsAllowChangeNumber = flag(dialing.GetAllowChangeNumber());
    row.m_NuisanceCeiling = dialing.GetNuisanceCeiling();
    row.m_MaxPercentageNuisanceCalls = dialing.GetMaxNuisanceCallLevel();
    row.m_MaxPercentageAbandonnedCalls = dialing.GetMaxAbandonedCallLevel();
    row.m_OptimalWrapUpTime = dialing.GetOptimalWrapUpTime();
    row.m_MaxSimultaneousCalls = dialing.GetMaxSimultaneousCalls();
    row.m_AnswerMachineDetection = flag(dialing.GetDetectAnsweringMachine());
    row.m_FaxDetection = flag(dialing.GetFaxDetection());
    row.m_IsTriggerEnabled = flag(dialing.GetTriggersEnabled());
    row.m_IsGroupBased = flag(dialing.GetGroupBased());
    row.m_NoAnswerTime = dialing.GetNoAnswerTime();
    row.m_IsRecordInterview = flag(dialing.GetRecordWholeInterview());
    row.m_NuisanceMessage = dialing.GetNuisanceMessage();
    row.m_IsNuisanceMessageInterruptAble = flag(dialing.GetNuisanceMessageInterruptable());
    row.m_IsStereoRecordInterview = flag(dialing.GetRecordWholeInterviewInStereo());
    row.m_IsAllowInterruptRecord = flag(dialing.GetAllowInterruptRecording());
    row.m_AnswerMachineMessage = dialing.GetAnsweringMachineMessage();
}
