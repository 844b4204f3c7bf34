#include "model/settings/settingcatalogue.h"

#include <algorithm>

#include "model/settings/settingbase.h"

namespace settingcatalogue {
namespace {

constexpr SChoice kChoices515[] = {{0, 64646}, {1, 64645}, {2, 64644}};
constexpr SChoice kChoices702[] = {{2, 64381}, {1, 64382}, {0, 64383}};
constexpr SChoice kChoices712[] = {{2, 64381}, {1, 64382}, {0, 64383}};
constexpr SChoice kChoices732[] = {{2, 64381}, {1, 64382}, {0, 64383}};
constexpr SChoice kChoices782[] = {{0, 64378}, {1, 64379}, {2, 64380}};
constexpr SChoice kChoices807[] = {{2, 64587}, {1, 64588}, {0, 64589}};

// The general catalogue. Settings 653 and 784 are deployment values; their defaults are placeholders.
constexpr SGeneralEntry kGeneral[] = {
    {1, 64001, u"Default restriction ID", 0, 2, -1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {2, 64002, u"1~Maximum nr of results in find/edit contact", 0, 2, 1000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {3, 64003, u"Project|KRX machine", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {4, 64004, u"Project|KRX path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {5, 64005, u"Project|KRX creation date", 0, 4, -1, 0, 0, nullptr, 0, nullptr, 0},
    {6, 64006, u"Settings imported from registry", 0, 1, 0, 0, 0, nullptr, 0, nullptr, 0},
    {7, 64007, u"20~QEL ID", 0, 2, 1, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {8, 64008, u"Keep agent unencrypted passwords", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {10, 64010, u"4~Time between alarm checks", 0, 2, 2, 0, 60, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {11, 64011, u"3~New object depth", 0, 2, 5, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {12, 64012, u"8~Hold automatic dial duration (ms)", 0, 2, 3000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {13, 64013, u"7~SLA refresh rate (ms)", 0, 2, 60000, 1000, 10000000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {14, 64014, u"5~Allow listen-in participation", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {15, 64015, u"Log file path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {16, 64016, u"9~Nr of days to keep socket log files", 0, 2, 10, 0, 32768, nullptr, F_VISIBLE, nullptr, 0},
    {17, 64150, u"Next Call ID", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {18, 64301, u"12~Minimum time between alarms when writing error to log file (min)", 0, 2, 5, 0, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {19, 64324, u"2~Maximum nr of results in find call", 0, 2, 1000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {20, 64372, u"17~Prefix for linked servers", 0, 3, 0, 0, 0, u"QEL", F_VISIBLE | F_CLIENT, nullptr, 0},
    {21, 64017, u"13~Non-critical lock time-out (ms)", 0, 2, 15000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {22, 64018, u"14~Critical lock time-out (ms)", 0, 2, 60000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {23, 64019, u"15~Unresponsive time-out (ms)", 0, 2, 10000, 0, 240000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {24, 64020, u"16~Predictive dialling time-out (s)", 0, 2, 60, 10, 240, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {25, 64021, u"400~Lists|List thread time-out (ms)", 0, 2, 300000, 0, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {26, 0, u"QelGuid", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {27, 0, u"Next Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {28, 0, u"Next Supervisor Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {29, 0, u"Next API Session Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {30, 64329, u"150~Debugging|Debug file path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {31, 64330, u"150~Debugging|Debugging level", 0, 2, 2, 0, 5, nullptr, F_VISIBLE, nullptr, 0},
    {32, 64331, u"150~Debugging|Flush interval (lines)", 0, 2, 10, 0, 1000, nullptr, F_VISIBLE, nullptr, 0},
    {33, 64332, u"150~Debugging|Interval to create new file (minutes)", 0, 2, 1440, 0, 1440, nullptr, F_VISIBLE, nullptr, 0},
    {34, 64349, u"350~Recordings|20~Agent call recording path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {35, 64501, u"150~Debugging|Nr of days to keep debug log files", 0, 2, 10, 0, 32768, nullptr, F_VISIBLE, nullptr, 0},
    {36, 64515, u"350~Recordings|10~Call recording path", 0, 3, 0, 0, 0, u"\\CallRecord\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {37, 0, u"Next Object Group Id", 0, 2, 1, 0, 2147483647, nullptr, 0, nullptr, 0},
    {38, 64627, u"350~Recordings|30~Nr of days to keep recording (0 = keep recordings)", 0, 2, 0, -1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {39, 0, u"17~Global mailing connection idle time-out (s)", 0, 2, 300, 1, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {40, 64628, u"19~Use 8-bit colours for see-in", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {41, 64625, u"160~Monitoring API|1~Port", 0, 2, 9999, 0, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {42, 64626, u"160~Monitoring API|2~Only accessible from localhost", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {43, 64635, u"Master encryption key location", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {44, 64636, u"Working directory", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {45, 0, u"17b~Query timeout for main database (s)", 0, 2, 15, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {46, 64742, u"10~Automatically compress socket log files", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {47, 64743, u"150~Debugging|10~Automatically compress debug files", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {70, 64022, u"200~Virtual File System|1~Root path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {71, 64023, u"200~Virtual File System|Default list path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {72, 64024, u"200~Virtual File System|Default task path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {80, 64025, u"100~Environment|Check VxWatch", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {81, 64026, u"100~Environment|Enable inbound", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {82, 64027, u"100~Environment|Enable outbound", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {83, 64028, u"100~Environment|Enable capi", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {84, 64029, u"100~Environment|Enable coding", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {85, 64030, u"300~Vocatra|1~Connect to Vocatra", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {86, 64387, u"100~Environment|Enable web", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {100, 64035, u"300~Vocatra|2~Remote host", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {101, 64036, u"300~Vocatra|3~Remote port number", 0, 2, 902, 1, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {102, 64037, u"300~Vocatra|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {103, 64038, u"300~Vocatra|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {104, 64039, u"300~Vocatra|4~Message delay (s)", 0, 2, 3, 0, 60, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {105, 64446, u"300~Vocatra|5~Agents should confirm number (Preview Dialling)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {108, 64513, u"300~Vocatra|6~File socket|1~Recordings exchange start time (HH:MM)", 0, 9, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {109, 64514, u"300~Vocatra|6~File socket|2~Recordings exchange end time (HH:MM)", 0, 9, 86399, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {110, 64040, u"805~Supervisor|Socket 1|1~Port number", 0, 2, 903, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {111, 64041, u"805~Supervisor|Socket 2|1~Port number", 0, 2, 1903, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {112, 64042, u"805~Supervisor|Socket 1|2~Data port number", 0, 2, 922, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {113, 64043, u"805~Supervisor|Socket 2|2~Data port number", 0, 2, 1922, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {114, 64044, u"805~Supervisor|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {115, 64045, u"805~Supervisor|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {116, 64162, u"805~Supervisor|Socket 1|4~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {117, 64047, u"805~Supervisor|3~Time between survey updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {118, 64048, u"805~Supervisor|2~Time between list updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {119, 64049, u"805~Supervisor|1~Time between agent updates (s)", 0, 2, 2, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {120, 64050, u"805~Supervisor|4~Nr of alarms/recordings to send in batch", 0, 2, 100, 10, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {121, 64163, u"805~Supervisor|Socket 1|5~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {122, 64164, u"805~Supervisor|Socket 1|6~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {123, 64165, u"805~Supervisor|Socket 2|4~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {124, 64166, u"805~Supervisor|Socket 2|5~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {125, 64167, u"805~Supervisor|Socket 2|6~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {126, 64296, u"805~Supervisor|Socket 1|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {127, 64297, u"805~Supervisor|Socket 2|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {128, 64630, u"805~Supervisor|Socket %ld|7~QelAPI URL", 1, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {129, 64630, u"805~Supervisor|Socket %ld|7~QelAPI URL", 2, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {150, 64051, u"803~CATI|Socket 1|1~Port number", 0, 2, 901, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {151, 64052, u"803~CATI|Socket 2|1~Port number", 0, 2, 1901, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {152, 64053, u"803~CATI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {153, 64054, u"803~CATI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {154, 64168, u"803~CATI|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {155, 64056, u"803~CATI|1~Queue update delay (ms)", 0, 2, 15000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {156, 64169, u"803~CATI|Socket 1|4~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {157, 64170, u"803~CATI|Socket 1|5~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {158, 64171, u"803~CATI|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {159, 64172, u"803~CATI|Socket 2|4~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {160, 64057, u"801~CAPI|Socket 1|1~Port number", 0, 2, 940, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {161, 64058, u"801~CAPI|Socket 2|1~Port number", 0, 2, 1940, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {162, 64059, u"801~CAPI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {163, 64060, u"801~CAPI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {164, 64174, u"801~CAPI|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {165, 64175, u"801~CAPI|Socket 1|3~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {166, 64176, u"801~CAPI|Socket 1|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {167, 64177, u"801~CAPI|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {168, 64178, u"801~CAPI|Socket 2|3~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {169, 64179, u"801~CAPI|Socket 2|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {170, 64063, u"806~Web|Socket 1|1~Port number", 0, 2, 910, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {171, 64064, u"806~Web|Socket 2|1~Port number", 0, 2, 1910, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {172, 64065, u"806~Web|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {173, 64066, u"806~Web|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {174, 64067, u"806~Web|2~Interview time-out (s)", 0, 2, 60, 10, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {175, 64068, u"806~Web|1~Try to keep TevraExt running automatically", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {176, 64151, u"806~Web|3~Time between \"quota to do\" updates (s)", 0, 2, 60, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {177, 64180, u"806~Web|Socket 1|2~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {178, 64181, u"806~Web|Socket 1|3~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {179, 64182, u"806~Web|Socket 2|2~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {180, 64069, u"801~API|Socket 1|1~Port number", 0, 2, 980, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {181, 64070, u"801~API|Socket 2|1~Port number", 0, 2, 1980, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {182, 64071, u"801~API|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {183, 64072, u"801~API|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {184, 64184, u"801~API|Socket 1|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {186, 64185, u"801~API|Socket 1|3~Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {187, 64186, u"801~API|Socket 1|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {188, 64187, u"801~API|Socket 2|2~Require password", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {189, 64188, u"801~API|Socket 2|3~Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {190, 64154, u"804~Reporting Service|Socket 1|Port number", 0, 2, 970, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {191, 64157, u"804~Reporting Service|Socket 2|Port number", 0, 2, 1970, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {192, 64160, u"804~Reporting Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {193, 64161, u"804~Reporting Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {194, 64155, u"804~Reporting Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {195, 64156, u"804~Reporting Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {196, 64158, u"804~Reporting Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {197, 64159, u"804~Reporting Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {200, 64153, u"807~TSP|Port", 0, 2, 957, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {210, 64488, u"809~Export Service|Socket 1|Port number", 0, 2, 960, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {211, 64491, u"809~Export Service|Socket 2|Port number", 0, 2, 1960, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {212, 64494, u"809~Export Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {213, 64495, u"809~Export Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {214, 64489, u"809~Export Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {215, 64490, u"809~Export Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {216, 64492, u"809~Export Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {217, 64493, u"809~Export Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {230, 64516, u"810~Recording Management Service|Socket 1|Port number", 0, 2, 965, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {231, 64519, u"810~Recording Management Service|Socket 2|Port number", 0, 2, 1965, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {232, 64522, u"810~Recording Management Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {233, 64523, u"810~Recording Management Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {234, 64517, u"810~Recording Management Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {235, 64518, u"810~Recording Management Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {236, 64520, u"810~Recording Management Service|Socket 2|Encryption", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {237, 64521, u"810~Recording Management Service|Socket 2|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART | F_DELETED, nullptr, 0},
    {238, 64631, u"810~Recording Management Service|Staring hour (UTC) for automatic deletion of recordings (0-23)", 0, 2, 1, 0, 23, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {241, 64527, u"811~SpeechProcessingAPI|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {242, 64528, u"811~SpeechProcessingAPI|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {245, 64526, u"811~SpeechProcessingAPI|Address", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {250, 64429, u"808~Agent Monitoring Service|Socket 1|Port number", 0, 2, 990, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {251, 64432, u"808~Agent Monitoring Service|Input trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {252, 64433, u"808~Agent Monitoring Service|Output trace path", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {253, 64430, u"808~Agent Monitoring Service|Socket 1|Encryption", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {254, 64431, u"808~Agent Monitoring Service|Socket 1|Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {301, 64079, u"700~Statistics|Save agent stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {302, 64080, u"700~Statistics|Save call stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {303, 64081, u"700~Statistics|Save number stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {304, 64082, u"700~Statistics|Save inbound stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {305, 64083, u"700~Statistics|Save location stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {306, 64084, u"700~Statistics|Save outbound stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {307, 64085, u"700~Statistics|Save project stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {308, 64086, u"700~Statistics|Save route stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {309, 64087, u"700~Statistics|Save agent session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {310, 64088, u"700~Statistics|Save supervisor session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {311, 64089, u"700~Statistics|Save transfer stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {312, 64090, u"700~Statistics|Save web interview stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {313, 64091, u"700~Statistics|Save web interview session stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {314, 64092, u"700~Statistics|Save web interview event stats (start, end)", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {315, 64093, u"700~Statistics|Save pause stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {316, 64094, u"700~Statistics|Save key-in stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {317, 64095, u"700~Statistics|Save messages stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {318, 64300, u"700~Statistics|Save group membership stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {319, 64411, u"701~Statistics|Save predictive stats", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {320, 64599, u"702~Statistics|Import duplicate statistics", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {321, 64098, u"700~Statistics|Save web interview event stats (all)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {350, 64096, u"700~Statistics|2~Interval between session saves (s)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {351, 64097, u"700~Statistics|3~Create new session when changing outbound task", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {352, 0, u"700~Statistics|2~Connection timeout (s)", 0, 2, 60, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {353, 0, u"700~Statistics|2~Command timeout (s)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {354, 0, u"1~Maximum age of results in find call (days)", 0, 2, 100, 1, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {403, 64101, u"500~Tasks|4~Resource cache size (nr of items)", 0, 2, 10, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {404, 64102, u"500~Tasks|2~Store exported data compressed on disk", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {405, 64103, u"500~Tasks|3~Compression level of backup files", 0, 2, 3, 0, 10, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {406, 64152, u"500~Tasks|1~Root working directory", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {408, 64367, u"500~Tasks|5~Update task timeout (s)", 0, 2, 120, 30, 3600, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {409, 64384, u"500~Tasks|10~Surveys|5~Export quota data", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {410, 64445, u"500~Tasks|10~Surveys|3~Connection timeout for access connections (sec)", 0, 2, 30, 0, 3600, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {411, 0, u"500~Tasks|10~Surveys|3~Automatically import dat-files in the survey directory when loading/reloading the survey", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {413, 64505, u"500~Tasks|10~Surveys|6~Quota lock timeout (s)", 0, 2, 300, 30, 18000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {414, 64506, u"500~Tasks|10~Surveys|7~Quota lock request timeout (s)", 0, 2, 30, 5, 1800, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {415, 0, u"500~Tasks|10~Surveys|Maintain qes file in working directory", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {416, 64600, u"500~Tasks|10~Surveys|7~Survey thread time-out (ms)", 0, 2, 300000, 0, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {417, 0, u"500~Tasks|10~Surveys|10~Large query time-out (s)", 0, 2, 30, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {418, 0, u"500~Tasks|10~Surveys|10~External QES action time-out (s)", 0, 2, 3600, 1, 86400, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {419, 0, u"500~Tasks|10~Surveys|11~Automatically recalculate quota categories if an invalid quota category is encountered", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {420, 64750, u"500~Tasks|10~Surveys|8~Delay saving quota running counts (s)", 0, 2, 300, 5, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {421, 0, u"Enable speeders and straightliners", 0, 1, 0, 0, 0, nullptr, 0, nullptr, 0},
    {501, 64105, u"400~Lists|Update status delay (ms)", 0, 2, 30000, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {503, 64107, u"400~Lists|LST file path", 0, 3, 0, 0, 0, u"[Temp]\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {504, 64108, u"400~Lists|Write call history to appointment message", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {505, 64109, u"400~Lists|Running lists", 0, 3, 0, 0, 0, nullptr, 0, nullptr, 0},
    {506, 64110, u"400~Lists|Restart lists at startup", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {507, 64326, u"400~Lists|Write appointment history to appointment message", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {508, 64616, u"400~Lists|Ignore bounced mails with invalid DSN (delivery status notification)", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {509, 64486, u"400~Lists|ZZZ~Time-outs|Query time-out (s)", 0, 2, 30, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {510, 64487, u"400~Lists|ZZZ~Time-outs|Large query time-out (s)", 0, 2, 900, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {511, 64485, u"400~Lists|ZZZ~Time-outs|External connection time-out (s)", 0, 2, 15, 1, 65535, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {512, 64747, u"400~Lists|Use external process for LST file management", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {513, 64748, u"400~Lists|Get contact time-out (ms)", 0, 2, 60000, 1000, 7200000, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {514, 64617, u"400~Lists|DSN (delivery status notification) results treated as a hard bounce", 0, 3, 0, 0, 0, u"5.1;5.2.1;5.3.3;5.3.4;5.5;5.6;5.7", F_VISIBLE | F_CLIENT, nullptr, 0},
    {515, 64643, u"400~Lists|Fields to encrypt by default (for new lists)", 0, 6, 0, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices515, 3},
    {516, 64749, u"400~Lists|Disable all schedules when duplicating a list", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {600, 64111, u"400~Lists|Root path for list mailing log files", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {601, 64112, u"SMTP|Address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {602, 64113, u"SMTP|Port", 0, 2, 25, 1, 65535, nullptr, F_CLIENT, nullptr, 0},
    {603, 64114, u"SMTP|Username", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {604, 64115, u"SMTP|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET, nullptr, 0},
    {605, 64116, u"SMTP|SSL", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {606, 64117, u"SMTP|Max nr of concurrent connections", 0, 2, 1, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {607, 64118, u"SMTP|Mails per group", 0, 2, 100, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {608, 64119, u"SMTP|Group interval", 0, 2, 10, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {609, 64120, u"SMTP|From address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {610, 64121, u"SMTP|Reply-to address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {611, 64122, u"SMTP|Include plain-text alternative", 0, 1, 1, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {612, 64123, u"SMTP|Add message as attachment", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {613, 64148, u"SMTP|CC address(es)", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {614, 64149, u"SMTP|BCC address(es)", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {615, 64629, u"18~Send mails using quoted-printable encoding", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {616, 64115, u"SMTP|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET | F_ENCRYPTED_SUFFIX, nullptr, 0},
    {617, 0, u"SMTP|Unsubscribe list ID", 0, 2, 0, 0, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {618, 0, u"SMTP|Unsubscribe template", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {650, 64124, u"POP3|Interval", 0, 2, 10, 1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {651, 64125, u"POP3|Check for bounced emails", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {652, 64126, u"POP3|Return-path prefix", 0, 3, 0, 0, 0, u"qx", F_CLIENT, nullptr, 0},
    {653, 64127, u"POP3|Return-path suffix", 0, 3, 0, 0, 0, u"example.com", F_CLIENT, nullptr, 0},
    {654, 64128, u"POP3|Delete unread mail treshold (s)", 0, 2, -1, -1, 2147483647, nullptr, F_CLIENT, nullptr, 0},
    {655, 64129, u"POP3|Address", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {656, 64130, u"POP3|Port", 0, 2, 110, 1, 65535, nullptr, F_CLIENT, nullptr, 0},
    {657, 64131, u"POP3|Username", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {658, 64132, u"POP3|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET, nullptr, 0},
    {659, 64133, u"POP3|SSL", 0, 1, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {660, 64132, u"POP3|Password", 0, 3, 0, 0, 0, nullptr, F_CLIENT | F_SECRET | F_ENCRYPTED_SUFFIX, nullptr, 0},
    {661, 64622, u"POP3|Bounce retry delays", 0, 3, 0, 0, 0, nullptr, F_CLIENT, nullptr, 0},
    {701, 64135, u"910~Auto-Updater|803~CATI|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {702, 64136, u"910~Auto-Updater|803~CATI|Update style", 0, 6, 2, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices702, 3},
    {711, 64138, u"910~Auto-Updater|TevraFexa|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {712, 64139, u"910~Auto-Updater|TevraFexa|Update style", 0, 6, 2, -1, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices712, 3},
    {720, 64140, u"910~Auto-Updater|FexaForCE|Path to update file", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {731, 64142, u"910~Auto-Updater|805~Supervisor|Update arguments", 0, 3, 0, 0, 0, u"/SP- /silent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {732, 64143, u"910~Auto-Updater|805~Supervisor|Update style", 0, 6, 2, -1, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices732, 3},
    {741, 64145, u"910~Auto-Updater|ReportingService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {760, 64134, u"910~Auto-Updater|806~WebLive|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {780, 64374, u"909~Qel Auto-Update|5~Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {782, 64376, u"909~Qel Auto-Update|3~Update mode", 0, 6, 1, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices782, 3},
    {783, 64375, u"909~Qel Auto-Update|4~Hour to check for updates (0-23)", 0, 2, 1, 0, 23, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {784, 64377, u"909~Qel Auto-Update|1~Source URL (root)", 0, 3, 0, 0, 0, u"https://updates.example.com/qel/", F_VISIBLE | F_CLIENT, nullptr, 0},
    {795, 64428, u"910~Auto-Updater|806~Agent Monitoring Service|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {800, 64146, u"910~Auto-Updater|ExportService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {801, 64173, u"803~CATI|Socket 2|5~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {802, 64327, u"803~CATI|Socket 1|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {803, 64328, u"803~CATI|Socket 2|3~Select agent from list", 0, 1, 1, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {804, 64370, u"803~CATI|3~Softphone trace path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {805, 64477, u"803~CATI|2~Queue update deactive groups", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {806, 0, u"803~CATI|3~Heartbeat interval (s)", 0, 2, 0, 0, 2147483647, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {807, 64586, u"803~CATI|4~Softphone trace enable mode", 0, 6, 0, 0, 2, nullptr, F_VISIBLE | F_CLIENT, kChoices807, 3},
    {808, 64590, u"803~CATI|Socket 1|2~Data port number", 0, 2, 923, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {809, 64591, u"803~CATI|Socket 2|2~Data port number", 0, 2, 1923, 0, 65535, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {810, 64183, u"806~Web|Socket 2|3~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {820, 64189, u"801~API|Socket 2|4~Compression", 0, 1, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT | F_RESTART, nullptr, 0},
    {821, 64073, u"801~API|Socket 1|4~Session timeout (min)", 0, 2, 15, 1, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {822, 64074, u"801~API|Socket 2|4~Session timeout (min)", 0, 2, 15, 1, 32768, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {830, 64147, u"910~Auto-Updater|RecordingManagementService|Update arguments", 0, 3, 0, 0, 0, u"/SP- /verysilent /noicons", F_VISIBLE | F_CLIENT, nullptr, 0},
    {900, 64191, u"920~Setups|Cati", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {901, 64192, u"920~Setups|TevraFexa", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {903, 64194, u"920~Setups|Supervisor", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {904, 64195, u"920~Setups|Reporting Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {905, 64196, u"920~Setups|WebLive", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {906, 64373, u"909~Qel Auto-Update|2~Local Path", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {907, 64434, u"920~Setups|Agent Monitoring Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {908, 64223, u"920~Setups|Export Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {909, 64345, u"921~Setups|Packages", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {910, 64529, u"920~Setups|Recording Management Service", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {913, 64746, u"350~Recordings|22~Agent anonymized call recording path", 0, 3, 0, 0, 0, u"\\AnonymizedCallsClient\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {914, 64745, u"350~Recordings|11~Call anonymized recording path", 0, 3, 0, 0, 0, u"\\AnonymizedCallsServer\\", F_VISIBLE | F_CLIENT, nullptr, 0},
    {951, 64197, u"930~Click & Go|Supervisor", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
    {952, 64412, u"930~Click & Go|Cati", 0, 3, 0, 0, 0, nullptr, F_VISIBLE | F_CLIENT, nullptr, 0},
};

constexpr SSmallEntry kAgent[] = {
    {1, u"SettingsImportedInDB", SETTING_TYPE_BOOL, 0, 0},
    {500, u"Options_MDISnapActive", SETTING_TYPE_BOOL, 1, 0},
    {501, u"Options_MDISnapWidth", SETTING_TYPE_LONG, 15, 100},
    {502, u"Options_MDISnapOnByDefault", SETTING_TYPE_BOOL, 1, 0},
    {525, u"Alarms_ShowTrayIcon", SETTING_TYPE_BOOL, 1, 0},
    {650, u"MessagesView_ViewTop", SETTING_TYPE_BOOL, 1, 0},
    {651, u"MessagesView_ViewLimit", SETTING_TYPE_LONG, 100, 10000},
    {700, u"OverviewColor_InboundGroup", SETTING_TYPE_LONG, 0xFF80FF, 16777216},
    {701, u"OverviewColor_ExternalNumber", SETTING_TYPE_LONG, 0x808040, 16777216},
    {702, u"OverviewColor_Project", SETTING_TYPE_LONG, 0x80FF80, 16777216},
    {703, u"OverviewColor_Agent", SETTING_TYPE_LONG, 0x80FFFF, 16777216},
    {704, u"OverviewColor_Location", SETTING_TYPE_LONG, 0x0080FF, 16777216},
    {705, u"OverviewColor_Exit", SETTING_TYPE_LONG, 0x2040FF, 16777216},
    {706, u"OverviewColor_NotAllowedToView", SETTING_TYPE_LONG, 0x20392F, 16777216},
    {750, u"QueueChartColor_Available", SETTING_TYPE_LONG, 0x00C000, 16777216},
    {751, u"QueueChartColor_Pause", SETTING_TYPE_LONG, 0x00FFFF, 16777216},
    {752, u"QueueChartColor_Busy", SETTING_TYPE_LONG, 0x0000FF, 16777216},
    {753, u"QueueChartColor_Othergroup", SETTING_TYPE_LONG, 0x3399FF, 16777216},
    {754, u"QueueChartColor_Outbound", SETTING_TYPE_LONG, 0xFF0000, 16777216},
    {755, u"QueueChartColor_Inactive", SETTING_TYPE_LONG, 0xC0C0C0, 16777216},
    {756, u"QueueChartColor_Occupied", SETTING_TYPE_LONG, 0x0000FF, 16777216},
    {757, u"QueueChartColor_Empty", SETTING_TYPE_LONG, 0xE1E1E1, 16777216},
    {800, u"Settings_AppointmentSpan", SETTING_TYPE_LONG, 30, 10000000},
    {1000, u"Settings_ToolbarOnTop", SETTING_TYPE_BOOL, 0, 0},
};

constexpr SSmallEntry kVocatra[] = {
    {1, u"IsVocatraBoardBased", SETTING_TYPE_BOOL, 1, 0},
};

template <class Entry, size_t N>
const Entry* FindIn(const Entry (&entries)[N], LONG nId)
{
    const Entry* pEnd = entries + N;
    const Entry* pFound =
        std::lower_bound(entries, pEnd, nId, [](const Entry& entry, LONG nKey) { return entry.nId < nKey; });
    return pFound != pEnd && pFound->nId == nId ? pFound : nullptr;
}
}  // namespace

const SGeneralEntry* GetGeneralEntries(int& nCount)
{
    nCount = static_cast<int>(std::size(kGeneral));
    return kGeneral;
}

const SSmallEntry* GetAgentEntries(int& nCount)
{
    nCount = static_cast<int>(std::size(kAgent));
    return kAgent;
}

const SSmallEntry* GetVocatraEntries(int& nCount)
{
    nCount = static_cast<int>(std::size(kVocatra));
    return kVocatra;
}

const SGeneralEntry* FindGeneral(LONG nId)
{
    return FindIn(kGeneral, nId);
}

const SSmallEntry* FindAgent(LONG nId)
{
    return FindIn(kAgent, nId);
}

const SSmallEntry* FindVocatra(LONG nId)
{
    return FindIn(kVocatra, nId);
}

CString GetName(const SGeneralEntry& entry)
{
    CString strName;
    if (entry.nNameNumber != 0)
        strName.Format(entry.pszText, entry.nNameNumber);
    else
        strName = entry.pszText;
    if (entry.nFlags & F_ENCRYPTED_SUFFIX)
        strName += u" (Encrypted)";
    return strName;
}

COleDateTime GetDefaultDateTime(const SGeneralEntry& entry)
{
    if (entry.nType == SETTING_TYPE_DATETIME && entry.nDefault < 0) {
        COleDateTime odtNull;
        odtNull.SetStatus(COleDateTime::null);
        return odtNull;
    }
    return CSettingBase::MakeTimeOfDay(entry.nDefault / 3600, entry.nDefault / 60 % 60, entry.nDefault % 60);
}

const SGeneralEntry* FindGeneralByTextId(UINT nTextId)
{
    if (nTextId == 0)
        return nullptr;  // fixed names have no id
    for (const SGeneralEntry& entry : kGeneral) {
        if (entry.nTextId == nTextId)
            return &entry;
    }
    return nullptr;
}

}  // namespace settingcatalogue
