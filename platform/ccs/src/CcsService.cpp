// The call-completion service stand-in: call-backs and info requests.
#include "CcsService.h"

#include "CcsMessages.h"
#include "DalNodeDb.h"
#include "VytCom.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Turns info requests into reads and deletes on one SQL table and replies to the sender with flat
// byte messages. ccsHandleMessage checks length and ids, reads originator and target, and calls
// the query helpers; the reply is built by offset in a zeroed buffer and goes out through ccsSend.
// The table is the only state kept between calls, and each operation asks for the connection
// again. A true result from ccsHandleMessage means the request was taken, not that the reply was
// sent.
const char* const kCcsSchema = "CREATE TABLE IF NOT EXISTS ccs_callback(seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "originator TEXT NOT NULL, target TEXT NOT NULL, UNIQUE(originator, target))";

DAL::cDalConnection* ccsConnection() { return DAL::dalNodeConnection(kCcsSchema); }

bool ccsSend(const char* alias, int32_t type, std::vector<unsigned char>& m)
{
    // An empty alias sends nothing, which lets a request be handled without a reply, as the tests
    // do.
    if (alias == nullptr || *alias == '\0')
        return false;
    // The message only points into m, so the buffer must stay alive and unchanged until the send
    // returns.
    VytComMsg_t out{type, VYT_COM_MSG_VERSION, static_cast<int32_t>(m.size()), m.data()};
    if (VytComSendMessage(alias, &out, VYT_COM_NOWAIT) != VytSuccess)
    {
        std::fprintf(stderr, "ccscanactive: message to %s not sent (errno %d)\n", alias, VytErrno);
        return false;
    }
    return true;
}

// A null target deletes all rows of the originator, while an empty one is still compared as text.
// Returns the number of rows deleted, 0 when none matched, or -1 on a database failure.
int ccsDelete(const std::string& originator, const std::string* target)
{
    DAL::cDalConnection* db = ccsConnection();
    if (db == nullptr)
        return -1;
    DAL::cDalNodeStmt st(db, target != nullptr ? "DELETE FROM ccs_callback WHERE originator = ?1 AND target = ?2"
                                               : "DELETE FROM ccs_callback WHERE originator = ?1");
    // The number of bound values has to follow the statement chosen above, which has one or two
    // placeholders.
    const bool bound = target != nullptr ? st.bind(originator, *target) : st.bind(originator);
    if (!bound || !st.run())
        return -1;
    return static_cast<int>(st.changes());
}

// An info response about one call-back of the originator.
std::vector<unsigned char> ccsInfoResponse(const std::string& originator, const std::string& target, int32_t type)
{
    // The zero fill matters: fields not set below read as 0 or as empty text.
    std::vector<unsigned char> m(CCS_INFO_MSG_SIZE, 0);
    ccsSetInt(m.data(), CCS_OFF_MSG_ID, CCS_MSG_INFO_RESPONSE);
    unsigned char* body = m.data() + CCS_OFF_BODY;
    ccsSetInt(body, 0, CCS_REQUESTOR_CSTA);
    ccsSetInt(body, 4, CCS_INFO_TYPE_CALLBACK);
    ccsSetInt(body, CCS_RSP_TYPE, type);
    // An '@' marks a SIP URI. "2001" goes to the DN field at body offset 14 and leaves the URI
    // field empty; a URI does the reverse.
    if (originator.find('@') != std::string::npos)
        ccsSetText(body, CCS_RSP_ORIG_URI, 128, originator);
    else
        ccsSetText(body, CCS_RSP_ORIG_DN, CCS_RSP_ORIG_DN_SIZE, originator);
    // The target's display: its number, shown.
    unsigned char* display = body + CCS_RSP_TARGET_DISPLAY;
    display[0] = 1;
    // The display holds at most 30 characters of the number plus the NUL; the target field below
    // has room for 63.
    ccsSetText(display, 4 + 2, 31, target);
    ccsSetText(body, CCS_RSP_TARGET, CCS_RSP_TARGET_SIZE, target);
    return m;
}
} // namespace

// A null originator or a missing connection gives an empty list, which the caller cannot tell from
// having no call-backs.
std::vector<std::string> ccsCallbacksOf(const char* originator)
{
    std::vector<std::string> targets;
    DAL::cDalConnection* db = ccsConnection();
    if (db == nullptr || originator == nullptr)
        return targets;
    // seq grows with each inserted row, so ordering by it gives the order in which call-backs were
    // left.
    DAL::cDalNodeStmt st(db, "SELECT target FROM ccs_callback WHERE originator = ?1 ORDER BY seq");
    if (!st.bind(originator))
        return targets;
    while (st.step() == DAL::eDalRow::ROW)
    {
        char text[CCS_RSP_TARGET_SIZE] = {};
        st.columnText(0, text, sizeof text);
        targets.emplace_back(text);
    }
    return targets;
}

