// Count changes of a category over the tokens its impact touches.
#include "model/quota/quotaqel.h"

bool CQuotaQel::UpdateCategoryCounts(const CContactCategory& /*category*/, LONG /*nAllocationType*/,
                                     LONG /*nAllocationOwnerId*/, LONG /*nDiffCompleted*/, LONG /*nDiffIncompleted*/,
                                     LONG /*nDiffAppointmentTotal*/, LONG /*nDiffAppointmentInQuota*/,
                                     LONG /*nDiffRunning*/, LONG /*nDiffReserved*/, LONG /*nDiffAvailableTelephony*/,
                                     LONG /*nDiffAvailableWeb*/, LONG /*nDiffAvailable*/)
{
    return false;
}
