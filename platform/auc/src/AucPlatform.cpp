// The framework's platform base.
#include "AucPlatform.h"
#include "AucVersion.h"

#include "VytEvt.h"
#include "VytPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

const char* const AUC_EVENT_NODE_PARAMETER = "<node>";
const char* const AUC_EVENT_PROCESS_PARAMETER = "<process>";
const char* const AUC_EVENT_STRING_PARAMETER = "<string>";
const char* const AUC_DEFAULT_STRING_PARAMETER = "<default>";
const char* const AucMarketList[] = {"default"};
const char* const AucVersionList[2] = {"1.0", "base"};

namespace
{
void copyName(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text != nullptr)
        std::memcpy(field, text, strnlen(text, size - 1));
}
} // namespace

void AucPlatform::clear()
{
    std::memset(m_hostName, 0, sizeof(m_hostName));
    std::memset(m_broadcast, 0, sizeof(m_broadcast));
    std::memset(m_applicationId, 0, sizeof(m_applicationId));
    std::memset(m_executable, 0, sizeof(m_executable));
    m_role = AUC_ROLE_CLIENT;
    m_attach = 1;
    m_market = 0;
    m_contextArea = 0;
    m_contextNode = 0;
    m_configuration = nullptr;
    std::memset(&m_lastSender, 0, sizeof(m_lastSender));
}

bool AucPlatform::initialize(const AucPlatformRoleEnum& role)
{
    m_role = role;
    (void)gethostname(m_hostName, sizeof(m_hostName) - 1);
    return true;
}

void AucPlatform::setApplicationId(const char* name) { copyName(m_applicationId, sizeof(m_applicationId), name); }
void AucPlatform::setExecutable(const char* name) { copyName(m_executable, sizeof(m_executable), name); }
void AucPlatform::setBroadcast(const char* name) { copyName(m_broadcast, sizeof(m_broadcast), name); }

bool AucPlatform::sendMessage(const char* alias, int32_t type, const void* bytes, int32_t length, bool flag)
{
    if (alias == nullptr || *alias == '\0' || length < 0 || (bytes == nullptr && length > 0))
        return false;
    VytComMsg_t msg{type, 0, length, const_cast<void*>(bytes)};
    return VytComSendMessage(alias, &msg, flag ? 6 : 2) == 0;
}

bool AucPlatform::receiveMessage(char* alias, int32_t& type, void* bytes, int32_t& length, int32_t wait,
                                 int32_t option)
{
    if (bytes == nullptr || length < 0)
        return false;
    const int32_t capacity = length;
    length = 0;
    VytComMsg_t msg{0, 0, 0, nullptr};
    std::memset(&m_lastSender, 0, sizeof(m_lastSender));
    const int waitMode = wait == 0 ? 0 : 2;
    const int timeoutMs = wait > 0 ? wait : 0;
    if (VytComReceiveMessage(&msg, &m_lastSender, waitMode, timeoutMs, option) != 0)
        return false;
    const bool fits = msg.length <= capacity;
    if (fits && msg.length > 0)
        std::memcpy(bytes, msg.data, static_cast<std::size_t>(msg.length));
    std::free(msg.data);
    type = msg.type;
    if (alias != nullptr)
        copyName(alias, NAME_SIZE, m_lastSender.senderName);
    if (!fits)
        return false;   // taken off the queue, never handed on cut
    length = msg.length;
    return true;
}

namespace
{
// The text of a parameter slot.
std::string slotText(const char* slot, const char* text, const char* process)
{
    if (slot == nullptr || slot == AUC_DEFAULT_STRING_PARAMETER)
        return "";
    if (slot == AUC_EVENT_NODE_PARAMETER)
        return "node " + std::to_string(vyt::nodeId());
    if (slot == AUC_EVENT_PROCESS_PARAMETER)
        return process;
    if (slot == AUC_EVENT_STRING_PARAMETER)
        return text != nullptr ? text : "";
    return slot;
}
} // namespace

bool AucPlatform::sendEvent(const AucEventDescriptorType* table, int32_t count, int32_t index, const char* text,
                            int32_t value)
{
    if (table == nullptr || index < 0 || index >= count)
        return false;
    const AucEventDescriptorType& e = table[index];
    // The faulty object is three consecutive NUL-terminated parts.
    std::string object;
    for (const char* slot : e.m_slot)
    {
        object += slotText(slot, text, m_applicationId);
        object += '\0';
    }
    return VytEvtSendEventExt(e.m_eventSet, e.m_eventNumber, object.c_str(), "%s (%d)",
                              e.m_text != nullptr ? e.m_text : "", static_cast<int>(value)) == 0;
}

bool AucPlatform::clearEvent(const AucEventDescriptorType* table, int32_t count, int32_t index)
{
    if (table == nullptr || index < 0 || index >= count)
        return false;
    const AucEventDescriptorType& e = table[index];
    std::string object;
    for (const char* slot : e.m_slot)
    {
        object += slotText(slot, nullptr, m_applicationId);
        object += '\0';
    }
    return VytEvtSendEventExt(e.m_eventSet, e.m_eventNumber, object.c_str(), "%s cleared",
                              e.m_text != nullptr ? e.m_text : "") == 0;
}

void AucPlatform::defineContextAccess(unsigned first, unsigned second)
{
    m_contextArea = first;
    m_contextNode = second;
}
