// The registrar's handler: start-up, the sender checks, the models of
// categories 28 and 35, the registration audit timer with its time-gap
// guard, backup and process status, configuration changes and the status
// report.
#include "XdmHandlerReg.h"

#include "InterNodeMsg.h"
#include "OpLog.h"
#include "OpTime.h"
#include "PrmSipMsg.h"
#include "ShmEpEncryptTbl.h"
#include "XdmAccessTokenModel.h"
#include "XdmDynamicContactRegModel.h"
#include "XdmRegisterContact.h"
#include "XdmServerTrace.h"

#include "DalChangeWatch.h"
#include "VytCom.h"
#include "VytNm.h"
#include "XlaStore.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace XDM
{
namespace
{
constexpr const char* kHrSource = "src/XdmHandlerReg";
constexpr XdmCatalogEnum kHrBadPayload = static_cast<XdmCatalogEnum>(4);
constexpr XdmCatalogEnum kHrTimerStarted = static_cast<XdmCatalogEnum>(366);
constexpr XdmCatalogEnum kHrTimerStopped = static_cast<XdmCatalogEnum>(367);
constexpr XdmCatalogEnum kHrTimerNotStarted = static_cast<XdmCatalogEnum>(368);
constexpr XdmCatalogEnum kHrTimerNotStopped = static_cast<XdmCatalogEnum>(369);
constexpr XdmCatalogEnum kHrAudit = static_cast<XdmCatalogEnum>(1210);
// Message ids that processMessage tells apart. kHrRegister, kHrAuditRequest, kHrAccessToken,
// kHrEndpointUpdate and kHrPresenceManager are taken from processes of this node; kHrPropagate and
// the kHrSmuInternode envelope have to pass acceptPropagate instead. A new id that belongs in one
// of these sets must be added to the matching test there.
constexpr int32_t kHrSmuInternode = 0x10017DA;
constexpr int32_t kHrEndpointUpdate = 0x1000663;
constexpr int32_t kHrPresenceManager = 0x1000836;
constexpr int32_t kHrAccessToken = 0x100063D;
constexpr int32_t kHrRegister = 0x1000683;
constexpr int32_t kHrAuditRequest = 0x1000687;
constexpr int32_t kHrPropagate = 0x1000688;

// One message handled is one task of the data layer (DalChangeWatch.h):
// its look-ups compare the environment's file paths and read the files'
// change events once, at the first of them, and again after a commit of
// this process, instead of at each of the dozens of look-ups a REGISTER
// makes. A change another process commits meanwhile is seen by the next
// message, as if it had come a moment later. Outside a message (a group's
// commit) the look-ups stay as they were.
struct sHrTask
{
    // Begin and end are tied to the object's lifetime, so each early return in processMessage
    // closes the task without a call of its own.
    sHrTask() { DAL::dalTaskBegin(); }
    ~sHrTask() { DAL::dalTaskEnd(); }
    // A copy would run the destructor a second time and end a task it had not begun, so copying is
    // ruled out.
    sHrTask(const sHrTask&) = delete;
    sHrTask& operator=(const sHrTask&) = delete;
};

// True when the platform's record of the last sender carries a name and this node's id. An empty
// name, or a failure to read the own node id, counts as not local, so a doubtful sender is turned
// away.
bool hrFromNode(const XdmPlatform& platform)
{
    const VytComMsgInfo_t& sender = platform.lastSender();
    int32_t node = 0;
    return sender.senderName[0] != '\0' && VytNmGetOwnNodeId(&node) == 0 && sender.senderNodeId == node;
}
} // namespace

XdmHandlerReg::XdmHandlerReg()
{
    XdmHandlerReg::clear();
    // The notice sender is bound to this very object; afterGroupCommitted later sends through it.
    m_noticeSender.setHandlerRegPtr(this);
}

void XdmHandlerReg::clear() { XdmHandlerBase::clear(); }

// Latest time at which the next audit run still counts as punctual: now plus the interval plus a
// tolerance in percent of it. With an interval of 60 and 10 percent that is now + 66. The product
// is formed before the division, which drops the fraction: 55 at 10 percent gives a tolerance of
// 5, not 5.5.
int32_t XdmHandlerReg::expectedAfter(int32_t interval) const
{
    return static_cast<int32_t>(wibTime()) + interval + interval * m_configuration.getAuditTimerPercentage() / 100;
}

// Maps an overload level to the audit interval configured for it. Levels 0 to 2 have their own
// setting; any other level is traced and gets 60 seconds, so callers receive a usable interval in
// that case too.
int32_t XdmHandlerReg::intervalOf(int level) const
{
    switch (level)
    {
    case 0: return m_configuration.getRegisterExpireInterval();
    case 1: return m_configuration.getRegisterExpireInterval1();
    case 2: return m_configuration.getRegisterExpireInterval2();
    default:
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Overload level %d not supported", "XdmHandlerReg::intervalOf", __LINE__,
                         level);
        return 60;
    }
}

