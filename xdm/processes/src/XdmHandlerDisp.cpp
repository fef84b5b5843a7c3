// The registration dispatcher's handler: start-up on the provisioning
// server's translation data, the sender check of the registration road, the
// model of category 35 and the contact-update message.
#include "XdmHandlerDisp.h"

#include "DalChangeWatch.h"
#include "OpLog.h"
#include "ShmConfig.h"
#include "XdmDynamicContactDispModel.h"
#include "XdmEndpointContact.h"
#include "XdmServerTrace.h"

#include "XlaStore.h"

#include <cstring>
#include <memory>

namespace XDM
{
namespace
{
constexpr const char* kHdSource = "src/XdmHandlerDisp";
constexpr XdmCatalogEnum kHdBadPayload = static_cast<XdmCatalogEnum>(4);

// One message handled is one task of the data layer (DalChangeWatch.h):
// its look-ups compare the environment's file paths once, at the first of
// them, instead of at each of them (a refresh makes some ten), and the
// endpoint data's look-ups read the files' log indexes once, and again after
// a commit of this process. A change another process commits meanwhile is
// seen by the next message, as if it had come a moment later; the binding
// lists' look-ups read the registration file's log index every time as
// before. Outside a message (a group's commit) the look-ups stay as they
// were.
struct sHdTask
{
    sHdTask() { DAL::dalTaskBegin(); }
    ~sHdTask() { DAL::dalTaskEnd(); }
    sHdTask(const sHdTask&) = delete;
    sHdTask& operator=(const sHdTask&) = delete;
};

bool dispIsRoadMessage(int32_t id)
{
    return id == XDM_MSG_REGISTER_CONTACT || id == XDM_MSG_CONTACT_CHANGE || id == XDM_MSG_CONTACT_UPDATE ||
           id == XDM_MSG_ENDPOINT_AUDIT_REQUEST;
}
} // namespace

XdmHandlerDisp::XdmHandlerDisp() { XdmHandlerDisp::clear(); }

void XdmHandlerDisp::clear()
{
    m_overload = false;
    XdmHandlerBase::clear();
}

bool XdmHandlerDisp::initialize()
{
    const char* fn = "XdmHandlerDisp::initialize";
    bool ok = XdmHandlerBase::initialize();
    if (ok)
    {
        // The provisioning server creates the translation data and the shared
        // tables; the dispatcher only attaches them.
        m_translationServer.setCacheAction(XDM_CACHE_ATTACH);
        ok = m_translationServer.initialize();
        if (ok)
            XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> XLA shared memory is initialized", fn, __LINE__);
        else
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> XLA shared memory is not initialized", fn, __LINE__);
        XDMI::ShmConfig::determineShmConfigData();
    }
    if (ok)
        ok = m_platform.notifyReady();
    if (ok)
    {
        m_databaseServer.setTimeouts(3, 3);
        if (m_translationServer.getTranslationActive() && !m_checkpointer.running() && !startCheckpointer())
            XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> The registration file's checkpointer did not start", fn,
                             __LINE__);
        m_platform.event(1, nullptr, 0);
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Handler is correctly initialized", fn, __LINE__);
        m_overload = false;
        return true;
    }
    m_platform.event(2, "XDM", 0);
    XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> XDM execution is not permitted to continue", fn, __LINE__);
    OpLogReport(kHdSource, __LINE__, 22, 1, 0x350010, "%s handler is not correctly initialized", m_processName);
    m_overload = false;
    return false;
}

int32_t XdmHandlerDisp::ownNodeId()
{
    // 0: not read (a failed read is asked again at the next message).
    if (m_ownNode == 0)
        m_ownNode = m_platform.getNodeId();
    return m_ownNode;
}

bool XdmHandlerDisp::fromThisNode()
{
    const VytComMsgInfo_t& sender = m_platform.lastSender();
    if (sender.senderName[0] == '\0')
        return false;
    const int32_t node = ownNodeId();
    return node != 0 && sender.senderNodeId == node;
}

