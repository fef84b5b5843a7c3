// XDM::XdmDynamicContactDisp: the registration dispatcher's model of a
// REGISTER (category 35), one object per request, made by the dispatcher
// process's handler (XdmHandlerDisp).
//
// create: a REGISTER whose every contact is already registered unchanged is
// refreshed here (translate: the contacts' expiry in the translation data,
// one peer record to the partner node) and answered to the SIP process; any
// other request goes on unchanged to the registrar group "XdmRegGroup" as
// 0x1000683, unless the registrars of the node are in overload (405,
// answered). modify: a contact change (0x1000684) rewrites only the
// contact's connection path. parseSet: a 496-byte endpoint-audit request is
// passed on to the registrar group as 0x1000687.
//
// Overload (checkOverloadLevel): the registrar's or the contact-database
// process's queue above 80 %, or the database-update queue above 94 %,
// starts the condition (operator log "Begin"), all three at or below their
// limits end it ("End"); the flag lives in the handler. Unreadable queues
// refuse nothing. The same limits start and end the condition, with no band
// between them, and every REGISTER about to be forwarded judges it afresh:
// a figure that hovers at its limit starts and ends it (one report each) as
// often as it crosses.
//
// The request's contact "expiry interval" is its random time to live
// (XdmRegisterContact_t::m_timeToLiveRand): a refresh expires at now plus
// that value. A node alone (one node or a simplex cluster) sends no peer
// records.
//
// Traces never carry the digest A1, a token text or the subscriber document.
#pragma once

#include "XdmContactBase.h"
#include "XdmCrc32.h"
#include "XdmEndpoint.h"
#include "XdmEndpointContact.h"
#include "XdmRegisterContact.h"
#include "XdmRegistrationMessages.h"
#include "XlaEpInfo.h"

#include <cstdint>
#include <string>
#include <vector>

namespace XDM
{
class XdmHandlerDisp;

// Messages of the registration road (and XdmRegistrationMessages.h).
constexpr int32_t XDM_MSG_CONTACT_CHANGE = 0x1000684;
constexpr int32_t XDM_MSG_CONTACT_UPDATE = 0x1000665;
constexpr int32_t XDM_MSG_ENDPOINT_AUDIT_REQUEST = 0x1000687;
constexpr int32_t XDM_MSG_PROPAGATE_REGISTRATION = 0x1000688;
// Size of the peer record's message buffer on the dispatcher's paths.
constexpr int XDM_PEER_RECORD_BUFFER = 4096;
// A contact whose feature notification a SIP process reported as failed.
constexpr int32_t XDM_CONTACT_ATTR_NOTIFY_FAILED = 0x4000000;
// The registrar group, the dispatcher's forward target.
constexpr const char* XDM_REGISTRAR_GROUP = "XdmRegGroup";

class XdmDynamicContactDisp : public XdmContactBase
{
public:
    XdmDynamicContactDisp();
    ~XdmDynamicContactDisp() override;

    void clear(bool derived = false) override;