// Stops a timer and tells the registration model first, through its static auditTimerStopped.
// Stopping through the platform directly would leave the model uninformed. The result is the
// platform's answer alone.
bool XdmHandlerReg::stopAuditTimer(const VytTmTimerId& id)
{
    XdmDynamicContactReg::auditTimerStopped();
    return m_platform.stopTimer(id);
}

// Replaces the running audit timer by one of the given length. userData travels in the first word
// of the timer message and comes back to processAudit, where 1 means the first run after start-up.
// m_currentInterval and m_expectedTime are left to the caller, which has to set them to match the
// new timer.
bool XdmHandlerReg::restartTimer(int32_t seconds, int32_t userData)
{
    const char* fn = "XdmHandlerReg::restartTimer";
    // With no timer running there is nothing to stop, and the model gets no stop report.
    if (m_platform.checkTimer(m_timerId))
        stopAuditTimer(m_timerId);
    VytTmTimerMsg data;
    std::memset(&data, 0, sizeof data);
    data.m_words[0] = userData;
    if (m_platform.startTimer(m_timerId, seconds, data, true))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kHrTimerStarted);
        return true;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kHrTimerNotStarted);
    m_platform.event(13, nullptr, 0);
    return false;
}

// Brings the handler up in a fixed order: base class, translation server, then the ready notice. A
// failure in one of these skips the rest and returns false. Later trouble, with the checkpointer
// or the audit timer, is traced but the handler still comes up and returns true.
bool XdmHandlerReg::initialize()
{
    const char* fn = "XdmHandlerReg::initialize";
    bool ok = XdmHandlerBase::initialize();
    if (ok)
    {
        m_translationServer.setCacheAction(XDM_CACHE_ATTACH);
        ok = m_translationServer.initialize();
        if (ok)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
    }
    // Readiness is announced after both the base class and the shared memory have come up, so the
    // platform is not told of a handler that is about to fail.
    if (ok)
        ok = m_platform.notifyReady();
    if (!ok)
    {
        m_platform.event(2, "XDM", 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> XDM execution is not permitted to continue", fn, __LINE__);
        OpLogReport(kHrSource, __LINE__, 22, 1, 0x350010, "%s handler is not correctly initialized", m_processName);
        return false;
    }
    m_databaseServer.setTimeouts(3, 3);
    m_databaseServer.setCommitType(1);
    // Started when translation is active and no checkpointer runs yet, so a second initialize does
    // not start another. The tests short-circuit: start is not attempted unless both hold.
    if (m_translationServer.getTranslationActive() && !m_checkpointer.running() &&
        !m_checkpointer.start(XLA::xlaRegistrationDbPath()))
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The registration file's checkpointer did not start", fn, __LINE__);
    m_platform.determinePrimary("XdmRegistrar");
    AucString prm(32);
    getLocalPrmName(prm);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Registering for %s process status changes", fn, __LINE__, -prm);
    // Without this subscription onMessageProcessStatus would not learn of a restart of the local
    // PRM. The name comes from getLocalPrmName here and there, so both sides compare the same
    // text. Unary minus on an AucString yields its C string.
    m_platform.observeProcess(-prm);
    // Depends on determinePrimary above having settled the role; a process that is not primary
    // leaves the requests to onMessageUpdateBackupStatus, should it take over later.
    if (m_platform.isPrimary())
        reissueEndpointAudits();
    const int32_t first = m_configuration.getFirstRegisterExpireInterval();
    VytTmTimerMsg data;
    std::memset(&data, 0, sizeof data);
    // User data 1 marks the start-up timer. processAudit recognises its first run by this value;
    // timers started elsewhere in this class carry 2.
    data.m_words[0] = 1;
    if (m_platform.startTimer(m_timerId, first, data, true))
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kHrTimerStarted);
        m_platform.event(14, nullptr, 0);
        // Recorded only once the timer runs. The pair belongs together: the interval tells
        // processAudit whether a restart is due, the expected time whether a run came too late.
        m_currentInterval = first;
        m_expectedTime = expectedAfter(first);
    }
    else
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kHrTimerNotStarted);
        m_platform.event(13, nullptr, 0);
    }
    m_platform.event(1, nullptr, 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Handler is correctly initialized", fn, __LINE__);
    return true;
}