int XdmHandlerDisp::processMessage(const char* sender, int32_t& id, const void* payload, int32_t length)
{
    const char* fn = "XdmHandlerDisp::processMessage";
    const sHdTask task;
    if (!m_active && id != XDM_MSG_TERMINATE && id != XDM_MSG_ACTIVATE)
    {
        XDM_TRACE_CATALOG(fn, XDM_LEVEL_RESULT, XDM_CAT_INACTIVE);
        return XDM_CAT_INACTIVE;
    }
    if (dispIsRoadMessage(id) && !fromThisNode())
    {
        ++m_refusedSenders;
        m_platform.addErrorCount(1);
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Message 0x%X from %s (node %d) refused: not a process of this node",
                         fn, __LINE__, static_cast<unsigned>(id), sender != nullptr ? sender : "",
                         m_platform.lastSender().senderNodeId);
        return kHdBadPayload;
    }
    if (id == XDM_MSG_CONTACT_UPDATE)
    {
        m_platform.addCommandCount(1);
        const int result = processContactUpdate(payload, length);
        if (result != 0)
            m_platform.addErrorCount(1);
        return result;
    }
    return XdmHandlerBase::processMessage(sender, id, payload, length);
}

bool XdmHandlerDisp::groupable(int32_t id) const { return id == XDM_MSG_REGISTER_CONTACT; }

bool XdmHandlerDisp::startCheckpointer() { return m_checkpointer.start(XLA::xlaRegistrationDbPath()); }

void XdmHandlerDisp::afterGroupCommitted()
{
    // A group of forwards only (every new registration's REGISTER) commits
    // nothing here: the registrar writes those, and its own checkpointer
    // copies them. The thread's commits since the last nudge tell whether
    // the log holds anything of this process to copy (the group's refreshes,
    // a contact change or update committed on its own before it).
    const uint64_t commits = XLA::xlaWriteCommits();
    if (commits == m_nudgedCommits)
        return;
    m_nudgedCommits = commits;
    ++m_checkpointNudges;
    m_checkpointer.nudge();
}

void XdmHandlerDisp::onGroupFailed(std::vector<XdmPlatform::sHeldSend>& held)
{
    const char* fn = "XdmHandlerDisp::onGroupFailed";
    for (XdmPlatform::sHeldSend& m : held)
    {
        // Forwards are never held (they go at once): what is held of a
        // REGISTER is a fast-path reply, whose refresh was not kept.
        if (m.m_type != XDM_MSG_REGISTER_CONTACT || !m.m_posted || m.m_alias == XDM_REGISTRAR_GROUP)
            continue;
        if (!answerUncommitted(m))
            XDM_TRACE_DIRECT(XDM_LEVEL_ERROR, "%s:%d> The failure could not be answered to %s", fn, __LINE__,
                             m.m_alias.c_str());
    }
}

XdmCatalogEnum XdmHandlerDisp::createModel(XdmModel*& model, int32_t category)
{
    if (category != XDM_MODEL_DYNAMIC_ENDPOINT_CONTACT)
    {
        model = nullptr;
        return XDM_CAT_NO_MODEL;
    }
    auto* dispatcher = new XdmDynamicContactDisp();
    dispatcher->setHandlerDispPtr(this);
    model = dispatcher;
    return XDM_CAT_SUCCESS;
}

XdmCatalogEnum XdmHandlerDisp::processContactUpdate(const void* payload, int32_t length)
{
    XdmEndpointContact_t record;
    if (payload == nullptr || length != XdmEndpointContact_t::IMAGE_SIZE ||
        !record.set(static_cast<const unsigned char*>(payload), length))
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> Invalid message", "XdmHandlerDisp::processContactUpdate", __LINE__);
        return kHdBadPayload;
    }
    auto model = std::make_unique<XdmDynamicContactDisp>();
    model->setHandlerDispPtr(this);
    return model->processContactUpdate(m_platform, m_databaseServer, &m_translationServer, m_configuration, record);
}
} // namespace XDM
