/*
 * Runs an application object's InitInstance on a thread of its own and checks what AfxGetApp
 * returns before, during and after the object's life.
 */
#include "platform/winapp.h"

#include <gtest/gtest.h>

namespace {

class CQuitApp : public CWinApp {
public:
    BOOL InitInstance() override
    {
        m_nRanOn = GetCurrentThreadId();
        return FALSE;  // ends at once through ExitInstance
    }
    DWORD m_nRanOn = 0;
};

TEST(WinApp, OneProcessApplicationRunOnItsOwnThreadAndNotDeletedThere)
{
    EXPECT_EQ(nullptr, AfxGetApp());
    {
        CQuitApp app;
        EXPECT_EQ(&app, AfxGetApp());
        EXPECT_EQ(GetCurrentThreadId(), app.m_nThreadID);  // until started elsewhere
        ASSERT_TRUE(app.CreateThread());
        // The thread has ended once its handle is signalled, so the members it wrote can be read
        // without a lock.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(app.m_hThread, 10000));
        EXPECT_NE(GetCurrentThreadId(), app.m_nRanOn);
        EXPECT_EQ(app.m_nRanOn, app.m_nThreadID);
        EXPECT_EQ(&app, AfxGetApp());  // still alive: the process entry owns it
    }
    EXPECT_EQ(nullptr, AfxGetApp());
}

}  // namespace