bool XdmHandlerReg::fromThisNode() const { return hrFromNode(m_platform); }

// Decides whether a message comes from a partner node, with two sources that must agree: the
// sender's name and the node id the platform recorded for it. A null name, an unreadable own node
// id or a sender on this node is refused at once.
bool XdmHandlerReg::acceptPropagate(const char* sender) const
{
    // A partner node's registrar, dispatcher, contact-database process or
    // provisioning server, sent from that node.
    const VytComMsgInfo_t& info = m_platform.lastSender();
    int32_t node = 0;
    if (sender == nullptr || VytNmGetOwnNodeId(&node) != 0 || info.senderNodeId == node)
        return false;
    // Each stem is tried in turn, and a name that fails the node comparison moves on to the next
    // stem instead of ending the search. The breadth handed over is at least 2, so a partner can
    // be looked for even when the platform reports 1.
    for (const char* stem : {"XdmRegistrar", "XdmDispatcher", "XdmDbRegistrar", "Xdm"})
        if (isPartnerSender(sender, stem, m_platform.getNodeBreadth() > 1 ? m_platform.getNodeBreadth() : 2, node))
        {
            const std::string name(sender, std::strcspn(sender, "@"));
            // The digits after the stem, up to any '@', must equal the recorded node id. On node
            // 1, "XdmRegistrar2@..." from node 2 gives 2 == 2 and passes; the same name recorded
            // for node 3 does not.
            if (std::atoi(name.c_str() + std::strlen(stem)) == info.senderNodeId)
                return true;
        }
    return false;
}

