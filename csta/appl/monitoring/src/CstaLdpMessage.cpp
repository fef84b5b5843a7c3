// Pending location requests and the provider's answers and time-outs.
#include "CstaLdpMessage.h"

#include "CstaDataFlowManager.h"
#include "CstaMessage.h"
#include "CstaStages.h"
#include "CstaTags.h"
#include "CstaTimers.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVString.h"
#include "CstaVytData.h"
#include "CstaVytMessage.h"
#include "LdpMessages.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace CSTALDP
{
// Requests waiting for an answer, by key. The map does not own them: send() enters an object, and
// the destructor takes it out again.
std::map<sCstaLdpMapKey, CstaLdpMessage*> CstaLdpMessage::ldp_message_map;

namespace
{
constexpr int32_t LDP_TAG_SNAPSHOT_DEVICE = 1739;
constexpr int32_t LDP_SECONDS_TO_MS = 1000;
} // namespace

// Orders by invoke id first and by connection handle when the ids are equal, so two applications
// may use the same invoke id at the same time.
bool sCstaLdpMapKey::operator<(const sCstaLdpMapKey& other) const
{
    const int c = std::strncmp(m_invokeId, other.m_invokeId, sizeof m_invokeId);
    return c != 0 ? c < 0 : m_connectionHandle < other.m_connectionHandle;
}

// Gives a form such as "0012/7", which serves as the timer's key. process_timeout() takes it apart
// again, so the two must change together.
std::string sCstaLdpMapKey::text() const
{
    return std::string(m_invokeId, strnlen(m_invokeId, sizeof m_invokeId)) + "/" + std::to_string(m_connectionHandle);
}

// Takes at most the first four characters of the invoke id: "12345" gives "1234". Requests,
// answers and time-outs all build their keys here, so they are cut alike and still match.
sCstaLdpMapKey sCstaLdpMapKey::of(const char* invokeId, int32_t connectionHandle)
{
    sCstaLdpMapKey key;
    if (invokeId != nullptr)
        std::memcpy(key.m_invokeId, invokeId, strnlen(invokeId, 4));
    key.m_connectionHandle = connectionHandle;
    return key;
}

CstaLdpMessage::CstaLdpMessage(const cMessage& request)
{
    if (const tsMessageWrapper* from = WrapperOf(request))
        keep(*from);
}

CstaLdpMessage::CstaLdpMessage(const tsMessageWrapper& request)
{
    keep(request);
}

// Makes a copy, with the element cloned, so that the request can outlive the caller's message
// while it waits for the provider. The payload fields are not copied.
void CstaLdpMessage::keep(const tsMessageWrapper& request)
{
    const tsMessageWrapper* from = &request;
    auto* w = new tsMessageWrapper();
    if (from->m_element != nullptr)
        w->m_element = from->m_element->Clone();
    w->m_msgType = from->m_msgType;
    std::memcpy(w->m_invokeId, from->m_invokeId, sizeof w->m_invokeId);
    w->m_connHandle = from->m_connHandle;
    w->m_peerAddr = from->m_peerAddr;
    w->m_peerPort = from->m_peerPort;
    w->m_localAddr = from->m_localAddr;
    w->m_localPort = from->m_localPort;
    w->m_receiveTime = from->m_receiveTime;
    m_message = std::make_unique<cMessage>();
    m_message->SetData(new tsMessageWrapperParameter(w), sizeof *w);
}

// Leaves the map first, while m_message still exists, because remove() works out the key from it.
// After that the answer is freed and a timer that is still held is cancelled.
CstaLdpMessage::~CstaLdpMessage()
{
    remove();
    std::free(m_response);
    if (m_timer != nullptr)
        CstaCancelKeyedTimer(*m_timer);
}

CstaLdpMessage* CstaLdpMessage::get_pending_csta_ldp_message(const sCstaLdpMapKey& key)
{
    const auto it = ldp_message_map.find(key);
    return it != ldp_message_map.end() ? it->second : nullptr;
}

// The key is worked out from the kept request on each call. Without a kept request it is a default
// key.
sCstaLdpMapKey CstaLdpMessage::get_key() const
{
    sCstaLdpMapKey key;
    if (const tsMessageWrapper* w = m_message != nullptr ? WrapperOf(*m_message) : nullptr)
        key = sCstaLdpMapKey::of(w->m_invokeId, w->m_connHandle);
    CSTA_INF("CstaLdpMessage::get_key() return key=%s/%d", key.m_invokeId, key.m_connectionHandle);
    return key;
}

// Takes over a block that must come from malloc, since it is released with free. Passing the block
// already held changes nothing, and null clears the answer.
void CstaLdpMessage::set_ldp_response(unsigned char* response)
{
    if (m_response != response)
        std::free(m_response);
    m_response = response;
}

bool CstaLdpMessage::insert()
{
    const sCstaLdpMapKey key = get_key();
    if (key.empty())
    {
        CSTA_WRN("CstaLdpMessage::insert() empty key. Do nothing");
        return false;
    }
    // emplace does not overwrite, so a second request with the same key is refused and the first
    // stays pending.
    if (!ldp_message_map.emplace(key, this).second)
    {
        CSTA_INF("CstaLdpMessage::insert() CstaLdpMessage* with key=%s/%d already exists", key.m_invokeId,
                 key.m_connectionHandle);
        return false;
    }
    return true;
}

bool CstaLdpMessage::remove()
{
    const auto it = ldp_message_map.find(get_key());
    // The entry must be this very object. A refused duplicate has the same key, and its
    // destruction must not take out the request that is really pending.
    if (it == ldp_message_map.end() || it->second != this)
        return false;
    ldp_message_map.erase(it);
    return true;
}

// Enters the request in the map before sending, so that its answer can be found, and takes it out
// again if sending fails. After true, process() or process_timeout() deletes the object, so it
// must be on the heap and the caller must not delete it too.
bool CstaLdpMessage::send(const CstaLdpRebidRequest& request)
{
    const sCstaLdpMapKey key = get_key();
    if (key.empty())
    {
        CSTA_WRN("CstaLdpMessage::send() invalid key. Do not continue...");
        return false;
    }
    if (!insert())
        return false;
    if (m_request == nullptr)
        m_request = std::make_unique<CstaLdpRebidRequest>();
    m_request->m_messageType = request.m_messageType;
    std::memcpy(m_request->m_requestData, request.m_requestData, sizeof m_request->m_requestData);
    m_request->m_requestData[sizeof m_request->m_requestData - 1] = '\0';
    std::memcpy(m_request->m_actualTrunk, request.m_actualTrunk, sizeof m_request->m_actualTrunk);
    m_request->m_actualTrunk[sizeof m_request->m_actualTrunk - 1] = '\0';
    // Invoke id and handle come from the key, not from the caller's request, because the answer is
    // matched by the values sent here.
    std::memset(m_request->m_invokeId, 0, sizeof m_request->m_invokeId);
    std::memcpy(m_request->m_invokeId, key.m_invokeId, strnlen(key.m_invokeId, 4));
    m_request->m_connectionHandle = key.m_connectionHandle;
    if (!CstaLdpInterface::sendRequest(*m_request))
    {
        remove();
        return false;
    }
    if (m_timer != nullptr)
        CstaCancelKeyedTimer(*m_timer);
    else
        m_timer = std::make_unique<VytTmTimerId>();
    // The setting is in seconds; the platform timer takes milliseconds.
    const int32_t ms = CstaVytData::GetInt("wiB/CSTA/NG911RebidTimeout") * LDP_SECONDS_TO_MS;
    // A setting of 5 gives 5000 ms. If the timer does not start, the request has already gone out,
    // so the result is still true and the entry waits for its answer.
    if (!CstaCreateKeyedTimer(CSTA_TIMER_LDP_REQUEST, key.text().c_str(), ms, *m_timer))
        CSTA_WRN("CstaLdpMessage::send() Failed to start timer");
    return true;
}

// Finds the pending request that belongs to an answer, attaches a copy of the answer, passes the
// kept request on to the stages and deletes the pending object.
void CstaLdpMessage::process(const tsMessageWrapper& answer)
{
    const auto* body = static_cast<const unsigned char*>(answer.m_payload);
    if (body == nullptr || answer.m_payloadLength < static_cast<int32_t>(LDP_RESPONSE_SIZE))
    {
        CSTA_WRN("CstaLdpMessage::process() message is NULL. Nothing to do");
        return;
    }
    int32_t handle = 0;
    std::memcpy(&handle, body + LDP_RSP_CONN_HANDLE, 4);
    // The fifth byte stays zero and ends the text when all four characters are used.
    char invoke[5] = {};
    std::memcpy(invoke, body + LDP_RSP_INVOKE_ID, 4);
    const sCstaLdpMapKey key = sCstaLdpMapKey::of(invoke, handle);
    CSTA_INF("CstaLdpMessage::process() pending CstaLdpMessage with key=%s/%d.", key.m_invokeId, handle);
    CstaLdpMessage* pending = get_pending_csta_ldp_message(key);
    if (pending == nullptr)
    {
        CSTA_ERR("CstaLdpMessage::process() Didn't find any pending CstaLdpMessage with key=%s/%d. Nothing to do",
                 key.m_invokeId, handle);
        return;
    }
    // The answer is kept with the request (the carrying message keeps its own buffer).
    auto* copy = static_cast<unsigned char*>(std::malloc(LDP_RESPONSE_SIZE));
    // When there is no memory the response is set to null and the request still goes on.
    if (copy != nullptr)
        std::memcpy(copy, body, LDP_RESPONSE_SIZE);
    pending->set_ldp_response(copy);
    if (pending->m_message != nullptr)
        cDataFlowManager::getInstance()->Stages().sequence(*pending->m_message);
    // Must follow the stages call, which uses the message owned by this object. Until here the
    // entry and its answer can be found in the map.
    delete pending;
}

void CstaLdpMessage::process_timeout(const char* key)
{
    if (key == nullptr || *key == '\0')
    {
        CSTA_WRN("CstaLdpMessage::process_timeout() null or empty key. Nothing to do");
        return;
    }
    // The last slash divides the key, so an invoke id may contain one itself: "12/7/35" gives
    // "12/7" and 35. Without a slash the handle is 0.
    const char* slash = std::strrchr(key, '/');
    const std::string invoke = slash != nullptr ? std::string(key, static_cast<std::size_t>(slash - key)) : key;
    const int32_t handle = slash != nullptr ? static_cast<int32_t>(std::strtol(slash + 1, nullptr, 10)) : 0;
    const sCstaLdpMapKey k = sCstaLdpMapKey::of(invoke.c_str(), handle);
    CSTA_INF("CstaLdpMessage::process_timeout(): Received key: %s/%d", k.m_invokeId, handle);
    CstaLdpMessage* pending = get_pending_csta_ldp_message(k);
    // The request was answered or removed before the time-out was handled.
    if (pending == nullptr)
        return;
    // The timer has ended: nothing to cancel.
    pending->m_timer.reset();
    const tsMessageWrapper* w = pending->m_message != nullptr ? WrapperOf(*pending->m_message) : nullptr;
    // A snapshot request is answered with an error that names its converted device. Other requests
    // are dropped with a trace and no message to the application.
    if (w != nullptr && w->m_element != nullptr && w->m_element->GetTagId() == LDP_TAG_SNAPSHOT_DEVICE)
    {
        std::string object;
        w->m_element->GetData("snapshotObject", object);
        VString device{std::string_view(object)};
        if (!device.IsEmpty())
            CstaGetServiceID(device);
        CstaVytMessage::CstaSendCSTAErrorToApplication("otherResourceOutOfService", w->m_invokeId, w->m_connHandle,
                                                       cstatag::SystemResourceAvailability, device.c_str());
    }
    else
        CSTA_INF("CstaLdpMessage::process_timeout() Unknown message type: %d - Delete CstaLdpMessage anyway",
                 w != nullptr ? w->m_msgType : 0);
    delete pending;
}

void CstaLdpMessage::print()
{
    CSTA_INF("CstaLdpMessage::print() size: %d", static_cast<int>(ldp_message_map.size()));
    for (const auto& [key, message] : ldp_message_map)
        CSTA_INF("CstaLdpMessage::print() key: %s/%d, value: %p", key.m_invokeId, key.m_connectionHandle,
                 static_cast<const void*>(message));
}
} // namespace CSTALDP
