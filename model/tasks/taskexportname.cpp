#include "model/tasks/taskexportname.h"

#include "model/tasks/taskfield.h"

bool ParseExportFileName(const CString& /*strName*/, COleDateTime& /*odtTime*/, bool /*bDisplayTime*/,
                         bool& /*bAnonymized*/)
{
    return false;
}

int CompareTaskExportsByTime(const CTaskExport& /*first*/, const CTaskExport& /*second*/)
{
    return 0;
}