// Front door for messages. It applies the activity and sender checks, handles the endpoint
// messages itself, unwraps the internode envelope and hands the rest to the base class. The sender
// checks stand before any payload is decoded, and a new message type needs its check placed there
// as well.
int XdmHandlerReg::processMessage(const char* sender, int32_t& id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerReg::processMessage";
    const sHrTask task;
    // An inactive handler still has to hear TERMINATE and ACTIVATE; without the second it could
    // not be made active again by message.
    if (!m_active && id != XDM_MSG_TERMINATE && id != XDM_MSG_ACTIVATE)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_INACTIVE);
        return XDM_CAT_INACTIVE;
    }
    const bool local = id == kHrRegister || id == kHrAuditRequest || id == kHrAccessToken || id == kHrEndpointUpdate ||
                       id == kHrPresenceManager;
    // A refused message counts both as a refused sender and as a platform error, and returns the
    // same code as a malformed payload, so the return value alone does not tell the two apart.
    if (local && !fromThisNode())
    {
        ++m_refusedSenders;
        m_platform.addErrorCount(1);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Message 0x%X from %s refused: not a process of this node", fn,
                         __LINE__, static_cast<unsigned>(id), sender != nullptr ? sender : "");
        return kHrBadPayload;
    }
    if (id == kHrPropagate && !acceptPropagate(sender))
    {
        ++m_refusedSenders;
        m_platform.addErrorCount(1);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Propagation from %s refused: not a partner's provisioning process",
                         fn, __LINE__, sender != nullptr ? sender : "");
        return kHrBadPayload;
    }
    if (id == kHrPresenceManager)
    {
        m_platform.addCommandCount(1);
        const int result = processEndpointAudit(payload, length);
        // Here any non-zero result counts as an error, whereas the endpoint update below counts
        // just the bad-payload code and returns other results uncounted.
        if (result != 0)
            m_platform.addErrorCount(1);
        return result;
    }
    if (id == kHrEndpointUpdate)
    {
        m_platform.addCommandCount(1);
        const int result = processEndpointUpdate(payload, length);
        if (result == kHrBadPayload)
            m_platform.addErrorCount(1);
        return result;
    }
    if (id == kHrSmuInternode)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received SMU_INTERNODE_MSG", fn, __LINE__);
        InterNodeMsg envelope;
        // The order matters: decode needs a non-empty payload. The envelope's sender is held to
        // the partner rule because the registration inside goes straight to the base class, past
        // the own-node check that a plain kHrRegister meets above.
        if (payload == nullptr || length < 1 || !envelope.decode(payload, length) || !acceptPropagate(sender))
            return kHrBadPayload;
        std::vector<char> inner(envelope.getData(), envelope.getData() + envelope.getLength());
        // id is a reference shared with the caller. It becomes the register id so that the base
        // class dispatches the inner message as a registration, and is put back afterwards so the
        // caller again sees the id it received.
        id = kHrRegister;
        const int result = XdmHandlerBase::processMessage(sender, id, inner.data(), static_cast<int32_t>(inner.size()));
        id = kHrSmuInternode;
        return result;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Received normal message (not SMU_INTERNODE_MSG)", fn, __LINE__);
    return XdmHandlerBase::processMessage(sender, id, payload, length);
}

// Registrations are the one type that may share a group commit. onGroupFailed answers held replies
// of this type alone, so widening this test means widening that one too.
bool XdmHandlerReg::groupable(int32_t id) const { return id == kHrRegister; }

// Runs after a group is committed: the checkpointer is nudged for each group, while the
// availability notice goes out only if one was held back. The flag is cleared before sending, so
// one group yields one notice.
void XdmHandlerReg::afterGroupCommitted()
{
    m_checkpointer.nudge();
    if (!m_noticeHeld)
        return;
    m_noticeHeld = false;
    // One notice for the group's transactions: each of them counted itself
    // pending, the notice counts itself once more.
    setPendingTransactions(getPendingTransactions() > 0 ? getPendingTransactions() - 1 : 0);
    m_noticeSender.sendRegistrationAvailable(m_platform, "XdmHandlerReg::afterGroupCommitted");
}

// Undoes what the group had promised. The held notice is dropped, since there is no new
// registration to announce, and each held reply to a registration is turned over to
// answerUncommitted. Other held sends, and those not marked as posted, are passed over here.
void XdmHandlerReg::onGroupFailed(std::vector<XdmPlatform::sHeldSend>& held)
{
    const char* fn = "XdmHandlerReg::onGroupFailed";
    m_noticeHeld = false;
    for (XdmPlatform::sHeldSend& m : held)
    {
        if (m.m_type != kHrRegister || !m.m_posted)
            continue;
        // A reply: the registration it answers was not kept.
        if (!answerUncommitted(m))
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> The failure could not be answered to %s", fn, __LINE__,
                             m.m_alias.c_str());
    }
}

// Creates the model for a category with new and passes it out through the reference, so the caller
// has to dispose of it. For an unsupported category the pointer is set to null, leaving no stale
// value behind.
XdmCatalogEnum XdmHandlerReg::createModel(XdmModel*& model, int32_t category)
{
    if (category == XDM_MODEL_ACCESS_TOKEN)
    {
        model = new XdmAccessToken();
        return XDM_CAT_SUCCESS;
    }
    if (category == XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT)
    {
        auto* registrar = new XdmDynamicContactReg();
        // The model needs its way back to this handler before use; the models built on the stack
        // further down are given it in the same way.
        registrar->setHandlerRegPtr(this);
        model = registrar;
        return XDM_CAT_SUCCESS;
    }
    model = nullptr;
    return XDM_CAT_NO_MODEL;
}

