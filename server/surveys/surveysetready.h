// The survey thread's set-ready message: it runs the survey task's set ready there, where the survey
// loads, and answers a waiting sender through its result slot.
#pragma once

#include "platform/types.h"

namespace surveysetready {

// WM_SURVEY_SET_READY on the survey thread of nSurveyId: wParam the reply code or message, lParam its
// reply data; with code 0 a non-null lParam is a sender's result slot (a heap
// std::shared_ptr<CSurveySetReadySlot>, freed here).
void OnSetReadyMessage(LONG nSurveyId, WPARAM wParam, LPARAM lParam);
// The same message dropped unrun with its thread's end: the slot is freed (its sender has given up), a
// reply message is answered with the refusal so that its handler frees the reply data.
void OnSetReadyMessageDropped(WPARAM wParam, LPARAM lParam);

}  // namespace surveysetready
