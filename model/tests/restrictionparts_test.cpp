// The face-to-face, coding and supervisor-console parts of a rights profile: defaults, comparison, XML and
// the supervisor part's archive form.
#include <gtest/gtest.h>

#include "model/rights/restrictioncapi.h"
#include "model/rights/restrictioncoding.h"
#include "model/rights/restrictionsupervisor.h"
#include "rightstestsupport.h"
#include "xmltestutil.h"

using xmltest::Parse;
using xmltest::U8;

// Exercises three small parts of a rights profile, each holding a few plain values. A part is set
// through its setters, written as XML attributes, and read back into another instance to be
// compared with operator==. Attributes are written even at their default value, whereas reading
// changes only those that are present. The later tests check one field at a time for equality and
// copying, and fix the byte layout of the supervisor part.
TEST(RestrictionParts, DefaultsAndXml)
{
    CRestrictionCapi capi;
    EXPECT_FALSE(capi.GetAllowChangeSettings() || capi.GetAllowModifyInterview() || capi.GetAllowSeeDesktop());
    capi.SetAllowModifyInterview(true);
    EXPECT_EQ("<RestrictionCapi AllowChangeSettings=\"false\" AllowModifyInterview=\"true\" AllowSeeDesktop=\"false\" />",
              U8(CXmlSerializable::ObjectToXml(&capi)));
    CRestrictionCapi capiRead;
    capiRead.LoadFromXml(Parse(CXmlSerializable::ObjectToXml(&capi)).get());
    EXPECT_TRUE(capiRead == capi);

    CRestrictionCoding coding;
    EXPECT_FALSE(coding.GetSupervisorByDefault());
    EXPECT_EQ("<RestrictionCoding SupervisorByDefault=\"false\" />", U8(CXmlSerializable::ObjectToXml(&coding)));

    CRestrictionSupervisor supervisor;
    EXPECT_FALSE(supervisor.GetAllowViewQueueOccupation() || supervisor.GetEnableFileTransferQel());
    EXPECT_EQ(2, supervisor.GetLocationSelectionMode());
    supervisor.SetFileTransferQelRootPath(u"/srv/a&b");
    EXPECT_EQ("<RestrictionSupervisor AllowViewQueueOccupation=\"false\" EnableFileTransferQel=\"false\" "
              "FileTransferQelRootPath=\"/srv/a&amp;b\" LocationSelectionMode=\"2\" />",
              U8(CXmlSerializable::ObjectToXml(&supervisor)));
    // An absent attribute keeps the part's value.
    CRestrictionSupervisor read;
    // Mode 1 differs from the default 2, so finding 1 after the load proves that the missing
    // attribute left the value alone instead of resetting it.
    read.SetLocationSelectionMode(1);
    read.LoadFromXml(Parse(u"<RestrictionSupervisor FileTransferQelRootPath=\"/SRV/A&amp;B\"/>").get());
    EXPECT_EQ(1, read.GetLocationSelectionMode());
    EXPECT_EQ("/SRV/A&B", U8(read.GetFileTransferQelRootPath()));
    // With the mode equal again, only the case of the path differs, so the parts must be unequal:
    // the path is compared case-sensitively.
    read.SetLocationSelectionMode(2);
    EXPECT_FALSE(read == supervisor);
    read.SetFileTransferQelRootPath(u"/srv/a&b");
    EXPECT_TRUE(read == supervisor);
}

TEST(RestrictionParts, EveryFieldTakesPartInEqualityAndCopies)
{
    // Each case changes one field of b. A field left out of operator== fails the first half of the
    // condition, and one compared but not copied fails the second. The location case uses 0
    // because 2 is already the default.
    struct {
        const char* pszField;
        bool (*pfnChangedDiffers)();
    } const cases[] = {
        {"capi settings", [] { CRestrictionCapi a, b; b.SetAllowChangeSettings(true); return !(a == b) && CRestrictionCapi(b) == b; }},
        {"capi modify", [] { CRestrictionCapi a, b; b.SetAllowModifyInterview(true); return !(a == b) && CRestrictionCapi(b) == b; }},
        {"capi desktop", [] { CRestrictionCapi a, b; b.SetAllowSeeDesktop(true); return !(a == b) && CRestrictionCapi(b) == b; }},
        {"coding", [] { CRestrictionCoding a, b; b.SetSupervisorByDefault(true); return !(a == b) && CRestrictionCoding(b) == b; }},
        {"queue", [] { CRestrictionSupervisor a, b; b.SetAllowViewQueueOccupation(true); return !(a == b) && CRestrictionSupervisor(b) == b; }},
        {"transfer", [] { CRestrictionSupervisor a, b; b.SetEnableFileTransferQel(true); return !(a == b) && CRestrictionSupervisor(b) == b; }},
        {"root", [] { CRestrictionSupervisor a, b; b.SetFileTransferQelRootPath(u"x"); return !(a == b) && CRestrictionSupervisor(b) == b; }},
        {"location", [] { CRestrictionSupervisor a, b; b.SetLocationSelectionMode(0); return !(a == b) && CRestrictionSupervisor(b) == b; }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.pfnChangedDiffers()) << c.pszField;
}

TEST(RestrictionParts, SupervisorArchiveForm)
{
    CRestrictionSupervisor supervisor;
    supervisor.SetAllowViewQueueOccupation(true);
    supervisor.SetFileTransferQelRootPath(u"D");
    supervisor.SetLocationSelectionMode(1);
    // The archive order differs from the XML: the path comes before the transfer flag. That flag
    // was never set, so its byte is 0, and the mode takes four bytes.
    const std::vector<BYTE> bytes = rightstest::Store(supervisor);
    // Queue flag, the path as an archive string, the transfer flag, the mode.
    const std::vector<BYTE> expected = {1, 0xFF, 0xFE, 0xFF, 1, 'D', 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(expected, bytes);
    CRestrictionSupervisor read;
    // The flag starts true so that the archived false has to overwrite it. The archive carries
    // every field, so nothing of the old state remains, unlike with XML.
    read.SetEnableFileTransferQel(true);
    rightstest::Load(read, bytes);
    EXPECT_TRUE(read == supervisor);
}
