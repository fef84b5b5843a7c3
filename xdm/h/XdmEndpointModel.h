// XDM::XdmEndpoint: the model of endpoints (subscribers, gateways, trunks) (category 0).
// Its address and port are XdmNode's.
//
// An endpoint exists in three forms: the provisioning record XdmEndpoint_t
// (commands, answers, notices), this model's members while it carries out
// one command, and the translation row XLA::Endpoint that call processing
// reads. The conversions between them, the attribute composites, the name
// of the SIP process serving a registration, the static contact an address
// yields, the date stamp and the defaults of unassigned media settings are
// declared here; the translation row of a partner node's change is applied
// by propagate. The conversions never fail: a missing text leaves the target
// empty and every text is cut to its target.
//
// Commands the model does not override yet answer with XdmModel's defaults.
#pragma once

#include "AucString.h"
#include "XdmEndpointAliasId.h"
#include "XdmEndpointLocationModel.h"
#include "XdmEndpointProviderModel.h"
#include "XdmKeywords.h"
#include "XdmNode.h"
#include "XdmOwnedList.h"
#include "XlaZoneTbl.h"

#include <cstdint>

class XdmEndpoint_t;
class XdmEndpointContact_t;

namespace XDM
{
// Administrative and operational states of the registration word.
enum XdmEndpointStateEnum : int16_t
{
    XDM_EP_STATE_UNASSIGNED = 0,
    XDM_EP_STATE_ACTIVE = 1,
    XDM_EP_STATE_BLOCKED_NEW = 2,
    XDM_EP_STATE_BLOCKED_ALL = 3,
};
// Registration (rrq) states of the registration word.
enum XdmRrqStateEnum : int16_t
{
    XDM_RRQ_STATE_UNASSIGNED = 0,
    XDM_RRQ_STATE_UNREGISTERED = 1,
    XDM_RRQ_STATE_REGISTERED = 2,
};
// Registration (rrq) types of the registration word.
enum XdmRrqTypeEnum : int16_t
{
    XDM_RRQ_TYPE_UNASSIGNED = 0,
    XDM_RRQ_TYPE_STATIC = 1,
    XDM_RRQ_TYPE_DYNAMIC_PORT = 2,
    XDM_RRQ_TYPE_DYNAMIC = 3,
};
enum XdmEndpointVipEnum : int16_t
{
    XDM_EP_VIP_UNASSIGNED = -1,
    XDM_EP_VIP_NO = 0,
    XDM_EP_VIP_YES = 1,
};

class XdmEndpoint : public XdmNode
{
public:
    // Endpoint types and account authorisations (translation values).
    static constexpr int32_t TYPE_H323_TERMINAL = 0;
    static constexpr int32_t TYPE_H323_MCU = 2;
    static constexpr int32_t TYPE_SIP = 3;
    static constexpr int32_t AUTH_SUBSCRIBER_BASED = 1;
    // Bits of the attribute words read or set by the conversions.
    static constexpr int32_t ATTR_SERVER_FAILOVER = 0x20;
    static constexpr int32_t ATTR_KEYSET = 0x40;
    static constexpr int32_t ATTR_SIPQ = 0x200;
    static constexpr int32_t ATTR2_REGISTERED = 0x2000;
    static constexpr int32_t ATTR3_VIP = 0x8000;
    static constexpr int32_t ATTR3_MTLS = 0x2000000;
    static constexpr int32_t ATTR4_CONTACT_FLAG = 0x2;

    XdmEndpoint();
    ~XdmEndpoint() override = default;

    // Every member back to its clear value; with derived the node and model
    // bases too.
    void clear(bool derived = false) override;

    // ---- record and model ----
    // Record to members. The admin state of a create left UNASSIGNED becomes
    // ACTIVE; the operational state is always inferred, never taken. The
    // record's registration state and date of last update are not taken.
    void setEndpointData(const XdmEndpoint_t& record);
    // Members to record; the second address and port, the RedSky mark, the
    // context and the aggregate state stay as the record had them.
    void getEndpointData(XdmEndpoint_t& record) const;

    // ---- translation row ----
    // Members to a translation row, aliases of the alias list included
    // (at most the row's six; the caller refuses more before).
    void setXlaEndpointData(XLA::Endpoint& row) const;
    // A record to a translation row, no aliases; the cluster node from the
    // record's register process.
    static void setXlaEndpointData(XLA::Endpoint& row, const XdmEndpoint_t& record);
    // The registration fields of a record from the endpoint data the
    // translation library answers.
    static void setXdmEndpointData(const XLA::EndpointData& data, XdmEndpoint_t& record);

    // ---- composites ----
    static int32_t getAttributesComposite(int32_t attributes, int16_t serverFailover);
    static int32_t getXlaAttributesComposite(int32_t transport, int32_t attributes, int32_t serverFailover,
                                             int32_t keysetUse);
    static int32_t getXlaAttributes2Composite(int32_t attributes2, int32_t registrationState);
    static int32_t getXlaAttributes3Composite(int32_t attributes3, XdmEndpointVipEnum vip);
    // Bit 13 of an attributes2 word: 0 or 1.
    static int32_t getRegistrationState(int32_t attributes2);

