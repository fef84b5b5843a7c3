// Call-pickup groups: members, their subscriptions' NOTIFYs on a deletion.
#include "sipCpuGroup.h"

#include "sipDialogBase.h"
#include "sipDialogSendData.h"
#include "sipEvent.h"
#include "sipShm.h"
#include "sipTrace.h"

#include <cstring>
#include <new>

// Keeps a call-pickup group as an array packed from the front, each entry pairing a dn with the
// index of its subscription dialog, and reports a deletion through those dialogs. Lookup, adding
// and removing go through findMember, so a dn occurs once and the first m_memberCount entries are
// the live ones. The notify path sends to the members while the list is still whole and takes the
// named member out afterwards. A group must be constructed, keyed and initialised before it is
// inserted into the shared list, which getNewCpuGroup does in that order.
void cSipCpuGroup::init(int32_t bgId, int32_t cpuId)
{
    m_bgId = bgId;
    m_cpuId = cpuId;
    m_memberCount = 0;
    m_notifyVersion = 0;
    std::memset(m_members, 0, sizeof m_members);
}

int cSipCpuGroup::findMember(const char* dn) const
{
    if (dn == nullptr || dn[0] == '\0')
        return -1;
    // A count outside 0..MAX_MEMBERS is read as an empty group, so the loop cannot run off the
    // array.
    const int n = m_memberCount < 0 || m_memberCount > MAX_MEMBERS ? 0 : m_memberCount;
    for (int i = 0; i < n; ++i)
        if (std::strncmp(m_members[i].dn, dn, DN_SIZE - 1) == 0)
            return i;
    return -1;
}

bool cSipCpuGroup::addMember(const char* dn, int32_t dialogIndex)
{
    if (dn == nullptr || dn[0] == '\0')
        return false;
    int at = findMember(dn);
    if (at < 0)
    {
        if (m_memberCount < 0 || m_memberCount >= MAX_MEMBERS)
            return false;
        at = m_memberCount++;
        // The zeroed entry supplies the terminator that strncpy leaves out when dn has DN_SIZE - 1
        // or more characters. findMember compares the same length, so a dn cut here is still
        // found.
        std::memset(&m_members[at], 0, sizeof m_members[at]);
        std::strncpy(m_members[at].dn, dn, DN_SIZE - 1);
    }
    // Reached for a known dn too: adding it again just replaces its dialog index.
    m_members[at].dialogIndex = dialogIndex;
    return true;
}

bool cSipCpuGroup::removeMember(const char* dn)
{
    const int at = findMember(dn);
    if (at < 0)
        return false;
    // Closes the gap and keeps the order: removing entry 1 of 4 moves 2 and 3 down, the count
    // becomes 3 and the old last entry is cleared.
    for (int i = at; i + 1 < m_memberCount; ++i)
        m_members[i] = m_members[i + 1];
    --m_memberCount;
    std::memset(&m_members[m_memberCount], 0, sizeof m_members[m_memberCount]);
    return true;
}

std::string cSipCpuGroup::notifyBody(const char* state, const char* member) const
{
    std::string body = "<?xml version=\"1.0\"?>\r\n<dialog-info xmlns=\"urn:ietf:params:xml:ns:dialog-info\" version=\"";
    body += std::to_string(m_notifyVersion);
    body += "\" state=\"full\" entity=\"sip:";
    body += member;
    body += "\">\r\n";
    body += "<dialog id=\"";
    body += getKey();
    body += "\"><state>";
    body += state;
    body += "</state></dialog>\r\n</dialog-info>\r\n";
    return body;
}

int cSipCpuGroup::sipSendNotifyForCpuDelReq(const char* state, const char* substate, const char* dn,
                                            cSipCpuGroup* newGroup)
{
    int failures = 0;
    const int n = m_memberCount < 0 || m_memberCount > MAX_MEMBERS ? 0 : m_memberCount;
    for (int i = 0; i < n; ++i)
    {
        const sMember& m = m_members[i];
        // A negative index means the member has no dialog to notify, which is not counted as a
        // failure.
        if (m.dialogIndex < 0)
            continue;
        int rc = 0;
        cSipDialogBase* dialog = cSipShmData::findDialogByIndex(m.dialogIndex, rc);
        if (dialog == nullptr)
        {
            SIP_TRACE(SIP_TRC_ERROR, "CPU Group %s: no dialog [%d] for member %s", getKey(), m.dialogIndex, m.dn);
            ++failures;
            continue;
        }
        // Raised before notifyBody reads it, and once per member reached: with a start at 0, two
        // members receive versions 1 and 2.
        ++m_notifyVersion;
        cMidDialogSendMsgData data;
        data.m_methodOrCode = "NOTIFY";
        data.m_headers = std::string("Event: dialog\r\nSubscription-State: ") + substate +
                         "\r\nContent-Type: application/dialog-info+xml\r\n";
        const std::string body = notifyBody(state, m.dn);
        data.setBody(body.c_str(), body.size());
        generateAndProcessEvent(dialog, cSipEvent::eSendRequest, &data, nullptr);
        SIP_TRACE(SIP_TRC_INFO, "CPU Group %s: NOTIFY (%s, %s) to member %s", getKey(), state, substate, m.dn);
    }
    if (dn == nullptr || dn[0] == '\0')
        return failures;
    const int at = findMember(dn);
    if (at < 0)
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU Group %s: dn=%s is no member", getKey(), dn);
        return failures + 1;
    }
    // Copied first, because removeMember shifts the later entries over this one and clears the
    // last.
    const sMember moved = m_members[at];
    removeMember(dn);
    if (newGroup != nullptr && !newGroup->addMember(moved.dn, moved.dialogIndex))
    {
        SIP_TRACE(SIP_TRC_ERROR, "CPU Group %s: dn=%s could not join", newGroup->getKey(), dn);
        return failures + 1;
    }
    return failures;
}

cSipCpuGroup* getNewCpuGroup(const char* key, int32_t bgId, int32_t cpuId)
{
    int rc = 0;
    cSipCpuGroup* group = cSipShmData::getNewCpuGroup(key, rc);
    if (group == nullptr)
        return nullptr;
    ::new (group) cSipCpuGroup();
    group->setKey(key);
    group->init(bgId, cpuId);
    cSipShmData::insertCpuGroupList(group, rc);
    return rc == 0 ? group : nullptr;
}

cSipEventHandler* sipCpuGroupFor(int32_t bgId, int32_t cpuId)
{
    (void)bgId;
    (void)cpuId;
    return nullptr;
}
