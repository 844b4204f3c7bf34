// The survey files of a face-to-face client: each survey's data image whole, or in parts of 400000
// bytes for clients that can take parts, chosen parts again, and the survey's resource files. A line and
// the bytes behind it go under the connection's send lock, so that no other message comes between.
#include <algorithm>
#include <set>

#include "infra/log/applog.h"
#include "model/tasks/surveytask.h"
#include "server/sockets/capisocket.h"
#include "tevcmn/propertylist.h"
#include "tevcmn/statictools.h"

namespace {

// Rounds up without adding nPartSize to nSize first, so a size near the top of int does not
// overflow. With parts of 400000 bytes, 400000 gives 399999 / 400000 + 1 = 1, 400001 gives 2, and
// an empty image gives 0.
int PartCount(int nSize, int nPartSize) { return nSize <= 0 ? 0 : (nSize - 1) / nPartSize + 1; }

// The last component of a path, whichever separator it uses.
CString FileNameOf(const CString& strPath)
{
    // ReverseFind answers -1 for a separator that does not occur, so the larger index is the last
    // separator of either kind and stays negative only when there is none; the path is then a bare
    // name already. In "a\b/c.txt" the slash at 3 wins over the backslash at 1 and "c.txt"
    // remains.
    const int nSlash = std::max(strPath.ReverseFind(u'/'), strPath.ReverseFind(u'\\'));
    return nSlash < 0 ? strPath : strPath.Mid(nSlash + 1);
}

}  // namespace

// Used by SendSurvey for both ways of sending and by SendSurveyParts. A survey that has left the
// registry since its image was read still gets a header, with an empty name and progression type
// 0.
void CCapiSocket::BuildSurveyHeader(LONG nSurveyId, LONG nGroupId, int nSize, DWORD dwChecksum, int nPartCount,
                                    CPropertyList& list)
{
    const std::shared_ptr<const CSurveyTask> pSurvey = CSurveyTask::GetObject(nSurveyId);
    ICapiSurveys& surveys = ICapiSurveys::Get();
    // Revision 0 and a null date are set beforehand because the result of GetRevision is not
    // looked at: whatever it leaves unset goes out as these values.
    LONG nRevisionId = 0;
    COleDateTime odtRevision;
    odtRevision.SetStatus(COleDateTime::null);
    surveys.GetRevision(nSurveyId, nRevisionId, odtRevision);
    list.SetProperty(u"FileName", pSurvey ? pSurvey->GetName() : CString());
    list.SetProperty(u"GroupId", static_cast<int32_t>(nGroupId));
    list.SetProperty(u"RevisionId", static_cast<int32_t>(nRevisionId));
    list.SetProperty(u"RevisionDate", odtRevision);
    list.SetProperty(u"SurveyId", static_cast<int32_t>(nSurveyId));
    list.SetProperty(u"ProgressionType", static_cast<int32_t>(pSurvey ? pSurvey->GetProgressionType() : 0));
    list.SetProperty(u"FileSize", static_cast<int32_t>(nSize));
    list.SetProperty(u"Seed", static_cast<int32_t>(surveys.GetAvailableSeedForCapi(nSurveyId, GetAgentId())));
    list.SetProperty(u"Checksum", static_cast<uint32_t>(dwChecksum));
    // A whole file passes -1 and its header has no PartCount at all, which tells it from a file in
    // parts.
    if (nPartCount >= 0) list.SetProperty(u"PartCount", static_cast<int32_t>(nPartCount));
    const CString strQuota = GetQuotaXml(nSurveyId);
    if (!strQuota.IsEmpty()) list.SetProperty(u"Quota", strQuota);
}

