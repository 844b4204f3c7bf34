// Messages for agents who were not connected when they were sent: stored once with one recipient row per
// absent agent and the attached files, taken by each agent when it connects, and withdrawn by their sender.
// A message stays until its last recipient has taken it.
#include <algorithm>
#include <memory>
#include <vector>

#include "db/dialect.h"
#include "model/messages/message.h"
#include "platform/file.h"
#include "platform/memfile.h"
#include "server/base/serverservices.h"
#include "server/configdb/configrecord.h"
#include "server/configdb/messageidsource.h"
#include "server/configdb/qeldbodbc.h"
#include "server/configdb/qrymessages.h"
#include "server/configdb/qrymessagesattachments.h"
#include "server/configdb/qrymessagesrecipients.h"
#include "tevcmn/statictools.h"
#include "tevcmn/timetools.h"

namespace {

// The whole content of an attachment's file; a file that gives fewer bytes than it is long fails the save
// rather than storing a damaged copy.
std::vector<BYTE> ReadWholeFile(CFile& file)
{
    const ULONGLONG nLength = file.GetLength();
    std::vector<BYTE> vecData(static_cast<size_t>(nLength));
    file.SeekToBegin();
    if (nLength > 0 && file.Read(vecData.data(), static_cast<UINT>(nLength)) != nLength)
        throw CFileException(CFileException::endOfFile, 0, file.GetFilePath());
    return vecData;
}

LONG ReadNumber(CDbConnection& conn, const CString& strSql)
{
    // A NULL (MAX of an empty table) reads as an empty text, which converts to 0.
    return CStaticTools::ToLong(CString(conn.QueryValue(conn.GetDialect().TranslateFragment(strSql)).AsText()));
}

}  // namespace

bool CQelDbODBC::SaveMessage(CMessage& message, const std::vector<LONG>& recipientIds)
{
    if (!CheckConnection()) return false;
    try {
        // The message, its recipients and its files are stored together or not at all.
        RunInTransaction(m_database, [&] {
            CQryMessages rs(&m_database);
            rs.m_strFilter = CString(u"1=0");
            rs.Open();
            rs.AddNew();
            rs.m_StatMessageId = message.GetId();
            rs.m_MessageText = message.GetText();
            rs.m_MessageTimeUTC = message.GetTime();
            rs.m_MessageTimeUTCOffset = message.GetUTCOffset();
            rs.m_SenderId = message.GetSenderId();
            if (rs.HasMessageTime()) rs.m_MessageTime = CTimeTools::DateTimeUTCToLocal_offset(message.GetTime(), message.GetUTCOffset());
            rs.Update();
            rs.MoveLast();
            const LONG nMessageId = rs.m_MessageId;
            rs.Close();

            for (LONG nAgentId : recipientIds) {
                CString strSql;
                strSql.Format(u"INSERT INTO [MessagesRecipients]([MessageId],[AgentId]) VALUES(%ld,%ld)", nMessageId, nAgentId);
                ExecuteBound(strSql);
            }

            CQryMessagesAttachments attachments(&m_database, true);
            attachments.m_strFilter = CString(u"1=0");
            attachments.Open();
            for (INT_PTR i = 0; i < message.GetAttachmentCount(); ++i) {
                const CMessage::CMessageAttachment* pAttachment = message.GetAttachment(i);
                if (!pAttachment || !pAttachment->GetFile()) continue;
                attachments.AddNew();
                attachments.m_MessageId = nMessageId;
                attachments.m_FileName = pAttachment->GetName();
                attachments.m_File.m_hData = ReadWholeFile(*pAttachment->GetFile());
                attachments.m_File.m_dwDataLength = attachments.m_File.m_hData.size();
                attachments.SetFieldDirty(&attachments.m_File);
                attachments.SetFieldNull(&attachments.m_File, attachments.m_File.m_hData.empty());
                attachments.Update();
            }
            attachments.Close();
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"SaveMessage"));
        return false;
    }
}

