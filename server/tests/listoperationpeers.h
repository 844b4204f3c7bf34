// Stand-ins for what a running list's operations reach outside the list: the application, which records
// the supervisor actions and the global list thread's posts, and the survey, web and mail side, which
// records what it is told as one line each.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/lists/mailingoptions.h"
#include "server/app/qelapp.h"
#include "server/configdb/qeldb.h"
#include "server/lists/listoperations.h"

namespace listoperationpeers {

// One recorded call of LogSupervisorAction. The text is kept as UTF-8, so a test can compare it
// with a plain string literal.
struct SAction {
    int nSourceId;
    SHORT nObjectType;
    LONG nObjectId;
    LONG nAction;
    std::string strText;
};

// The overrides can be reached from the list's worker thread while the test thread collects the
// records, so both vectors are touched only under m_mutex. Nothing is carried out: a call leaves a
// record and returns.
class CRecordingListApp : public CQelApp {
public:
    // The tests hold the application in a unique_ptr, so it must not delete itself as well.
    CRecordingListApp() : CQelApp(RunMode::Debug) { m_bAutoDelete = FALSE; }
    // Nothing is saved to a configuration database here.
    std::shared_ptr<IQelDb> CreateConfigDb(bool, bool) override { return nullptr; }
    void LogSupervisorAction(int nSourceId, SHORT nObjectType, LONG nObjectId, LONG nAction, const CString& strText) override
    {
        // A list's own, or a search over several lists.
        EXPECT_TRUE(nObjectType == 10 || (nObjectType == -1 && nObjectId == -1)) << nObjectType;
        std::lock_guard lock(m_mutex);
        // A failed expectation above does not return, so an action with an unexpected object type
        // fails the test and is still recorded.
        m_actions.push_back({nSourceId, nObjectType, nObjectId, nAction, strText.ToUtf8()});
    }
    BOOL PostToContactListGlobalThread(UINT nMessage, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        // Message and parameters are written as decimal numbers: message 1036 with 12 and 1
        // becomes "1036 12 1".
        m_global.push_back(std::to_string(nMessage) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        return TRUE;
    }
    std::vector<std::string> TakeGlobal()
    {
        std::lock_guard lock(m_mutex);
        // The exchange hands the records over and leaves the vector empty, so each check sees only
        // what came since the previous one.
        return std::exchange(m_global, {});
    }
    std::vector<SAction> TakeActions()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_actions, {});
    }

private:
    std::mutex m_mutex;
    std::vector<SAction> m_actions;
    std::vector<std::string> m_global;
};

// Surveys of task 12 are loaded and published on the web unless a test says otherwise.
class CRecordingListServices : public listoperations::IListOperationServices {
public:
    bool IsSurveyLoaded(LONG nTaskId) override { return m_bLoaded && nTaskId == 12; }
    bool IsWebSurvey(LONG nTaskId) override { return m_bWeb && nTaskId == 12; }
    // The callback is kept instead of run, so a test can look at the state in between and then
    // make the survey ready by calling m_fnReady. A second request replaces the first callback.
    void RequestSurveyReady(LONG nTaskId, std::function<void()> fnReady) override
    {
        Note("ready " + std::to_string(nTaskId));
        m_fnReady = std::move(fnReady);
    }
    void BlockOnWeb(LONG nTaskId, const std::vector<LONG>& arrIds, bool bBlock) override
    {
        Note(std::string(bBlock ? "block " : "unblock ") + std::to_string(nTaskId) + Ids(arrIds));
    }
    void OfferInterviewsForWeb(LONG nTaskId, LONG nListId, const std::vector<LONG>& arrIds) override
    {
        Note("offer " + std::to_string(nTaskId) + " " + std::to_string(nListId) + Ids(arrIds));
    }
    // Of the request only the type is noted; the job and the time are left out of the line.
    void StartMailing(int nSourceId, LONG nListId, const CContactListMailingParameters& request, const listoperations::JobInstancePtr&,
                      const COleDateTime&) override
    {
        Note("start " + std::to_string(nSourceId) + " " + std::to_string(nListId) + " " + std::to_string(request.m_nType));
    }
    void StopMailing(int nSourceId, LONG nListId) override { Note("stop " + std::to_string(nSourceId) + " " + std::to_string(nListId)); }
    void SendNotificationMail(const CString& strRecipients, const CString& strSubject, const CString& strBody) override
    {
        Note("mail " + strRecipients.ToUtf8() + "\n" + strSubject.ToUtf8() + "\n" + strBody.ToUtf8());
    }
    void AnswerUnsubscribe(LONG nWebConnectionId, const CString& strSocket, LONG nReference, bool bAdded) override
    {
        Note("unsubscribe " + std::to_string(nWebConnectionId) + " " + strSocket.ToUtf8() + " " + std::to_string(nReference) + " " +
             (bAdded ? "added" : "not added"));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_notes, {});
    }

    bool m_bLoaded = true;
    bool m_bWeb = true;
    std::function<void()> m_fnReady;

private:
    // Each id brings its own leading blank, so the result is appended directly to the number
    // before it: task 12 with ids 1 and 2 gives "12 1 2", and an empty list adds nothing.
    static std::string Ids(const std::vector<LONG>& arrIds)
    {
        std::string str;
        for (LONG n : arrIds) str += " " + std::to_string(n);
        return str;
    }
    // Takes m_mutex itself, which is not recursive, so a caller must not hold it already.
    void Note(const std::string& str)
    {
        std::lock_guard lock(m_mutex);
        m_notes.push_back(str);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_notes;
};

}  // namespace listoperationpeers