    // ---- command steps ----
    XdmCatalogEnum create(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    XdmCatalogEnum modify(XdmPlatform& platform, XdmDatabaseServer& database,
                          XdmTranslationServer* translation) override;
    // Replies are sent by the model itself (sendReply): nothing here.
    XdmCatalogEnum reply(XdmPlatform&, XdmDatabaseServer&, const char*, XdmCatalogEnum, int16_t) override
    {
        return XDM_CAT_SUCCESS;
    }
    // Without a record the fast-path refresh of the contact list (and the
    // peer record); with a record that one contact (time to live kept).
    XdmCatalogEnum translate(XdmPlatform& platform, XdmTranslationServer* translation, XdmBase_t* record) override;
    XdmCatalogEnum validateCreate(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum validateModify(XdmPlatform& platform, XdmDatabaseServer& database, bool flag) override;
    XdmCatalogEnum parseCreate(const void* payload, int32_t length) override;
    XdmCatalogEnum parseModify(const void* payload, int32_t length) override;
    XdmCatalogEnum parseSet(const void* payload, int32_t length) override;
    XdmCatalogEnum set(XdmPlatform&, XdmDatabaseServer&, XdmTranslationServer*) override { return XDM_CAT_SUCCESS; }

    // ---- dispatch and reply ----
    XdmCatalogEnum dispatch(XdmPlatform& platform);
    XdmCatalogEnum sendReply(XdmPlatform& platform, XdmCatalogEnum code);
    // True when the registrar must see the request (see the order of the
    // compared fields in the source).
    // own: the request's endpoint as the translation data holds it, read
    // once for all the request's contacts.
    bool checkUpdate(XdmPlatform& platform, XdmRegisterContactRequest_t& request, int index,
                     XdmEndpointContact_t& stored, const XdmEndpoint_t& endpoint, const XLA::XlaEpInfoReplyMsg& own);
    bool checkReroutingUpdate(XdmPlatform& platform, const XdmRegisterContactRequest_t& request,
                              const XdmEndpointContact_t& stored, const XLA::XlaEpInfoReplyMsg& own);

    // ---- overload and contact updates ----
    // 405 when the registrars of the node are in overload, else 0; keeps
    // the handler's flag.
    XdmCatalogEnum checkOverloadLevel(XdmPlatform& platform);
    // Records queued × 4096 bytes × 100 ÷ the queue's configured size.
    static int32_t getDbUpdateQueueOccupancy();
    // The two figures of a reply: this process's queue usage, and the
    // highest of the registrar's, the contact-database process's and the
    // database-update queue's.
    void getQueueOccupancies(XdmPlatform& platform, int32_t& dispatcher, int32_t& registrar);
    // Message 0x1000665: the notification-failure mark of one contact.
    XdmCatalogEnum processContactUpdate(XdmPlatform& platform, XdmDatabaseServer& database,
                                        XdmTranslationServer* translation, const XdmConfiguration& configuration,
                                        const XdmEndpointContact_t& record);
    // 1 when nothing is to be sent, else whether the notice went out (0).
    int notifyE911DM(XdmPlatform& platform, const XdmEndpointContact_t& record);
    // An endpoint on the mutual-TLS dual path keeps the stored connection;
    // a contact on neither TLS transport gets the default one (-1, 0).
    static void normalizeConnectionHandler(XdmRegisterContact_t& contact, const XdmEndpointContact_t& stored,
                                           bool mtlsDualPath);

    // ---- links and names ----
    void setHandlerDispPtr(XdmHandlerDisp* handler)
    {
        if (handler != nullptr)
            m_handlerDisp = handler;
    }
    XdmHandlerDisp* getHandlerDispPtr() const { return m_handlerDisp; }
    // The partner node's provisioning peer ("Xdm2Alias" on node 1, else
    // "Xdm1Alias"); null when the node has no partner.
    static const char* peerAlias(XdmPlatform& platform);
    const XdmRegisterContactRequest_t& getRequest() const { return m_request; }
    XdmContactList& getContactList() { return m_contactList; }

    static XdmCrc32 m_crc32;

private:
    XdmCatalogEnum answerLocally(XdmPlatform& platform, XdmDatabaseServer& database,
                                 XdmTranslationServer* translation, const XdmEndpoint_t& endpoint,
                                 const XLA::XlaContactListReplyMsg* list);
    // The endpoint's bindings as the refresh left them (list as read before
    // it, the refreshed contacts with their new expiry), for the answer.
    std::string bindingsAfterRefresh(const XLA::XlaContactListReplyMsg& list);
    void traceRequest() const;

    XdmEndpointContact_t m_contact;
    XdmRegisterContactRequest_t m_request;
    XdmContactList m_contactList;
    std::string m_bindings;  // the answer's bindings of a refresh answered here
    // The rows the refresh wrote (translate without a record), in its order:
    // the answer's bindings take them as they are.
    std::vector<XLA::TblContact> m_refreshedRows;
    XdmHandlerDisp* m_handlerDisp = nullptr;
    XdmTranslationServer* m_translation = nullptr;
    int32_t m_hashedCallId = 0;
    // The request's frame as received: forwarded as it is while the checks
    // and the decision changed nothing of the decoded request (else the
    // request is encoded again).
    std::vector<unsigned char> m_received;
    bool m_requestChanged = false;
};
} // namespace XDM