// The name is the fixed prefix, the node id and a literal 1: node 2 gives "prmgr21". It is used
// both to subscribe and to compare, so a change here affects both.
void XdmHandlerReg::getLocalPrmName(AucString& name)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%d1", "prmgr", m_platform.getNodeId());
    name = text;
}

// ---- the audit timer -----------------------------------------------------------------------

int XdmHandlerReg::onMessageNotifyTimer(const char*, int32_t, const void* payload, int32_t length)
{
    return processAudit(payload, length);
}

// Handles one expiry of the audit timer. A late run is put off with a fresh timer and audits
// nothing; a punctual one audits registrations, adapts the interval to the overload level and then
// audits the access tokens. The value returned is that of the registration audit.
int XdmHandlerReg::processAudit(const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerReg::processAudit";
    const int32_t now = static_cast<int32_t>(wibTime());
    VytTmNotifyMsg notice;
    std::memset(&notice, 0, sizeof notice);
    // Copies no more than the structure holds. Anything a short or absent payload does not supply
    // stays zero, which gives user data 0 and so an ordinary run.
    if (payload != nullptr && length > 0)
        std::memcpy(&notice, payload, std::min<std::size_t>(sizeof notice, static_cast<std::size_t>(length)));
    int32_t userData = 0;
    std::memcpy(&userData, notice.m_userData, sizeof userData);
    const bool firstRun = userData == 1;
    if (firstRun)
    {
        stopAuditTimer(m_timerId);
        // The first run sets its own deadline from the present time, so the gap test below does
        // not judge it by the start-up estimate. With an interval of 60 and 10 percent the
        // deadline is now + 6.
        m_expectedTime =
            now + m_configuration.getRegisterExpireInterval() * m_configuration.getAuditTimerPercentage() / 100;
    }
    // Time-gap guard. Suppose the timer was set at 1000 for 60 seconds with 10 percent tolerance:
    // the deadline is 1066, so a run at 1060 or 1066 goes ahead, while one at 1067 is taken for a
    // jump in time. The audit is then skipped and the timer begins again with the first interval.
    if (now > m_expectedTime)
    {
        stopAuditTimer(notice.m_timerId);
        OpLogReport(kHrSource, __LINE__, 4, 2, 0x350011, "Time gap detected: expected time = %d, current time = %d",
                    m_expectedTime, now);
        const int32_t first = m_configuration.getFirstRegisterExpireInterval();
        m_expectedTime = expectedAfter(first);
        // User data 2 keeps the next run an ordinary one, subject to the gap test. The current
        // interval follows only if the new timer really started.
        if (restartTimer(first, 2))
            m_currentInterval = first;
        return 0;
    }
    XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kHrAudit, m_expectedTime, now);
    int unregistered = 0;
    XdmDynamicContactReg audit;
    audit.setHandlerRegPtr(this);
    m_translationServer.beginCommand();
    const XdmCatalogEnum result =
        audit.registrationAudit(m_platform, m_databaseServer, &m_translationServer, m_configuration, unregistered, m_timerId);
    m_translationServer.endCommand(true);
    // The level is read after the audit, so the interval chosen reflects the load at that point.
    // The timer is restarted only when the interval differs from the one in force; the deadline is
    // renewed on each completed run, or the next one would look late.
    const int32_t interval = intervalOf(audit.getOverloadLevel(m_platform));
    if (!firstRun && interval != m_currentInterval)
        restartTimer(interval, 2);
    m_currentInterval = interval;
    m_expectedTime = expectedAfter(interval);
    XdmAccessToken tokens;
    tokens.processAudit(m_platform, m_databaseServer, &m_translationServer, m_configuration);
    return result;
}

