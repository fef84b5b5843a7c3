// The machinery of every silent-monitoring message: a multi-way call
// information (engine message type 25, platform message 0x1000064, 7,488
// bytes) whose data area (message offset 80, 5,960 bytes) carries the kind at
// data offset 44 and the message's own block. A message object keeps a copy
// of the data area and reads and writes its fields in place.
//
// Offsets in this file are message offsets (data offset + 80). Messages
// between monitoring services carry a source block at 1088 (alias), 1104
// (call context) and 1124 (requestor model), stamped at send time with the
// sender as it is then, and their own fields from 1128; payloads for other
// services start at 1088.
//
// Decoding a received area checks it whole before anything is taken: the
// kind, the received size against the block's end, and every field with a
// bounded domain (texts terminated within their field, flags 0 or 1,
// enumerations, model ids); a failing area is refused whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "SilmDefs.h"
#include "SilmException.h"
#include "UceMultiWayCallInfo.h"

class UceEvent;

namespace silmService
{
constexpr size_t SILM_MWCI_DATA_AT = 80;
constexpr size_t SILM_MWCI_DATA_SIZE = sizeof(sUceMWCInfo);
constexpr size_t SILM_MWCI_MSG_SIZE = 7488;
constexpr size_t SILM_MWCI_TYPE_AT = 124;
constexpr size_t SILM_SRC_ALIAS_AT = 1088;
constexpr size_t SILM_SRC_CTX_AT = 1104;
constexpr size_t SILM_SRC_MODEL_AT = 1124;
constexpr size_t SILM_BLOCK_AT = 1128;
constexpr size_t SILM_PAYLOAD_AT = 1088;
static_assert(SILM_MWCI_DATA_SIZE == 5960);

// Read-only checks over a received data area (offsets are message offsets).
class cSilmMwciCheck
{
public:
    explicit cSilmMwciCheck(const uint8_t* data) : m_data(data) {}
    template <class V>
    V get(size_t at) const
    {
        V v;
        std::memcpy(&v, m_data + (at - SILM_MWCI_DATA_AT), sizeof v);
        return v;
    }
    bool terminated(size_t at, size_t size) const
    {
        return std::memchr(m_data + (at - SILM_MWCI_DATA_AT), '\0', size) != nullptr;
    }
    bool flag(size_t at) const { return m_data[at - SILM_MWCI_DATA_AT] <= 1; }
    bool range(size_t at, int32_t lo, int32_t hi) const
    {
        const int32_t v = get<int32_t>(at);
        return v >= lo && v <= hi;
    }
    bool oneOf(size_t at, std::initializer_list<int32_t> values) const
    {
        const int32_t v = get<int32_t>(at);
        for (int32_t x : values)
            if (x == v) return true;
        return false;
    }
    bool model(size_t at) const { return range(at, 0, UCE_MAX_MODEL_ID); }
    // A circuit record {has circuit, 16-byte circuit text, zero, gateway index}.
    bool circuit(size_t at) const { return flag(at) && terminated(at + 1, 16); }
    // A subscriber number (16) or number information (two numbers, 32).
    bool dn(size_t at) const { return terminated(at, 16); }
    bool dnInfo(size_t at) const { return dn(at) && dn(at + 16); }
    bool responseCode(size_t at) const { return oneOf(at, {0, 1, 2, 3, 4, 5, 7, 8, 9}); }
    bool security(size_t at) const { return range(at, 0, 2); }
    // The source block of a message between monitoring services.
    bool source() const { return terminated(SILM_SRC_ALIAS_AT, 16) && model(SILM_SRC_MODEL_AT); }

private:
    const uint8_t* m_data;
};

// The size of the received data area of the event being handled: what the
// platform message held beyond the header, for a message received from
// another process; the whole area for an event raised in this process.
size_t SilmReceivedMwciSize();

// T: the message class, with
//   static constexpr eMultiWayCallInfoType kType;  its kind
//   static constexpr size_t kBlockEnd;             end of its block (message offset)
//   static constexpr bool kStamped;                the source block is stamped at send
//   static constexpr const char* kName;            class name for traces
//   static bool validate(const cSilmMwciCheck&);   field checks of a received area
template <class T>
class cSilmMWCIEvBase
{
public:
    explicit cSilmMWCIEvBase(eMultiWayCallInfoType type)
    {
        std::memset(m_data, 0, sizeof m_data);
        setMwciType(type);
        m_dest = {};
        m_init = NILSvcInitRequest;
    }
    virtual ~cSilmMWCIEvBase() { std::memset(m_data, 0, sizeof m_data); }
    cSilmMWCIEvBase(const cSilmMWCIEvBase&) = default;
    cSilmMWCIEvBase& operator=(const cSilmMWCIEvBase&) = default;

