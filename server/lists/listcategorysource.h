// What the contact categories of a list need of its survey: the questionnaire, the quota's and the skill
// settings' category definitions, the survey's fields, the interviews' categories and the quota tokens a
// category counts in. The survey and quota engines stand behind it; until one is installed a list's
// categories can only be reset, and categories from interviews or list fields are not computed.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "model/contacts/contactcategory.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CContactCategoryDefinition;
class CQuestionnaire;

class IListCategorySource {
public:
    virtual ~IListCategorySource() = default;

    // A field of the survey task: its name and type (0 text, 1 numeric).
    struct STaskField {
        CString strName;
        int nType = 0;
    };
    struct SSurvey {
        const CQuestionnaire* pQuestionnaire = nullptr;
        // The quota's definition; its ranges also serve numeric questions of the skill definition.
        const CContactCategoryDefinition* pQuotaDefinition = nullptr;
        // Null when the survey has no skill settings.
        const CContactCategoryDefinition* pSkillDefinition = nullptr;
        std::vector<STaskField> arrFields;
    };
    // Calls fn with the survey task's inputs while the survey's and its quota's reader locks are held, each
    // waited for at most the object-lock time-out; false, without calling fn, when there is no such survey
    // task, a lock is not granted, or the questionnaire or the quota is missing. Otherwise fn's result.
    virtual bool WithSurvey(LONG nTaskId, const std::function<bool(const SSurvey&)>& fn) = 0;
    // The quota categories of the survey's interviews with ids from nMin to nMax; an interview the survey's
    // interview filter leaves out is not among them. False when they cannot be read.
    virtual bool GetInterviewCategories(LONG nTaskId, LONG nMin, LONG nMax, std::map<LONG, CContactCategory>& categories) = 0;
    // The quota tokens the category counts in; false when its impact is not known.
    virtual bool GetCategoryImpact(LONG nTaskId, const CContactCategory& category, std::set<int>& tokens) = 0;
};

// Process-wide; null: none. The caller keeps the source alive while it is installed.
void InstallListCategorySource(IListCategorySource* pSource);
IListCategorySource* GetListCategorySource();
