// cSipCpuGroup: a call-pickup group, the application of its members'
// "dialog" subscriptions. A pooled object of the shared-memory store found
// by its group key (business-group id, ":" and pickup-group id, both
// decimal), copied to the partner node. Each member's phone subscribes with
// a SUBSCRIBE of the "dialog" package; the group answers it, keeps the
// subscription in its list and tells the members with dialog-info NOTIFYs
// when a call of the group rings, is answered or ends (call-engine
// INFORMATION, SIP event 200), when a subscription is made or refreshed, and
// when a member leaves the group or moves to another one.
//
// The group-table lock (cSipShmData::lockCpuGroup) is held while a SUBSCRIBE,
// an expiry, a call-engine notification, a bulk synchronisation or a
// partner message is handled, and by the caller of sipSendNotifyForCpuDelReq.
#pragma once

#include "sipBaseAppl.h"
#include "sipDynShmLinkedList.h"
#include "sipEncodeDecode.h"
#include "sipShmKeyedRecord.h"
#include "sipSubscription.h"

#include <cstdint>
#include <string>

class cSip;
class cSipContext;
class cSipDialogBase;
struct sCisDisplayInfo;
struct sDnList;
struct sip_msg_struct_t;

class cSipCpuGroup : public cSipShmKeyedRecord<cSipCpuGroup, 41>, public cSipBaseAppl
{
public:
    // Items of the group's partner messages (kind 10).
    enum eCpuTag : int16_t
    {
        eTagCPUKey = 10500,
        eTagCPUBusGroup = 10501,
        eTagCPUGroup = 10506,
    };
    // The key field's width (41 characters and the NUL).
    static constexpr int KEY_SIZE = 42;
    // The group message's buffer (header and items) and the subscription
    // message's prefix buffer.
    static constexpr int GROUP_MSG_SIZE = 94;
    static constexpr int SUB_PREFIX_SIZE = 58;
    // The SIP event of a call-engine INFORMATION for the group.
    static constexpr int32_t eUceNotifyEvent = 200;

    cSipCpuGroup() noexcept;
    // In-place restore of a pooled group: sets the vtable pointers and keeps
    // every member (the list handles are copied onto themselves).
    explicit cSipCpuGroup(sDynShmRestore restore) noexcept;
    ~cSipCpuGroup() override = default;

    // Key, both ids, an empty subscription list, the state time now.
    void init(const char* key, int32_t bgId, int32_t cpuId);

    // SIP events 10 (request), 12-17 (responses), 60 (subscription
    // expired), 200 (call-engine notification; data the message record
    // whose body is the INFORMATION, its call context bound).
    int process_event(cSipEvent& event) override;

    // Copies at most 42 bytes of the key, index 41 always NUL.
    void setKey(const char* key) override;
    const char* getKey() override { return cSipShmKeyedRecord<cSipCpuGroup, 41>::getKey(); }
    const char* getKey() const { return cSipShmKeyedRecord<cSipCpuGroup, 41>::getKey(); }

    // Pickup-group membership change: the subscriptions of the DN (every one
    // for an empty DN) are told and ended, or moved to newGroup. The caller
    // holds the group-table lock. 0.
    int sipSendNotifyForCpuDelReq(const char* dialogState, const char* subState, const char* dn,
                                  cSipCpuGroup* newGroup);
    // A NOTIFY to every member that should hear of the call (the INFORMATION
    // message may be null); expired or dialog-less members are ended. 0.
    int sipSendNotifyToAllSubscribers(const char* dialogState, const char* subState, const char* info,
                                      cSipContext* ctx);

    // The group and all its subscriptions to the partner, under the
    // group-table lock: 0 on success.
    int bulkSync();
    // Applies one partner message of kind 10 (cursor on the first item
    // behind the header). 0 applied, 1 refused.
    static int decode(const char*& cursor, int& remaining, eSyncOp op);
    // The same over a whole message body (the items behind the header).
    static int decodeSync(const char* items, int len, int op);
    // The group message (header and items, at most 90 bytes) into buf of
    // room bytes: its length, or -1 when an item did not fit.
    int encodeGroupMessage(char* buf, int room);

    // The dialog-info body of a group NOTIFY.
    void constructXmlBody(std::string& out, const std::string& entityUser, const std::string& dialogId,
                          const std::string& callId, const std::string& localTag, const std::string& dialogState,
                          const std::string& version, const sCisDisplayInfo* called, const sCisDisplayInfo* calling,
                          int transport, int contactAddrType, cSipContext* ctx);

    // True when one of the first count entries of the list equals the DN,
    // ignoring letter case.
    static bool isSubInDialPlanList(const sDnList* list, const char* dn);

    int32_t m_bgId;
    int32_t m_cpuId;
    // The member subscriptions.
    cDynShmLinkedList<cSubscription> m_subscription_list;

private:
    int handleSubscribe(cSipEvent& event);
    void createNewSubscription(cSip* request, sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub);
    void renewOrCancel(cSip* request, sip_msg_struct_t* rec, cSipDialogBase* dialog, cSubscription* sub);
    void sendSub200OK(cSip* request, cSipDialogBase* dialog, int expires);
    void sendSub4XX(cSip* request, cSipDialogBase* dialog, const std::string& header);
    void sipSendNotifyForSubscription(cSubscription* sub);
    void sipBuildNotifyAndSend(cSubscription* sub, const char* dialogState, const char* subState, const char* info,
                               cSipContext* ctx);
    void sipHandleNotifyResponse(cSipEvent& event);
    void handleExpiry(cSipEvent& event);
    void handleUceNotify(cSipEvent& event);
    void endCpuSubscription(cSubscription* sub, bool sync);
    int ringingCalls() const;

    // Partner messages: the group message, then the subscription message
    // with the operation (7 make or replace, 8 delete, 16 NOTIFY counter).
    void setUpSyncData(eSyncOp op, cSubscription* sub);
    void cpuNotifySync(cSubscription* sub);
    void cpuBulkSync(eSyncOp op, cSubscription* sub);
    static void sipAddSubToNewCpuGrp(cSipCpuGroup* group, cSubscription* sub);
};

// Operations of the group's subscription messages.
constexpr eSyncOp eOpCpuSubscriptionData = static_cast<eSyncOp>(7);
constexpr eSyncOp eOpCpuSubscriptionDelete = static_cast<eSyncOp>(8);
constexpr eSyncOp eOpCpuSubscriptionNotifyIdx = static_cast<eSyncOp>(16);

// A new pickup group from the store's pool, built, given its key and ids and
// entered in the table; null when none is free or the key cannot be entered.
cSipCpuGroup* getNewCpuGroup(const char* key, int32_t bgId, int32_t cpuId);

// The group pickup application of the pickup group (found by its key, or
// made), as the handler of a member's SUBSCRIBE dialog; null when none can
// be had.
cSipEventHandler* sipCpuGroupFor(int32_t bgId, int32_t cpuId);

// The process thread's call-engine INFORMATION of the pickup-group feature
// (queue message 2200, feature 2): event 200 on the group it names.
void sipCpuGroupUceInformation(sip_msg_struct_t* rec);

// The converter of the dialogs' parent references of object type 13.
void sipCpuGroupInstallHandler();
