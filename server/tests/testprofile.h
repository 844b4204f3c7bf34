// A profile of the test's own: the user's and the machine's file in a temporary folder, open while the
// object lives, so that a test can set the profile values the server reads.
#pragma once

#include <gtest/gtest.h>

#include "infra/ini/inifilebase.h"
#include "testsupport/tempdir.h"

namespace testprofile {

class CTestProfile {
public:
    CTestProfile()
    {
        CIniFileBase::SetProfileFiles(CString::FromUtf8(m_dir.Utf8("user.profile")),
                                      CString::FromUtf8(m_dir.Utf8("machine.profile")));
        EXPECT_TRUE(CIniFileBase::OpenRootKeys(u"Software\\Vantrel\\QEL", false, false));
    }
    ~CTestProfile()
    {
        CIniFileBase::CloseRootKeys();
        CIniFileBase::SetProfileFiles(CString(), CString());
    }
    CTestProfile(const CTestProfile&) = delete;
    CTestProfile& operator=(const CTestProfile&) = delete;

private:
    CTempDir m_dir;
};

}  // namespace testprofile
