// The property-list form of a survey task and of its survey state.
#include "model/tasks/surveytaskbase.h"
#include "tevcmn/propertylist.h"

void CSurveyTaskBase::WriteProperties(CPropertyList& list) const
{
    CTaskBase::WriteProperties(list);
}

void CSurveyTaskBase::ReadProperties(const CPropertyList& list)
{
    CTaskBase::ReadProperties(list);
}

void CSurveyTaskBase::WriteStateProperties(CPropertyList& list) const
{
    CTaskBase::WriteStateProperties(list);
}

void CSurveyTaskBase::ReadStateProperties(const CPropertyList& list)
{
    CTaskBase::ReadStateProperties(list);
}
