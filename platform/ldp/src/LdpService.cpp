// The location data provider stand-in: rebid requests answered from the
// node database.
#include "LdpService.h"

#include "DalNodeDb.h"
#include "LdpMessages.h"
#include "VytCom.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const kLdpSchema = "CREATE TABLE IF NOT EXISTS ldp_location(request TEXT PRIMARY KEY, location TEXT NOT NULL)";

DAL::cDalConnection* ldpConnection() { return DAL::dalNodeConnection(kLdpSchema); }

std::string ldpText(const unsigned char* m, std::size_t offset, std::size_t size)
{
    const char* p = reinterpret_cast<const char*>(m + offset);
    return std::string(p, strnlen(p, size));
}

void ldpPut(unsigned char* m, std::size_t offset, std::size_t size, const std::string& text)
{
    std::memcpy(m + offset, text.data(), text.size() < size ? text.size() : size - 1);
}
} // namespace

int ldpSeedLocation(const char* request, const char* location)
{
    DAL::cDalConnection* db = ldpConnection();
    if (db == nullptr || request == nullptr || location == nullptr)
        return 1;
    DAL::cDalNodeStmt st(db, "INSERT INTO ldp_location(request, location) VALUES(?1, ?2)"
                             " ON CONFLICT(request) DO UPDATE SET location = excluded.location");
    return st.bind(request, location) && st.run() ? 0 : 1;
}

bool ldpAnswerOf(const void* data, int32_t length, std::vector<unsigned char>& answer)
{
    answer.clear();
    if (data == nullptr || length < static_cast<int32_t>(LDP_REQUEST_SIZE))
        return false;
    const auto* m = static_cast<const unsigned char*>(data);
    int32_t kind = 0;
    std::memcpy(&kind, m + LDP_REQ_KIND, 4);
    if (kind != LDP_REQUEST_KIND_CSTA)
        return false;
    const std::string request = ldpText(m, LDP_REQ_DATA, LDP_REQ_DATA_SIZE);
    std::string location;
    bool found = false;
    if (DAL::cDalConnection* db = ldpConnection())
    {
        DAL::cDalNodeStmt st(db, "SELECT location FROM ldp_location WHERE request = ?1");
        if (st.bind(request) && st.step() == DAL::eDalRow::ROW)
        {
            std::vector<char> text(LDP_REQ_DATA_SIZE, '\0');
            st.columnText(0, text.data(), text.size());
            location = text.data();
            found = true;
        }
    }
    answer.assign(LDP_RESPONSE_SIZE, 0);
    const int32_t rc = found ? ALI_RC_ACK : ALI_RC_NACK;
    const int32_t none = ALI_RC_NONE;
    std::memcpy(answer.data() + LDP_RES_RETURN_CODE, &rc, 4);
    ldpPut(answer.data(), LDP_RES_DB_NAME, 260, "local");
    ldpPut(answer.data(), LDP_RES_KEY, 129, request);
    ldpPut(answer.data(), LDP_RES_TRUNK, 6, ldpText(m, LDP_REQ_TRUNK, 3));
    ldpPut(answer.data(), LDP_RES_DATA, LDP_REQ_DATA_SIZE, location);
    std::memcpy(answer.data() + LDP_RESULT_SIZE + LDP_RES_RETURN_CODE, &none, 4);
    std::memcpy(answer.data() + LDP_RSP_INVOKE_ID, m + LDP_REQ_INVOKE_ID, 5);
    answer[LDP_RSP_INVOKE_ID + 4] = 0;
    std::memcpy(answer.data() + LDP_RSP_CONN_HANDLE, m + LDP_REQ_CONN_HANDLE, 4);
    return true;
}

bool ldpHandleMessage(const void* data, int32_t length, const char* sender)
{
    std::vector<unsigned char> answer;
    if (!ldpAnswerOf(data, length, answer))
        return false;
    if (sender == nullptr || *sender == '\0')
        return true;
    VytComMsg_t out{LDP_ALI_RESPONSE, VYT_COM_MSG_VERSION, static_cast<int32_t>(answer.size()), answer.data()};
    if (VytComSendMessage(sender, &out, VYT_COM_NOWAIT) != VytSuccess)
        std::fprintf(stderr, "ldpalias: answer to %s not sent (errno %d)\n", sender, VytErrno);
    return true;
}