bool CQelDbODBC::GetMessageListForAgent(LONG nAgentId, std::vector<std::shared_ptr<CMessage>>& messages)
{
    if (!CheckConnection()) return false;
    messages.clear();
    std::vector<LONG> vecTaken;
    try {
        CQryMessagesRecipients rs(&m_database);
        rs.m_strFilter.Format(u"[AgentId]=%ld", nAgentId);
        rs.Open();
        for (; !rs.IsEOF(); rs.MoveNext()) {
            const LONG nMessageId = rs.m_MessageId;
            vecTaken.push_back(nMessageId);
            CQryMessages message(&m_database);
            message.m_strFilter.Format(u"[MessageId]=%ld", nMessageId);
            message.Open();
            // A recipient row whose message is gone has nothing to hand over; the row goes with the others.
            if (message.IsEOF()) {
                message.Close();
                continue;
            }
            auto pMessage = std::make_shared<CMessage>();
            pMessage->SetId(message.m_StatMessageId);
            pMessage->SetText(message.m_MessageText);
            pMessage->SetSenderId(message.m_SenderId);
            const COleDateTime& odtUTC = message.m_MessageTimeUTC;
            if (odtUTC.GetStatus() != COleDateTime::valid || static_cast<DATE>(odtUTC) == 0) {
                // Older rows kept the sender's local time only.
                pMessage->SetTime(CTimeTools::DateTimeLocalToUTC_system(message.m_MessageTime));
                pMessage->SetUTCOffset(CTimeTools::GetCurrentUTCOffsetLocal_system());
            } else {
                pMessage->SetTime(odtUTC);
                pMessage->SetUTCOffset(message.m_MessageTimeUTCOffset);
            }
            message.Close();

            CQryMessagesAttachments attachments(&m_database, true);
            attachments.m_strFilter.Format(u"[MessageId]=%ld", nMessageId);
            attachments.Open();
            for (; !attachments.IsEOF(); attachments.MoveNext()) {
                const CLongBinary& file = attachments.m_File;
                if (file.m_hData.empty()) continue;
                pMessage->AddAttachment(new CMemFile(file.m_hData.data(), static_cast<UINT>(file.m_hData.size())), attachments.m_FileName);
            }
            attachments.Close();
            if (pMessage->GetId() < 0) {
                if (IMessageIdSource* pIds = ServerServices().pMessageIds.load()) pMessage->SetId(pIds->GetNextMessageId());
            }
            messages.push_back(pMessage);
        }
        rs.Close();
    } catch (...) {
        // Nothing is removed: the messages are read again at the agent's next try.
        LogCaughtError(QelDbOperationName(u"GetMessageListForAgent"));
        return false;
    }
    // A failed removal reports itself; the messages stay and are read again at the next logon.
    DeleteMessagesForAgent(nAgentId, vecTaken);
    return true;
}

bool CQelDbODBC::DeleteMessagesForAgent(LONG nAgentId, const std::vector<LONG>& messageIds)
{
    if (!CheckConnection()) return false;
    try {
        RunInTransaction(m_database, [&] {
            CDbConnection& conn = m_database.GetConnection();
            for (LONG nMessageId : messageIds) {
                // Only the rows that were read: a message stored for the agent meanwhile stays for it.
                CString strSql;
                strSql.Format(u"DELETE FROM [MessagesRecipients] WHERE [AgentId]=%ld AND [MessageId]=%ld", nAgentId, nMessageId);
                ExecuteBound(strSql);
                strSql.Format(u"SELECT COUNT(*) FROM [MessagesRecipients] WHERE [MessageId]=%ld", nMessageId);
                if (ReadNumber(conn, strSql) != 0) continue;
                strSql.Format(u"DELETE FROM [Messages] WHERE [MessageId]=%ld", nMessageId);
                ExecuteBound(strSql);
                strSql.Format(u"DELETE FROM [MessagesAttachments] WHERE [MessageId]=%ld", nMessageId);
                ExecuteBound(strSql);
            }
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"DeleteMessagesForAgent"));
        return false;
    }
}

bool CQelDbODBC::DeleteMessagesFromAgent(LONG nSenderId, const std::vector<LONG>& messageIds)
{
    if (!CheckConnection()) return false;
    // Nothing to withdraw.
    if (messageIds.empty()) return true;
    try {
        CString strStatIds;
        for (LONG nId : messageIds) strStatIds.AppendFormat(u"%ld,", nId);
        strStatIds.TrimRight(u',');
        CString strSql;
        strSql.Format(u"SELECT [MessageId] FROM [Messages] WHERE [SenderId]=%ld AND [StatMessageId] IN (%s)", nSenderId, strStatIds);
        CRecordset rs(&m_database);
        rs.Open(CRecordset::forwardOnly, strSql.GetString(), CRecordset::readOnly);
        CString strIds;
        for (; !rs.IsEOF(); rs.MoveNext()) {
            CDbValue value;
            rs.GetFieldValue(0, value);
            strIds.AppendFormat(u"%ld,", static_cast<LONG>(value.AsInt64()));
        }
        rs.Close();
        strIds.TrimRight(u',');
        if (strIds.IsEmpty()) return true;
        RunInTransaction(m_database, [&] {
            for (const char16_t* pszTable : {u"Messages", u"MessagesRecipients", u"MessagesAttachments"}) {
                CString strDelete;
                strDelete.Format(u"DELETE FROM [%s] WHERE [MessageId] IN (%s)", pszTable, strIds);
                ExecuteBound(strDelete);
            }
        });
        return true;
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"DeleteMessagesFromAgent"));
        return false;
    }
}

LONG CQelDbODBC::GetMaxMessageId()
{
    LONG nMaxStat = -1;
    LONG nIdentity = -1;
    if (!CheckConnection()) return -1;
    try {
        CDbConnection& conn = m_database.GetConnection();
        nMaxStat = ReadNumber(conn, CString(u"SELECT MAX([StatMessageId]) FROM [Messages]"));
        const CDbDialect& dialect = conn.GetDialect();
        // Before the table's first row there is no identity yet: 0.
        nIdentity = CStaticTools::ToLong(
            CString(conn.QueryValue(dialect.CurrentIdentityQuery(CString(u"Messages"), CString(u"MessageId"))).AsText()));
    } catch (...) {
        LogCaughtError(QelDbOperationName(u"GetMaxMessageId"));
    }
    return std::max(nMaxStat, nIdentity);
}