    // ---- serving SIP process: "uagate" and the cluster node, two digits at least ----
    static void getRegisterProcess(int32_t clusterNodeId, AucString& name);
    // At most 15 characters and a NUL into a 16-byte buffer; null: nothing.
    static void getRegisterProcess(int32_t clusterNodeId, char* name);
    // The two characters after the keyword (0 when the name is not one).
    static int32_t getClusterNodeId(const char* name);
    // The (at most two) characters after those.
    static int32_t getSignalingId(const char* name);

    // Bits 9-10 of the registration word from the admin and rrq states.
    void inferOperState(const XdmEndpointStateEnum& adminState, const XdmRrqStateEnum& rrqState);

    // A static contact record of one address of this endpoint; its id from
    // the translation server's contact counter.
    void setContactData(XdmTranslationServer& translation, XdmEndpointContact_t& contact, const char* address,
                        int32_t port, bool registered) const;

    // The node clock's local time "%Y-%m-%d %H:%M:%S" as the date of last update.
    void setDateLastUpdate();

    // The member when assigned (not -1), else the default for this endpoint.
    int32_t getDefaultIceSupport() const;
    int32_t getDefaultAeiSupport() const;
    int32_t getDefaultDtlsSupport() const;
    int32_t getDefaultSipUaForkingSupport() const;
    int32_t getDefaultSrtpMode() const;

    int32_t getSrtpType() const { return m_srtpType; }
    int32_t getDnsSrv() const { return m_dnsSrv; }
    int32_t getEndpointNNIType() const { return m_endpointNNIType; }

    // Management form of a query answer: addresses without brackets.
    void guiConvert(XdmBase_t* record) override;
    // A partner node's change: the propagation record of exactly its size
    // (else 4), the propagated operation as the sub-command, the row kept.
    XdmCatalogEnum parsePropagate(const void* payload, int32_t length) override;
    // The partner node's translation change held in the translation row.
    XdmCatalogEnum propagate(XdmPlatform& platform, XdmTranslationServer* translation) override;

    // ---- access for the commands and tests ----
    uint16_t getState() const { return m_state; }
    void setState(uint16_t state) { m_state = state; }
    int16_t rrqType() const { return static_cast<int16_t>(m_state & 0x3); }
    int16_t rrqState() const { return static_cast<int16_t>((m_state >> 2) & 0x3); }
    int16_t adminState() const { return static_cast<int16_t>((m_state >> 7) & 0x3); }
    int16_t operState() const { return static_cast<int16_t>((m_state >> 9) & 0x3); }
    const char* getDateLastUpdate() const { return -m_dateLastUpdate; }
    XLA::Endpoint& xlaEndpoint() { return m_xlaEndpoint; }
    void setTranslateFlag(bool on) { m_translateFlag = on; }
    void addAliasId(int32_t id, const char* name, int16_t type)
    {
        m_aliasIds.add(std::make_unique<XdmEndpointAliasId>(id, name, type, 0, "", 0));
    }
    int32_t sizeAliasIds() const { return m_aliasIds.size(); }

protected:
    AucString m_address2{261};
    int32_t m_port2 = 0;
    AucString m_branchType{261};
    int32_t m_branchMaxUsers = 0;
    int32_t m_type = -1;
    uint16_t m_state = 0;
    int32_t m_timeToLive = 0;
    int32_t m_rrqId = 0;
    int32_t m_changeFlags = 0;
    bool m_translateFlag = false;
    int32_t m_accountAuth = 1;
    int32_t m_profileId = 0;
    AucString m_profileName{69};
    int32_t m_sessions = 0;
    int32_t m_origSessions = 0;
    int32_t m_termSessions = 0;
    int16_t m_transport = 0;
    int32_t m_attributes = 0;
    AucString m_addressOfRecord{133};
    int16_t m_serverFailover = 0;
    int32_t m_connectionId = -1;
    int16_t m_keysetUse = 0;
    AucString m_countryCode{9};
    int32_t m_associatedEndpointId = 0;
    AucString m_associatedEndpointName{17};
    AucString m_ivtgNameDomain{129};
    int32_t m_attributes2 = 0;
    int32_t m_attributesFlags = 0;
    int32_t m_attributes2Flags = 0;
    int16_t m_registrationState = 0;
    AucString m_contactUri{261};
    int32_t m_srtpType = 0;
    int32_t m_vip = 0;
    int32_t m_dnsSrv = 0;
    int32_t m_endpointNNIType = -2;
    XdmEndpointLocation m_location;
    XdmEndpointProvider m_provider;
    AucString m_defaultHomeDn{33};
    AucString m_locationDomainName{66};
    AucString m_newName{17};
    XdmOwnedList<XdmEndpointAliasId> m_aliasIds;
    XLA::Endpoint m_xlaEndpoint;
    int32_t m_attributes3 = 0;
    int32_t m_attributes3Flags = 0;
    int32_t m_srtpSdes = 0;
    int32_t m_anatSupport = 0;
    AucString m_dateLastUpdate{24};
    AucString m_mgmtAddress{261};
    bool m_isRedSky = false;
    int32_t m_attributes4 = 0;
    int32_t m_attributes4Flags = 0;
    int32_t m_outCallTimer = 0;
    int32_t m_proxyBypassTimer = 0;
    int32_t m_iceSupport = 0;
    int32_t m_aeiSupport = 0;
    int32_t m_dtlsSupport = 0;
    int32_t m_sipUaForkingSupport = 0;
    int32_t m_srtpMode = 0;
    AucString m_associatedSubscriberDn{33};
};
} // namespace XDM