// Takes the result of an endpoint audit. The payload must have exactly the structure's size and is
// copied out, so its alignment does not matter. The database commit receives the model's code and
// comes before the shared-memory command is ended, which is told of success only for
// XDM_CAT_SUCCESS.
int XdmHandlerReg::processEndpointAudit(const void* payload, int32_t length)
{
    if (payload == nullptr || length != static_cast<int32_t>(sizeof(sPrmSipMsgId)))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid message", "XdmHandlerReg::processEndpointAudit", __LINE__);
        return kHrBadPayload;
    }
    sPrmSipMsgId result;
    std::memcpy(&result, payload, sizeof result);
    XdmDynamicContactReg model;
    model.setHandlerRegPtr(this);
    m_translationServer.beginCommand();
    const XdmCatalogEnum code =
        model.processEndpointAuditResult(m_platform, m_databaseServer, &m_translationServer, m_configuration, result);
    m_databaseServer.commit(m_platform, code);
    m_translationServer.endCommand(code == XDM_CAT_SUCCESS);
    return code;
}

// Reads an endpoint image followed by a 288-byte tail with the former values: name at offset 0,
// address at 16, port at 276, transport at 280, flags at 284. The last four bytes end exactly at
// 288. The total length must match precisely, which keeps these fixed offsets inside the payload.
bool XdmHandlerReg::decodeEndpointUpdate(const void* payload, int32_t length, XdmEndpointUpdate_t& update)
{
    constexpr int32_t kEndpointImage = XdmEndpoint_t::IMAGE_SIZE;
    constexpr int32_t kUpdateImage = kEndpointImage + 288;
    if (payload == nullptr || length != kUpdateImage)
        return false;
    const auto* at = static_cast<const unsigned char*>(payload);
    if (!update.set(at, kEndpointImage))
        return false;
    at += kEndpointImage;
    std::memcpy(update.m_nameOld, at, sizeof update.m_nameOld);
    // The sender's text need not be terminated. Overwriting the last byte guarantees it, at the
    // cost of the final character of a name that fills the field; the address gets the same
    // treatment.
    update.m_nameOld[sizeof update.m_nameOld - 1] = '\0';
    std::memcpy(update.m_ipAddressOld, at + 16, sizeof update.m_ipAddressOld);
    update.m_ipAddressOld[sizeof update.m_ipAddressOld - 1] = '\0';
    std::memcpy(&update.m_portOld, at + 276, sizeof update.m_portOld);
    std::memcpy(&update.m_transportOld, at + 280, sizeof update.m_transportOld);
    std::memcpy(&update.m_updateFlags, at + 284, sizeof update.m_updateFlags);
    return true;
}

int XdmHandlerReg::processEndpointUpdate(const void* payload, int32_t length)
{
    XdmEndpointUpdate_t update;
    if (!decodeEndpointUpdate(payload, length, update))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid message", "XdmHandlerReg::processEndpointUpdate", __LINE__);
        return kHrBadPayload;
    }
    XdmDynamicContactReg model;
    model.setHandlerRegPtr(this);
    m_translationServer.beginCommand();
    const XdmCatalogEnum code =
        model.processEndpointUpdate(m_platform, m_databaseServer, &m_translationServer, m_configuration, update);
    // Same sequence as in processEndpointAudit: commit with the model's code first, then end the
    // shared-memory command with the matching verdict.
    m_databaseServer.commit(m_platform, code);
    m_translationServer.endCommand(code == XDM_CAT_SUCCESS);
    return code;
}

// Has the model issue the endpoint audit requests anew. Its callers are start-up, the change to
// primary and a restart of the local PRM, and each of them first makes sure that this process is
// primary; a new caller should do likewise.
void XdmHandlerReg::reissueEndpointAudits()
{
    XdmDynamicContactReg model;
    model.setHandlerRegPtr(this);
    model.initializeEndpointAudit(m_platform, m_databaseServer, &m_translationServer, m_configuration);
}