    // Takes the block of a received area of `size` bytes: 4 when taken; 0
    // when refused (kind, size or a field out of its domain); nothing is
    // taken from a refused area.
    int mapFrom(const sUceMWCInfo* in, size_t size = SILM_MWCI_DATA_SIZE)
    {
        if (in == nullptr || size < T::kBlockEnd - SILM_MWCI_DATA_AT || size > SILM_MWCI_DATA_SIZE) return 0;
        const auto* raw = reinterpret_cast<const uint8_t*>(in);
        const cSilmMwciCheck check(raw);
        if (check.get<int32_t>(SILM_MWCI_TYPE_AT) != T::kType) return 0;
        if (!T::validate(check)) return 0;
        std::memcpy(m_data + (SILM_PAYLOAD_AT - SILM_MWCI_DATA_AT), raw + (SILM_PAYLOAD_AT - SILM_MWCI_DATA_AT),
                    T::kBlockEnd - SILM_PAYLOAD_AT);
        // A kind whose service-start request follows from what it carries
        // asks for it again, so that it starts the service when sent on.
        if constexpr (requires(T& t) { t.takeStartRequest(); }) static_cast<T*>(this)->takeStartRequest();
        // A kind that traces what it took.
        if constexpr (requires(const T& t) { t.traceMappedFrom(); }) static_cast<const T*>(this)->traceMappedFrom();
        return 4;
    }
    // Writes the block (the source block stamped first where the kind has one); 4.
    int mapTo(sUceMWCInfo* out)
    {
        if (out == nullptr) return 0;
        if constexpr (T::kStamped) stampSource();
        std::memcpy(reinterpret_cast<uint8_t*>(out) + (SILM_PAYLOAD_AT - SILM_MWCI_DATA_AT),
                    m_data + (SILM_PAYLOAD_AT - SILM_MWCI_DATA_AT), T::kBlockEnd - SILM_PAYLOAD_AT);
        // A kind that traces what it wrote.
        if constexpr (requires(const T& t, const uint8_t* area) { t.traceMappedTo(area); })
            static_cast<const T*>(this)->traceMappedTo(reinterpret_cast<const uint8_t*>(out));
        return 4;
    }

    void setDestination(uceModelID_t model, const sCommonContextId& context, const char* alias)
    {
        m_dest.m_model = model;
        m_dest.m_context = context;
        m_dest.setAlias(alias);
    }
    void setDestination(uceModelID_t model) { m_dest.m_model = model; }
    void setDestination(const sSilmSendRecvInfo& dest) { static_cast<sSilmSendRecvInfo&>(m_dest) = dest; }
    const sSilmMsgDestination& getDestination() const { return m_dest; }
    const sUceMWCInfo& getrawData() const { return *reinterpret_cast<const sUceMWCInfo*>(m_data); }
    void setrawData(const sUceMWCInfo& data) { std::memcpy(m_data, &data, sizeof m_data); }
    int32_t getMwciType() const { return get<int32_t>(SILM_MWCI_TYPE_AT); }
    void setMwciType(int32_t type) { set<int32_t>(SILM_MWCI_TYPE_AT, type); }
    const sSvcInitRequest& getSvcInitRequest() const { return m_init; }
    void setSvcInitRequest(const sSvcInitRequest& init) { m_init = init; }

    // The source block: the address a reply goes to.
    const char* getSrcUceName() const { return reinterpret_cast<const char*>(m_data + (SILM_SRC_ALIAS_AT - SILM_MWCI_DATA_AT)); }
    void setSrcUceName(const char* alias) { setText(SILM_SRC_ALIAS_AT, 16, alias); }
    sCommonContextId getSrcCtxId() const { return get<sCommonContextId>(SILM_SRC_CTX_AT); }
    void setSrcCtxId(const sCommonContextId& ctx) { set(SILM_SRC_CTX_AT, ctx); }
    uceModelID_t getRequestorModel() const { return get<int32_t>(SILM_SRC_MODEL_AT); }
    void setRequestorModel(uceModelID_t model) { set<int32_t>(SILM_SRC_MODEL_AT, model); }
    sSilmSendRecvInfo getSource() const
    {
        if constexpr (!T::kStamped) return SilmNullSendRecvInfo;
        sSilmSendRecvInfo src{};
        src.m_model = getRequestorModel();
        src.m_context = getSrcCtxId();
        std::memcpy(src.m_alias, getSrcUceName(), sizeof src.m_alias);
        return src;
    }
    // Stamps the source block with this call, this process's alias and the running service.
    void stampSource();

    // The whole area as the message holds it (tests and the send).
    const uint8_t* bytes() const { return m_data; }

protected:
    template <class V>
    V get(size_t at) const
    {
        V v;
        std::memcpy(static_cast<void*>(&v), m_data + (at - SILM_MWCI_DATA_AT), sizeof v);
        return v;
    }
    template <class V>
    void set(size_t at, const V& v)
    {
        std::memcpy(m_data + (at - SILM_MWCI_DATA_AT), static_cast<const void*>(&v), sizeof v);
    }
    bool getFlag(size_t at) const { return m_data[at - SILM_MWCI_DATA_AT] != 0; }
    void setFlag(size_t at, bool on) { m_data[at - SILM_MWCI_DATA_AT] = on ? 1 : 0; }
    void setText(size_t at, size_t size, const char* text)
    {
        uint8_t* p = m_data + (at - SILM_MWCI_DATA_AT);
        std::memset(p, 0, size);
        if (text != nullptr) std::memcpy(p, text, ::strnlen(text, size));
    }
    // Throws the class's mapping failure unless a received area was taken.
    void mapReceived(const sUceMWCInfo* in, size_t size);

    alignas(8) uint8_t m_data[SILM_MWCI_DATA_SIZE];
    sSilmMsgDestination m_dest;
    sSvcInitRequest m_init;
};

// The running service's model id for the source block (0 without a context).
uceModelID_t SilmRunningModel();
void SilmStampSource(uint8_t* data);
void SilmTraceMapped(const char* name);

template <class T>
void cSilmMWCIEvBase<T>::stampSource()
{
    SilmStampSource(m_data);
}

template <class T>
void cSilmMWCIEvBase<T>::mapReceived(const sUceMWCInfo* in, size_t size)
{
    if (mapFrom(in, size) != 4) throw SilmException(std::string(T::kName) + "::Data Mapping FAILED");
    SilmTraceMapped(T::kName);
}
// The monitoring message type of a received engine event's payload (a
// call event's data begin at the message's data offset); 0 for an event
// that is no call event.
int32_t SilmMwciTypeOfEvent(const UceEvent* event);
}  // namespace silmService
