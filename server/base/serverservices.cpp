/*
 * Creates the shared service set on first call, thread-safely.
 */
#include "server/base/serverservices.h"

CServerServices& ServerServices()
{
    static CServerServices s_services;
    return s_services;
}
