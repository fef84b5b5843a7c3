#include "CdChange.h"

#include "CdConsole.h"
#include "CdView.h"
#include "QuvVytCom.h"
#include "UscCDRClient.h"
#include "cUceRWCallContext.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace cd
{
void RemoveOneCtx(std::int32_t type, const void* name, int nameLength)
{
    std::printf("%s    ", displayUceCtxId(name));
    if (VytCtxDeleteContext(name, nameLength, type) == 0)
        print("removed");
    else
        std::printf("Failed to remove, VytErrno = %d", ___VytErrno);
    lineEnd();
}

void RemoveCtxOfCertainType(std::int32_t type)
{
    if (type == 0)
    {
        print("Ctx Type of 0 is not valid, please set context type and try again.");
        lineEnd();
        lineEnd();
        return;
    }
    int removed = 0;
    eCdWalk r = walkType(type, [&](const VytCtxNameRec& n) {
        std::printf("Removing ctx %s... ", displayUceCtxId(n.m_name));
        int rc = VytCtxDeleteContext(n.m_name, n.m_nameLength, type);
        if (rc == 0)
        {
            print("removed");
            ++removed;
        }
        else
            std::printf("failed to remove, VYT return code: %d", rc);
        lineEnd();
    });
    if (r == eCdWalk::Failed)
    {
        print("Failed to retrieve names ");
        lineEnd();
        return;
    }
    if (r == eCdWalk::Empty) return;
    std::printf("Total of %d removed", removed);
    lineEnd();
}

void RemoveMlhgAdditionalCtx(std::int32_t type)
{
    if (type < 98 || type > 103)
    {
        std::printf("Ctx Type of %d is not valid, please set context type and try again.", type);
        lineEnd();
        lineEnd();
        return;
    }
    int removed = 0;
    eCdWalk r = walkType(type, [&](const VytCtxNameRec& n) {
        std::printf("Checking if hung MLHG ctx %s... ", displayUceCtxId(n.m_name));
        lineEnd();
        unsigned char derived[VYT_CTX_MAX_NAME] = {};
        const int length = std::clamp(n.m_nameLength, 0, VYT_CTX_MAX_NAME);
        std::memcpy(derived, n.m_name, static_cast<std::size_t>(length));
        derived[0] = 0xFF;
        std::printf("Derived UCE ctx is %s... ", displayCtxId2(derived));
        lineEnd();
        cCdCallCopy call;
        if (call.fetch(derived, length)) return;
        print("Derived UCE ctx does not exist... Proceeding with deletion of MLHG ctx");
        lineEnd();
        int rc = VytCtxDeleteContext(n.m_name, n.m_nameLength, type);
        if (rc == 0)
        {
            std::printf("MLHG ctx %s  is removed ", displayUceCtxId(n.m_name));
            ++removed;
        }
        else
            std::printf("failed to remove, VYT return code: %d", rc);
        lineEnd();
    });
    if (r == eCdWalk::Failed)
    {
        print("Failed to retrieve names ");
        lineEnd();
        return;
    }
    if (r == eCdWalk::Empty) return;
    std::printf("Total of %d type: %d removed", removed, type);
    lineEnd();
}

namespace
{
void createSome(int count, std::int32_t type, const VytCtxContextAttr& attr, bool show)
{
    const std::size_t size = std::max<std::size_t>(sizeof(cUceRWCallContext), CD_UCE_CTX_SIZE);
    for (int i = 0; i < count && !gCdStop; ++i)
    {
        void* raw = std::calloc(1, size);
        if (raw == nullptr)
        {
            std::printf("Failed to create context # %d VytErrno: %d", i, VYT_EINVAL);
            lineEnd();
            continue;
        }
        // An empty record made into a new call's by initContext alone: the
        // plain constructor initialises it too, and a second initContext
        // would lose the first one's process-local part.
        auto* record = new (raw) cUceRWCallContext(cUceRWCallContext::sEmptyRecord{});
        record->initContext();
        VytCtxContextAttr a = attr;
        char* name = nullptr;
        int nameLength = 0;
        if (VytCtxCreateContext(&name, &nameLength, type, &a, CD_UCE_CTX_SIZE, record) != 0)
        {
            std::printf("Failed to create context # %d VytErrno: %d", i, ___VytErrno);
            lineEnd();
        }
        else if (show)
        {
            std::printf("Created Context #: %d Named: %s", i, displayUceCtxId(name));
            lineEnd();
        }
        std::free(name);
        record->freeContext();
        record->~cUceRWCallContext();
        std::free(raw);
    }
}
} // namespace

void createCtx(int count, std::int32_t type, const VytCtxContextAttr& attr)
{
    lineEnd();
    print("Display Context Names? (y/n):");
    bool show = yesOrNo();
    if (count < 1) return;
    VytCtxContextAttr a = attr;
    a.m_attrMask = attr.m_attrMask | 2;
    createSome(std::min(count, CD_MAX_CREATE), type, a, show);
}

void createUCECtx(int count, std::int32_t lifespan)
{
    lineEnd();
    print("Display Context Names? (y/n):");
    bool show = yesOrNo();
    if (count < 1) return;
    VytCtxContextAttr a{};
    a.m_lifespan = lifespan;
    a.m_attrMask = 2;
    createSome(std::min(count, CD_MAX_CREATE), CD_UCE_CTX_TYPE, a, show);
}

void closeUceCtx()
{
    UscCDRClient client;
    bool started = false;
    int found = 0;
    eCdWalk r = walkType(CD_UCE_CTX_TYPE, [&](const VytCtxNameRec& n) {
        if (!started)
        {
            client.initialize(true);
            started = true;
        }
        std::printf("Found ctx %s, namelength = %d, ", displayUceCtxId(n.m_name), n.m_nameLength);
        ++found;
        cCdCallCopy copy;
        if (!copy.fetch(n.m_name, n.m_nameLength))
        {
            std::printf("Failed to retreive context. VytErrno: %d.", ___VytErrno);
            lineEnd();
            return;
        }
        std::printf(client.sendCDR(copy.record().getCDR()) ? "CDR sent successfully\n" : "Failed to send CDR\n");
        std::fflush(stdout);
    });
    if (r == eCdWalk::Failed)
    {
        print("Failed to retrieve names ");
        lineEnd();
        return;
    }
    if (r == eCdWalk::Empty) return;
    std::printf("Total of %d closed", found);
    lineEnd();
    client.terminate();
}

void buildTeardownRelease(cUceRelease& rel, const sCommonContextId& source, const sCommonContextId& dest,
                          const char* engineAlias)
{
    rel.m_messageId = UCE_MSGTYPE_RELEASE;
    rel.m_sourceContext = source;
    rel.m_destContext = dest;
    rel.m_sourceAliasName.set(engineAlias);
    rel.m_traceFlag = 0;
    rel.m_traceId = 0;
    rel.m_callSide = 0;
    rel.m_existingMsgParameters = UCE_MSGPARAM_RELEASE_REASON | UCE_MSGPARAM_CAUSE_VALUE;
    rel.m_internalReleaseReason = CD_TEARDOWN_REASON;
    rel.m_causeValue = CD_TEARDOWN_CAUSE;
}

void TeardownCall(const cUceRWCallContext& ctx, const unsigned char* name)
{
    sCommonContextId legA{}, legB{}, call{};
    ctx.getLegContextID(0, legA);
    ctx.getLegContextID(1, legB);
    std::memcpy(call.contextName, name, sizeof call.contextName);
    call.contextType = CD_UCE_CTX_TYPE;
    char engineAlias[17] = {}, legAlias[17] = {};
    if (const char* a = ctx.getMyUceAlias()) std::memcpy(engineAlias, a, strnlen(a, 16));
    if (const char* a = ctx.getLegSignalingManagerAlias(0)) std::memcpy(legAlias, a, strnlen(a, 16));

    std::printf("\n uce ctx: %s", displayUceCtxId(call.contextName));
    std::printf("\n uce alias: %s", engineAlias);
    std::printf("\n sip ctx A: %s", displayUceCtxId(legA.contextName));
    std::printf("\n sip ctx B: %s", displayUceCtxId(legB.contextName));
    std::printf("\n sip alias: %s", legAlias);

    auto rel = std::make_unique<cUceRelease>(false);  // no tunnelled data: 3508 bytes
    buildTeardownRelease(*rel, legA, call, engineAlias);
    VytComMsg_t msg{UCE_VYT_MSGTYPE_CALL, 16, static_cast<int32_t>(cUceRelease::kFixedLength), rel.get()};
    QuvVytComSendMessage(engineAlias, &msg, 2, 0);
    if (!legA.isNull())
    {
        buildTeardownRelease(*rel, call, legA, engineAlias);
        QuvVytComSendMessage(legAlias, &msg, 2, 0);
    }
}
} // namespace cd