int XdmHandlerReg::onMessageUpdateBackupStatus(const char*, int32_t, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerReg::onMessageUpdateBackupStatus";
    if (payload == nullptr || length < static_cast<int32_t>(sizeof(VytComBackupStatusMsg_t)))
        return kHrBadPayload;
    VytComBackupStatusMsg_t status;
    std::memcpy(&status, payload, sizeof status);
    status.aliasName[sizeof status.aliasName - 1] = '\0';
    status.primary[sizeof status.primary - 1] = '\0';
    status.secondary[sizeof status.secondary - 1] = '\0';
    // Read before setBackupStatus replaces the role; afterwards the change could no longer be
    // detected.
    const bool wasPrimary = m_platform.isPrimary();
    m_platform.setBackupStatus(status);
    const bool primary = m_platform.isPrimary();
    if (wasPrimary != primary)
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, stopAuditTimer(m_timerId) ? kHrTimerStopped : kHrTimerNotStopped);
    // Of the four combinations of old and new role, only the step from not primary to primary goes
    // on to start a timer and reissue the requests. A repeated message with an unchanged role ends
    // here.
    if (wasPrimary || !primary)
        return 0;
    const int32_t first = m_configuration.getFirstRegisterExpireInterval();
    VytTmTimerMsg data;
    std::memset(&data, 0, sizeof data);
    data.m_words[0] = 2;
    if (m_platform.startTimer(m_timerId, first, data, true))
    {
        // The deadline must be renewed with the timer. One left from an earlier spell as primary
        // would lie in the past and make the first audit look like a time gap.
        m_expectedTime = expectedAfter(first);
        m_currentInterval = first;
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_FLOW, kHrTimerStarted);
        m_platform.event(14, nullptr, 0);
    }
    else
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_WARNING, kHrTimerNotStarted);
        m_platform.event(13, nullptr, 0);
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> %s became primary process. Reissue Endpoint Audit requests to local PRM",
                     fn, __LINE__, m_processName);
    reissueEndpointAudits();
    return 0;
}

// Watches for the local PRM coming back. Three filters apply in turn: this process must be
// primary, the status must be 4, and the name must equal the local PRM's. Whatever falls through
// is traced and answered with 0.
int XdmHandlerReg::onMessageProcessStatus(const char*, int32_t, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerReg::onMessageProcessStatus";
    if (payload == nullptr || length < static_cast<int32_t>(sizeof(VytNmProcessStatusMsg_t)))
        return kHrBadPayload;
    VytNmProcessStatusMsg_t status;
    std::memcpy(&status, payload, sizeof status);
    status.name[sizeof status.name - 1] = '\0';
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> process %s has changed to status = %d", fn, __LINE__, status.name,
                     status.status);
    if (!m_platform.isPrimary())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> This is not the primary process", fn, __LINE__);
        return 0;
    }
    if (status.status != 4)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Ignoring process status %d for %s", fn, __LINE__, status.status,
                         status.name);
        return 0;
    }
    AucString prm(32);
    getLocalPrmName(prm);
    if (std::strcmp(status.name, -prm) == 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> process %s has restarted. Reissue the Endpoint Audit requests to PRM",
                         fn, __LINE__, status.name);
        reissueEndpointAudits();
    }
    else
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Processes %s and %s do not match. Ignoring process status change", fn,
                         __LINE__, status.name, -prm);
    return 0;
}

int XdmHandlerReg::onMessageConfigurationUpdate(const char* sender, int32_t id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerReg::onMessageConfigurationUpdate";
    // The old settings are saved before the base class applies the update to m_configuration; they
    // are what the comparisons further down rest on.
    const int32_t interval0 = m_configuration.getRegisterExpireInterval();
    const int32_t interval1 = m_configuration.getRegisterExpireInterval1();
    const int32_t interval2 = m_configuration.getRegisterExpireInterval2();
    const bool auditFlag = m_configuration.getProcessAuditFlag();
    const bool digest = m_configuration.getDAEnabled();
    const int result = XdmHandlerBase::onMessageConfigurationUpdate(sender, id, payload, length);
    XdmDynamicContactReg probe;
    // The probe serves just to work out the overload level under the new settings, so that the
    // interval is chosen from the updated values.
    probe.setConfiguration(m_configuration);
    const int32_t interval = intervalOf(probe.getOverloadLevel(m_platform));
    const bool changed = auditFlag != m_configuration.getProcessAuditFlag() ||
                         interval0 != m_configuration.getRegisterExpireInterval() ||
                         interval1 != m_configuration.getRegisterExpireInterval1() ||
                         interval2 != m_configuration.getRegisterExpireInterval2();
    // restartTimer stands last because it acts: it is reached only for a relevant change on a
    // primary process with auditing enabled. A change to any of the three intervals suffices, so
    // at level 0 a new interval for level 2 restarts the timer as well.
    if (changed && m_platform.isPrimary() && m_configuration.getProcessAuditFlag() && restartTimer(interval, 2))
    {
        m_currentInterval = interval;
        m_expectedTime = expectedAfter(interval);
    }
    // Acts on the change from disabled to enabled, not on each update while DA is on. A failed
    // reset is traced and does not alter the result, which remains the base class's.
    if (!digest && m_configuration.getDAEnabled())
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> DA has been enabled, resetting all the encryption info from shared memory",
                         fn, __LINE__);
        if (ShmEpEncryptTblModifier::resetAllEpEncryptKeyInfo())
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Encryption info reset in shared memory", fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Failed to reset encryption info in shared memory", fn, __LINE__);
    }
    return result;
}

