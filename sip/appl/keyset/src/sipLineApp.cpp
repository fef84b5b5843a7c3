// Line appearances of keyset numbers: the calls on the line and the line's
// call-forwarding state.
#include "sipLineApp.h"

#include "sipCmnControl.h"
#include "sipControl.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>
#include <strings.h>
#include <mutex>
#include <string>

namespace
{
bool fits(const char* text, std::size_t size)
{
    return text != nullptr && text[0] != '\0' && strnlen(text, size) < size;
}
} // namespace

int cSipLineApp::findLineCall(const char* callKey) const
{
    if (callKey == nullptr)
        return -1;
    SIP_TRACE(SIP_TRC_DETAIL, "findLineCall(pCallId): pCallId = %s", callKey);
    const int n = m_callCount < 0 || m_callCount > MAX_CALLS ? 0 : m_callCount;
    for (int i = 0; i < n; ++i)
        if (strncasecmp(m_calls[i].callKey, callKey, CALL_KEY_SIZE) == 0)
            return i;
    SIP_TRACE(SIP_TRC_DETAIL, "findLineCall(pCallId): No call Found");
    return -1;
}

bool cSipLineApp::callListDamaged() const
{
    if (m_callCount < 0 || m_callCount > MAX_CALLS)
        return true;
    // A short list is not walked: its entries are read as they stand.
    if (m_callCount <= 3)
        return false;
    for (int i = 0; i < m_callCount; ++i)
        if (m_calls[i].callKey[0] == '\0' || strnlen(m_calls[i].callKey, CALL_KEY_SIZE) == CALL_KEY_SIZE)
            return true;
    return false;
}

void cSipLineApp::initCallList()
{
    m_callCount = 0;
    std::memset(m_calls, 0, sizeof m_calls);
}

bool cSipLineApp::emptyDamagedListOnRemove(const char* callKey)
{
    if (!callListDamaged())
        return false;
    int rc = 0;
    const cSipKeysetLineCall* call =
        callKey != nullptr ? cSipShmData::findKeysetLineCallByKey(callKey, rc) : nullptr;
    SIP_TRACE(SIP_TRC_ERROR, "remove KLC failed in %s list for pLC=%p. initializing list", getKey(),
              static_cast<const void*>(call));
    initCallList();
    return true;
}

bool cSipLineApp::addCall(const char* callKey, const char* host, int32_t port)
{
    if (!fits(callKey, CALL_KEY_SIZE))
        return false;
    // A list whose count does not match its entries is emptied and filled
    // again by the calls that follow; the calls themselves stay as they are.
    if (callListDamaged())
    {
        SIP_TRACE(SIP_TRC_ERROR, "Initing LineApp call list. LA=%s", getKey());
        initCallList();
    }
    int at = findLineCall(callKey);
    if (at < 0)
    {
        if (m_callCount < 0 || m_callCount >= MAX_CALLS)
            return false;
        at = m_callCount++;
        std::memset(&m_calls[at], 0, sizeof m_calls[at]);
        std::strcpy(m_calls[at].callKey, callKey);
        SIP_TRACE(SIP_TRC_INFO, "added KLC to list. pLC=%p", static_cast<const void*>(&m_calls[at]));
    }
    else
        SIP_TRACE(SIP_TRC_INFO, "call already in m_call_list in LA. pLC=%p", static_cast<const void*>(&m_calls[at]));
    sLineCall& c = m_calls[at];
    std::memset(c.host, 0, sizeof c.host);
    if (host != nullptr)
        std::strncpy(c.host, host, HOST_SIZE - 1);
    c.port = port;
    c.confirmedAt = g_sip_time;
    return true;
}

bool cSipLineApp::renameCall(const char* oldKey, const char* newKey)
{
    const int at = findLineCall(oldKey);
    if (at < 0 || !fits(newKey, CALL_KEY_SIZE))
        return false;
    std::memset(m_calls[at].callKey, 0, sizeof m_calls[at].callKey);
    std::strcpy(m_calls[at].callKey, newKey);
    return true;
}

bool cSipLineApp::removeCall(const char* callKey)
{
    if (emptyDamagedListOnRemove(callKey))
        return false;
    const int at = findLineCall(callKey);
    if (at < 0)
        return false;
    for (int i = at; i + 1 < m_callCount; ++i)
        m_calls[i] = m_calls[i + 1];
    --m_callCount;
    std::memset(&m_calls[m_callCount], 0, sizeof m_calls[m_callCount]);
    return true;
}

bool cSipLineApp::updateCfwStatusIfItChanged(bool active)
{
    const bool locked = !cSipShmData::lockLineApp();
    // A line starts unforwarded: a first report of no forwarding is no change.
    const bool changed = m_cfvActive != active;
    m_cfwKnown = true;
    m_cfvActive = active;
    SIP_TRACE(SIP_TRC_INFO, "(%s) CFU status sent=%s, statusChanged=%s. m_cfvActiveAndAssigned=%s for %s.", getKey(),
              active ? "TRUE" : "FALSE", changed ? "TRUE" : "FALSE", m_cfvActive ? "TRUE" : "FALSE", getKey());
    // An idle line shows its forwarding to its subscribers at once.
    if (m_callCount == 0 && !reserve_request && lineReservationTime == 0 && changed)
        sendNotifiesToUpdateLineStatus();
    if (locked)
        cSipShmData::unlockLineApp();
    return changed;
}

bool cSipLineApp::processCFVFSNResponse(const void* body, int32_t length)
{
    const auto* p = static_cast<const unsigned char*>(body);
    int32_t nackOrSuc = 0;
    int32_t svcId = 0;
    int32_t cfwData = 0;
    if (p != nullptr && length >= 160)
    {
        std::memcpy(&nackOrSuc, p + 148, 4);
        std::memcpy(&svcId, p + 152, 4);
        std::memcpy(&cfwData, p + 156, 4);
    }
    if (nackOrSuc != 2 || svcId != 12)
    {
        SIP_TRACE(SIP_TRC_INFO, "processCFVFSNResponse: m_nackOrSuc /= SUCCESS, or, m_svcId /= CFV_SID");
        return false;
    }
    return updateCfwStatusIfItChanged((cfwData & 1) != 0);
}
