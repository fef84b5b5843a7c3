// The provisioning framework's platform base: the process identity (host,
// process, executable and broadcast names, role, attach method, market),
// sending and receiving platform messages by alias, platform events from a
// descriptor table, and the configuration object of the process.
//
// The last message received is described by lastSender(): who sent it (the
// platform vouches for the name) and from which node, so that the owner can
// check senders before it acts.
#pragma once

#include "AucTypes.h"
#include "VytCom.h"

#include <cstdint>

class AucConfiguration;

// Wait value of receiveMessage: wait until a message arrives.
constexpr int32_t AUC_COM_WAIT_FOREVER = -1;

// Markers of an event descriptor's parameter slots, replaced when the event
// is sent: the node, the process, the text given to sendEvent, the default
// text. Any other slot value is a fixed text.
extern const char* const AUC_EVENT_NODE_PARAMETER;
extern const char* const AUC_EVENT_PROCESS_PARAMETER;
extern const char* const AUC_EVENT_STRING_PARAMETER;
extern const char* const AUC_DEFAULT_STRING_PARAMETER;

// The framework's market names, indexed by getMarket().
extern const char* const AucMarketList[];

struct AucEventDescriptorType
{
    int32_t m_first;
    int32_t m_eventSet;
    int32_t m_eventNumber;
    int32_t m_flag;
    int32_t m_third;
    const char* m_text;
    const char* m_slot[3];
};

class AucPlatform
{
public:
    static constexpr int HOST_NAME_SIZE = 128;
    static constexpr int BROADCAST_SIZE = 16;
    static constexpr int NAME_SIZE = 68;

    AucPlatform() { AucPlatform::clear(); }
    virtual ~AucPlatform() = default;

    virtual void clear();
    virtual bool initialize(const AucPlatformRoleEnum& role);
    virtual bool terminate() { return true; }

    void setApplicationId(const char* name);
    const char* getApplicationId() const { return m_applicationId; }
    void setExecutable(const char* name);
    const char* getExecutable() const { return m_executable; }
    void setBroadcast(const char* name);
    const char* getBroadcast() const { return m_broadcast; }
    void setRole(AucPlatformRoleEnum role) { m_role = role; }
    AucPlatformRoleEnum getRole() const { return m_role; }
    // 1: the process attaches to the node manager itself.
    int32_t getAttach() const { return m_attach; }
    void setAttach(int32_t attach) { m_attach = attach; }
    int32_t getMarket() const { return m_market; }
    // The market the number rules follow (a value of eWibCountry).
    void setMarket(int32_t market) { m_market = market; }
    // ANSI markets: the default market 0 and markets 13 and 14; every other
    // market is an ETSI market.
    bool ansiMarket() const { return m_market == 0 || m_market == 13 || m_market == 14; }
    bool etsiMarket() const { return !ansiMarket(); }
    const char* getHostName() const { return m_hostName; }

    // True when the platform took the message (mode 6 when flag, else 2).
    bool sendMessage(const char* alias, int32_t type, const void* bytes, int32_t length, bool flag);
    // Waits (AUC_COM_WAIT_FOREVER, 0 no wait, else milliseconds) for the next
    // message of type option (0: any). alias: the sender's name (at least
    // NAME_SIZE bytes); length: in the buffer's size, out the body's. A body
    // larger than the buffer is received and refused (false, length 0).
    bool receiveMessage(char* alias, int32_t& type, void* bytes, int32_t& length, int32_t wait, int32_t option);
    const VytComMsgInfo_t& lastSender() const { return m_lastSender; }

    // Raises or clears the event of a table entry; false for an index
    // outside the table or a refused send.
    bool sendEvent(const AucEventDescriptorType* table, int32_t count, int32_t index, const char* text, int32_t value);
    bool clearEvent(const AucEventDescriptorType* table, int32_t count, int32_t index);
    // The context store areas the process reads (kept for the owner).
    void defineContextAccess(unsigned first, unsigned second);
    unsigned getContextArea() const { return m_contextArea; }
    void setConfiguration(AucConfiguration* configuration) { m_configuration = configuration; }
    AucConfiguration* getConfiguration() const { return m_configuration; }

protected:
    // What a receive records of the sender, for a platform that takes its
    // messages by other means.
    void setLastSender(const VytComMsgInfo_t& sender) { m_lastSender = sender; }

    char m_hostName[HOST_NAME_SIZE];
    char m_broadcast[BROADCAST_SIZE];

private:
    char m_applicationId[NAME_SIZE];
    char m_executable[NAME_SIZE];
    AucPlatformRoleEnum m_role;
    int32_t m_attach;
    int32_t m_market;
    unsigned m_contextArea;
    unsigned m_contextNode;
    AucConfiguration* m_configuration;
    VytComMsgInfo_t m_lastSender;
};