// Appends the registrar's settings and timer state to the base class's report. The text is
// gathered in a std::string that begins with the base report, so the assignment at the end
// replaces the content without losing that part. Each numeric line passes through one fixed
// buffer, where snprintf would cut an overlong line instead of overrunning it.
void XdmHandlerReg::getStatusReport(AucString& report)
{
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Building status report for %s", "XdmHandlerReg::getStatusReport", __LINE__,
                     m_processName);
    XdmHandlerBase::getStatusReport(report);
    const XdmConfiguration& c = m_configuration;
    std::string s = -report;
    char line[256];
    s += "Configuration Report:\n";
    std::snprintf(line, sizeof line, "\tEndpoint Audit is %s\n", c.getProcessAuditFlag() ? "Enabled" : "Disabled");
    s += line;
    std::snprintf(line, sizeof line, "\tEndpoint Audit interval is %d seconds\n", c.getRegisterExpireInterval());
    s += line;
    std::snprintf(line, sizeof line,
                  "\tEndpoint Audit will run for the first time %d seconds after node startup is completed\n",
                  c.getFirstRegisterExpireInterval());
    s += line;
    std::snprintf(line, sizeof line, "\tEndpoint Audit Grace Period is %d seconds\n", c.getRegisterExpireDelay());
    s += line;
    std::snprintf(line, sizeof line, "\tEndpoint Audit will process %d expired contacts per cycle\n",
                  c.getMaximumUnregisterCount());
    s += line;
    std::snprintf(line, sizeof line, "\tMaximum number of contacts per keyset endpoint is %d\n",
                  c.getMaximumKeysetContacts());
    s += line;
    std::snprintf(line, sizeof line, "\tMaximum number of contacts per non-keyset endpoint is %d\n",
                  c.getMaximumNonKeysetContacts());
    s += line;
    std::snprintf(line, sizeof line, "\tMaximum number of contacts per device is %d\n", c.getMaximumDeviceContacts());
    s += line;
    std::snprintf(line, sizeof line, "\tMaximum time allowed for a contact to be in SUSPENDED state is %d seconds\n",
                  c.getMaximumRegistrationRenewal());
    s += line;
    s += std::string("\tMultiprimary is ") + (c.getMultiPrimaryFlag() ? "enabled" : "disabled") + "\n";
    s += std::string("\tContact ") + (c.getMatchAndRemoveBasedOnCallId() ? "will" : "will not") +
         " be matched based on Call Id\n";
    s += std::string("\tIf limit of maximum number of contacts for non-keyset endpoint is reached, existing oldest "
                     "contact ") +
         (c.getRemoveOldestContact() ? "will" : "will not") + " be replaced by new request\n";
    s += "Timers Report:\n";
    // Asks the platform for the timer's state at this moment, so the line shows what is really
    // running rather than what m_currentInterval suggests.
    s += std::string("\tRegistration Audit Timer is ") + (m_platform.checkTimer(m_timerId) ? "running" : "not running") +
         ".\n";
    report = s.c_str();
}
} // namespace XDM