// The caller must pass a part from 0 to PartCount - 1, as nothing here checks it and the pointer
// would otherwise leave the image. For 900000 bytes, part 2 starts at 800000 and has the remaining
// 100000 bytes.
void CCapiSocket::SendPart(LONG nSurveyId, const std::vector<BYTE>& arrImage, DWORD dwChecksum, int nPart)
{
    const int nSize = static_cast<int>(arrImage.size());
    const int nStart = nPart * PART_SIZE;
    const int nLength = std::min(nSize - nStart, PART_SIZE);
    const BYTE* pPart = arrImage.data() + nStart;
    CPropertyList list;
    // FileSize and Checksum are those of the whole image and the same in every part of one
    // transfer; PartLength and PartChecksum cover this part's bytes alone. PartSize stays 400000
    // even for a shorter last part, so that PartNo * PartSize is the part's offset.
    list.SetProperty(u"SurveyId", static_cast<int32_t>(nSurveyId));
    list.SetProperty(u"FileSize", static_cast<int32_t>(nSize));
    list.SetProperty(u"Checksum", static_cast<uint32_t>(dwChecksum));
    list.SetProperty(u"PartNo", static_cast<int32_t>(nPart));
    list.SetProperty(u"PartLength", static_cast<int32_t>(nLength));
    list.SetProperty(u"PartSize", static_cast<int32_t>(PART_SIZE));
    list.SetProperty(u"PartChecksum", static_cast<uint32_t>(CStaticTools::GetChecksumForMemory(pPart, static_cast<size_t>(nLength))));
    CString strLine;
    strLine.Format(u"SURPRT %s\r", EncodeParameter(list.GetString()));
    SendLineAndBytes(strLine, pPart, nLength);
}

// The output values count only when this returns true; nGroupId may already be set, even to -1,
// when it returns false.
bool CCapiSocket::ReadSurveyImage(LONG nSurveyId, LONG& nGroupId, std::vector<BYTE>& arrImage, DWORD& dwChecksum)
{
    // Only a survey of a CAPI group of the agent goes to its client.
    if (!CSurveyTask::GetObject(nSurveyId) || !IsAgentSurvey(nSurveyId)) return false;
    nGroupId = FindCapiGroupOfSurvey(nSurveyId);
    // The size limit keeps the callers' casts of the image size to int from turning negative.
    return nGroupId >= 1 && ICapiSurveys::Get().WriteTaskData(nSurveyId, arrImage, dwChecksum) &&
           arrImage.size() <= 0x7FFFFFFFu;
}

// Mode 0 sends the surveys listed behind the mode and closes with a bare SURUPD line, which goes
// even when some or all of them were refused. Mode 2 sends a single survey without that end line.
void CCapiSocket::ProcessCommandSURUPD(CStringArray& arrArgs)
{
    std::vector<LONG> arrNumbers;
    for (INT_PTR i = 0; i < arrArgs.GetSize(); ++i) arrNumbers.push_back(CStaticTools::ToLong(arrArgs[i]));
    switch (arrNumbers[0]) {
    case 0:
        for (size_t i = 1; i < arrNumbers.size(); ++i) SendSurvey(arrNumbers[i]);
        SendSurveyUpdateEnd();
        break;
    case 2: SendSurvey(arrNumbers[1]); break;
    default: break;  // mode 1 and the others ask for nothing the server sends
    }
}

void CCapiSocket::SendSurvey(LONG nSurveyId)
{
    LONG nGroupId = -1;
    std::vector<BYTE> arrImage;
    DWORD dwChecksum = 0;
    // A survey that is refused or cannot be read is passed over without a line to the client.
    if (!ReadSurveyImage(nSurveyId, nGroupId, arrImage, dwChecksum)) return;
    const int nSize = static_cast<int>(arrImage.size());
    // Both conditions must fail before parts are used. An image of 499999 bytes goes whole to
    // every client; one of 500000 goes to build 5130 as two parts of 400000 and 100000 bytes, and
    // to build 5129 whole.
    if (nSize < PARTS_FROM_SIZE || GetClientBuildNumber() < PARTS_FROM_BUILD) {
        CPropertyList list;
        BuildSurveyHeader(nSurveyId, nGroupId, nSize, dwChecksum, -1, list);
        CString strLine;
        strLine.Format(u"SURUPD %s\r", EncodeParameter(list.GetString()));
        SendLineAndBytes(strLine, arrImage.data(), nSize);
        return;
    }
    const int nParts = PartCount(nSize, PART_SIZE);
    // All parts are cut from the one image read above, so they fit together and match the whole
    // checksum they carry. The SURJPT line must follow the last of them, as it gives the part
    // count and header of the finished file.
    for (int nPart = 0; nPart < nParts; ++nPart) SendPart(nSurveyId, arrImage, dwChecksum, nPart);
    CPropertyList list;
    BuildSurveyHeader(nSurveyId, nGroupId, nSize, dwChecksum, nParts, list);
    SendFormatted(u"SURJPT %s\r", EncodeParameter(list.GetString()));
}

