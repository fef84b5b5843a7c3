// Services' per-call data.
#include "UceSvcsRWCtxData.h"

#include <cstring>

#include "UceEnumNames.h"
#include "UceTrace.h"
#include "VytCtx.h"
#include "VytTypes.h"

void (*g_uceFreeSvcsRWCtxResources)(const uint8_t* contextName, int nameLength) = nullptr;

cSvcsRWCtxData::cSvcsRWCtxData() { reset(); }

void cSvcsRWCtxData::reset()
{
    m_presence = 0;
    std::memset(&m_ctxId, 0, sizeof m_ctxId);
    m_reserved = 0;
    m_data = nullptr;
}

bool cSvcsRWCtxData::isSvcsRWCtxValid() const
{
    UCE_TRACE(UCE_TRC_COMMON, 4, "CTX[isSvcsRWCtxValid]:  ret:[%d]  Existing services:[%llu]",
              m_presence != 0, static_cast<unsigned long long>(m_presence));
    return m_presence != 0;
}

void cSvcsRWCtxData::setSvcsRWCtxInValid()
{
    m_presence = 0;
    UCE_TRACE(UCE_TRC_COMMON, 5, "CTX[setSvcsRWCtxInValid]:  Called");
}

void cSvcsRWCtxData::setSvcPresence(uint64_t bits)
{
    UCE_TRACE(UCE_TRC_COMMON, 5,
              "CTX[setSvcPresence]:  Setting given SVCPresence:[%llu] in existing SVCS Presence[%llu]",
              static_cast<unsigned long long>(bits), static_cast<unsigned long long>(m_presence));
    m_presence |= bits;
}

void cSvcsRWCtxData::resetSvcPresence(uint64_t bits)
{
    UCE_TRACE(UCE_TRC_COMMON, 5,
              "CTX[resetSvcPresence]:  Resetting given SVCPresence:[%llu] in existing SVCS Presence[%llu]",
              static_cast<unsigned long long>(bits), static_cast<unsigned long long>(m_presence));
    m_presence &= ~bits;
}

bool cSvcsRWCtxData::isSvcPresent(uint64_t bits) const
{
    UCE_TRACE(UCE_TRC_COMMON, 5,
              "CTX[isSvcPresent]:  Checking given SVCPresence:[%llu] in existing SVCS Presence[%llu]",
              static_cast<unsigned long long>(bits), static_cast<unsigned long long>(m_presence));
    return (m_presence & bits) == bits;
}

void cSvcsRWCtxData::deleteFromVyt()
{
    UCE_TRACE(UCE_TRC_COMMON, 4, " cSvcsRWCtxData::deleteFromVyt");
    if (g_uceFreeSvcsRWCtxResources) g_uceFreeSvcsRWCtxResources(m_ctxId.contextName, 16);
    if (VytCtxDeleteContext(m_ctxId.contextName, 16, static_cast<int>(0xC0000057u)) != 1) {
        UCE_TRACE(UCE_TRC_COMMON, 4, "cSvcsRWCtxData::deleteFromVyt: Deleted from VYT valid SVCS CTX[%s]",
                  ctxToStr(m_ctxId));
        m_presence = 0;
        std::memset(&m_ctxId, 0, sizeof m_ctxId);
        return;
    }
    UCE_TRACE(UCE_TRC_COMMON, 4, "cSvcsRWCtxData::deleteFromVyt: error deleting SVCS CTX[%s]  VytError[%d] ",
              ctxToStr(m_ctxId), ___VytErrno);
}
