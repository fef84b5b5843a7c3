// Pending location requests of emergency callers: a device snapshot that
// asks for the caller's location again leaves a copy of its request here
// while the location data provider works; the provider's answer runs the
// request through the stages once more, its timer ("wiB/CSTA/NG911RebidTimeout"
// seconds) answers it "otherResourceOutOfService". One pending request per
// key (the request's invoke id and connection handle). Main thread only.
#pragma once

#include "CstaLdpInterface.h"
#include "VytTm.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class cMessage;
struct tsMessageWrapper;

namespace CSTALDP
{
struct sCstaLdpMapKey
{
    char m_invokeId[8] = {};  // at most 4 characters
    int32_t m_connectionHandle = 0;

    bool empty() const { return m_invokeId[0] == '\0' && m_connectionHandle == 0; }
    bool operator<(const sCstaLdpMapKey& other) const;
    // "<invoke id>/<handle>", the timer's key.
    std::string text() const;
    static sCstaLdpMapKey of(const char* invokeId, int32_t connectionHandle);
};

class CstaLdpMessage
{
public:
    // A copy of the application request (its element, invoke id and
    // connection handle).
    explicit CstaLdpMessage(const cMessage& request);
    explicit CstaLdpMessage(const tsMessageWrapper& request);
    virtual ~CstaLdpMessage();
    CstaLdpMessage(const CstaLdpMessage&) = delete;
    CstaLdpMessage& operator=(const CstaLdpMessage&) = delete;

    static CstaLdpMessage* get_pending_csta_ldp_message(const sCstaLdpMapKey& key);
    sCstaLdpMapKey get_key() const;
    cMessage* get_message() const { return m_message.get(); }
    const CstaLdpRebidRequest* get_ldp_request() const { return m_request.get(); }
    const unsigned char* get_ldp_response() const { return m_response; }
    const VytTmTimerId* get_timer() const { return m_timer.get(); }
    // Keeps the answer (malloc'ed; freed with free); another one held is freed.
    void set_ldp_response(unsigned char* response);
    bool insert();
    bool remove();
    // Sends the rebid request under this message's key and supervises it;
    // false when the key is empty or pending, or the request not sent.
    bool send(const CstaLdpRebidRequest& request);

    // The provider's answer (platform message 0x1001AD4 in the wrapper).
    static void process(const tsMessageWrapper& answer);
    // The expiry of a request's timer, by its key text.
    static void process_timeout(const char* key);
    static void print();
    static std::size_t pendingCount() { return ldp_message_map.size(); }

private:
    void keep(const tsMessageWrapper& request);

    std::unique_ptr<cMessage> m_message;
    std::unique_ptr<CstaLdpRebidRequest> m_request;
    unsigned char* m_response = nullptr;
    std::unique_ptr<VytTmTimerId> m_timer;
    static std::map<sCstaLdpMapKey, CstaLdpMessage*> ldp_message_map;
};
} // namespace CSTALDP