int ccsSeedCallback(const char* originator, const char* target)
{
    DAL::cDalConnection* db = ccsConnection();
    if (db == nullptr || originator == nullptr || target == nullptr || *originator == '\0' || *target == '\0')
        return 1;
    // A call-back left again keeps its place.
    DAL::cDalNodeStmt st(db, "INSERT INTO ccs_callback(originator, target) VALUES(?1, ?2)"
                             " ON CONFLICT(originator, target) DO NOTHING");
    // A duplicate also returns 0, as the conflict clause skips the insert without an error.
    // Seeding 3003, 3001, 3002, 3001 lists as 3003, 3001, 3002.
    return st.bind(originator, target) && st.run() ? 0 : 1;
}

// Originator and target must not be null, because both are turned into std::string without a
// check.
bool ccsReportCallback(const char* alias, const char* originator, const char* target, bool set)
{
    std::vector<unsigned char> m = ccsInfoResponse(originator, target, set ? CCS_RSP_SET : CCS_RSP_CANCELLED);
    return ccsSend(alias, CCS_UCE_MESSAGE, m);
}

bool ccsHandleMessage(const void* data, int32_t length, const char* sender)
{
    // This one check bounds all later reads, which use fixed offsets: the furthest, the originator
    // URI, ends at 72 + 635 + 128 = 835.
    if (data == nullptr || length < static_cast<int32_t>(CCS_INFO_MSG_SIZE))
        return false;
    const auto* m = static_cast<const unsigned char*>(data);
    const unsigned char* body = m + CCS_OFF_BODY;
    if (ccsGetInt(m, CCS_OFF_MSG_ID) != CCS_MSG_INFO_REQUEST || ccsGetInt(body, CCS_REQ_INFO_TYPE) != CCS_INFO_TYPE_CALLBACK)
        return false;
    std::string originator = ccsGetText(body, CCS_REQ_ORIG_DN, 31);
    // The DN wins when both fields are filled; the URI is read only when the DN is empty.
    if (originator.empty())
        originator = ccsGetText(body, CCS_REQ_ORIG_URI, 128);
    const std::string target = ccsGetText(body, CCS_REQ_TARGET, CCS_REQ_TARGET_SIZE);
    switch (ccsGetInt(body, CCS_REQ_TYPE))
    {
    case CCS_REQ_GET_LIST:
    {
        // The target field carries the requester's connection handle.
        const std::vector<std::string> targets = ccsCallbacksOf(originator.c_str());
        std::vector<unsigned char> list(CCS_LIST_SIZE, 0);
        ccsSetText(list.data(), CCS_LIST_ORIG_DN, CCS_LIST_ORIG_DN_SIZE, originator);
        ccsSetText(list.data(), CCS_LIST_CONN_HANDLE, CCS_LIST_CONN_HANDLE_SIZE, target);
        ccsSetInt(list.data(), CCS_LIST_RESP_TYPE, CCS_RSP_DONE);
        // With 17 call-backs the count sent is 16 and the latest one is left out, since the list
        // comes oldest first.
        const int count = static_cast<int>(std::min<std::size_t>(targets.size(), CCS_LIST_MAX_ENTRIES));
        ccsSetInt(list.data(), CCS_LIST_COUNT, count);
        for (int i = 0; i < count; ++i)
        {
            // Entry 1 starts at 512 + 472 = 984, and its target text at 984 + 240 = 1224.
            unsigned char* entry = list.data() + CCS_LIST_ENTRIES + static_cast<std::size_t>(i) * CCS_LIST_ENTRY_SIZE;
            entry[0] = 1;
            ccsSetText(entry, 4 + 2, 31, targets[static_cast<std::size_t>(i)]);
            ccsSetText(entry, CCS_LIST_ENTRY_TARGET, CCS_LIST_ENTRY_SIZE - CCS_LIST_ENTRY_TARGET,
                       targets[static_cast<std::size_t>(i)]);
        }
        ccsSend(sender, CCS_LIST_RESPONSE, list);
        return true;
    }
    case CCS_REQ_CANCEL_ONE:
    {
        const int removed = ccsDelete(originator, &target);
        // Only a row really deleted gives CCS_RSP_DONE; 0 and -1 both answer CCS_RSP_CANCELLED.
        std::vector<unsigned char> answer =
            ccsInfoResponse(originator, target, removed > 0 ? CCS_RSP_DONE : CCS_RSP_CANCELLED);
        ccsSend(sender, CCS_UCE_MESSAGE, answer);
        return true;
    }
    case CCS_REQ_CANCEL_ALL:
    {
        ccsDelete(originator, nullptr);
        // The answer names no target and is CCS_RSP_DONE even if the originator had no call-backs.
        std::vector<unsigned char> answer = ccsInfoResponse(originator, "", CCS_RSP_DONE);
        ccsSend(sender, CCS_UCE_MESSAGE, answer);
        return true;
    }
    // Other request types get no answer; false lets the caller report the message as not taken.
    default: return false;
    }
}