void CCapiSocket::ProcessCommandSURPRT(CStringArray& arrArgs)
{
    CLongArray arrParts;
    // The second argument holds part numbers counted from 0, such as "0;2".
    CStaticTools::ReadStringSeparatorArrayLong(arrArgs[1], u';', arrParts);
    std::vector<LONG> vecParts(arrParts.GetData(), arrParts.GetData() + arrParts.GetSize());
    SendSurveyParts(CStaticTools::ToLong(arrArgs[0]), vecParts);
}

// Reads the image anew, so the parts and checksums describe the survey as it is now, not as it was
// in an earlier transfer. Neither the client's build nor the 500000-byte threshold is looked at
// here.
void CCapiSocket::SendSurveyParts(LONG nSurveyId, const std::vector<LONG>& arrParts)
{
    LONG nGroupId = -1;
    std::vector<BYTE> arrImage;
    DWORD dwChecksum = 0;
    if (!ReadSurveyImage(nSurveyId, nGroupId, arrImage, dwChecksum)) return;
    const int nSize = static_cast<int>(arrImage.size());
    const int nParts = PartCount(nSize, PART_SIZE);
    // In part order, each once, whatever the order and repetitions of the request.
    const std::set<LONG> setParts(arrParts.begin(), arrParts.end());
    // Walking the real parts instead of the request drops numbers out of range, which keeps
    // SendPart's precondition. A request of "2;0;2;9" for 900000 bytes sends parts 0 and 2.
    for (int nPart = 0; nPart < nParts; ++nPart)
        if (setParts.count(nPart)) SendPart(nSurveyId, arrImage, dwChecksum, nPart);
    CPropertyList list;
    // The header carries the part count of the whole file, not the number of parts just sent, and
    // goes even when no requested part exists.
    BuildSurveyHeader(nSurveyId, nGroupId, nSize, dwChecksum, nParts, list);
    SendFormatted(u"SURJPT %s\r", EncodeParameter(list.GetString()));
}

// The first argument is the survey, the others are resource ids. A request without arguments is
// answered with a bare SURRES line; in a request with ids, a resource that cannot be read or is
// empty is skipped without a line.
void CCapiSocket::ProcessCommandSURRES(CStringArray& arrArgs)
{
    if (arrArgs.GetSize() == 0) {
        SendFormatted(u"SURRES\r");
        return;
    }
    const LONG nSurveyId = CStaticTools::ToLong(arrArgs[0]);
    if (!CSurveyTask::GetObject(nSurveyId)) {
        if (CAppLog* pLog = GetAppLog())
            pLog->LogError(u"[%s] Trying to get a Survey with wrong ID (%d) !!!", u"CCapiSocket::ProcessCommandSURRES",
                           static_cast<int>(nSurveyId));
        return;
    }
    if (!IsAgentSurvey(nSurveyId)) return;
    for (INT_PTR i = 1; i < arrArgs.GetSize(); ++i) {
        const LONG nResourceId = CStaticTools::ToLong(arrArgs[i]);
        std::vector<BYTE> arrData;
        CString strPath;
        if (!ICapiSurveys::Get().GetResourceFile(nSurveyId, nResourceId, arrData, strPath) || arrData.empty() ||
            arrData.size() > 0x7FFFFFFFu)
            continue;
        CString strLine;
        // The size in the line tells the client how many raw bytes follow. Just the file name is
        // sent, without the directory the resource has on the server.
        strLine.Format(u"SURRES %ld %ld %ld %s\r", nSurveyId, nResourceId, static_cast<LONG>(arrData.size()),
                       EncodeParameter(FileNameOf(strPath)));
        SendLineAndBytes(strLine, arrData.data(), static_cast<int>(arrData.size()));
    }
}
