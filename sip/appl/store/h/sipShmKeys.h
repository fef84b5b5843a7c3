// How the store's hash tables read the key of each pooled kind.
#pragma once

#include "sipCallAppl.h"
#include "sipDialogBase.h"
#include "sipEpInfo.h"
#include "sipNNIAppl.h"
#include "sipShmTable.h"

// Endpoint and host records: their key text.
template <>
struct cHashKeyOf<cUagateEndPointInfo>
{
    static const char* get(const cUagateEndPointInfo* t) { return t->m_epKey; }
};

// Dialogs and applications: the key field itself, read as bytes at its
// place (measured on a probe of this process) and not through a member of
// the record, so that a record whose handler part was made by another
// process (before it is restored here) is still found.
template <typename T, typename B, typename M>
const char* sipShmKeyAt(const T* t, M B::*field)
{
    static const std::size_t at = dynShmFieldOffset<T, M>(static_cast<M T::*>(field));
    return sipShmKeyText(reinterpret_cast<const char*>(t) + at);
}

template <>
struct cHashKeyOf<cSipDialogBase>
{
    static const char* get(const cSipDialogBase* t) { return sipShmKeyAt(t, &cSipDialogBase::m_key); }
};

template <>
struct cHashKeyOf<cSipCallAppl>
{
    static const char* get(const cSipCallAppl* t) { return sipShmKeyAt(t, &cSipCallAppl::m_callId); }
};

template <>
struct cHashKeyOf<cSipNNIAppl>
{
    static const char* get(const cSipNNIAppl* t) { return sipShmKeyAt(t, &cSipNNIAppl::m_callId); }
};

#include "sipQsigAppl.h"
// Read in place as well: a reader of another process's segments looks QSIG
// applications up by their Call-ID.
template <>
struct cHashKeyOf<cSipQsigAppl>
{
    static const char* get(const cSipQsigAppl* t) { return sipShmKeyAt(t, &cSipQsigAppl::m_callId); }
};

#include "sipCCScanAppl.h"
#include "sipCpuGroup.h"
#include "sipHotDeskingApp.h"
#include "sipKeysetLineCall.h"
#include "sipLConfApp.h"
#include "sipLineApp.h"
#include "sipQsigAppl.h"
#include "sipSubscribeNotifyAppl.h"
#include "sipToggleApp.h"

// The applications of the other keyed pools: the key they give.
#define SIP_SHM_KEY_BY_GET_KEY(T)                                                                                     \
    template <>                                                                                                        \
    struct cHashKeyOf<T>                                                                                               \
    {                                                                                                                  \
        static const char* get(const T* t) { return t->getKey(); }                                                    \
    };
SIP_SHM_KEY_BY_GET_KEY(cSipCpuGroup)
SIP_SHM_KEY_BY_GET_KEY(cSipLineApp)
SIP_SHM_KEY_BY_GET_KEY(cSipKeysetLineCall)
SIP_SHM_KEY_BY_GET_KEY(cSipToggleApp)
SIP_SHM_KEY_BY_GET_KEY(cSipLConfApp)
SIP_SHM_KEY_BY_GET_KEY(cSipSubscribeNotifyAppl)
SIP_SHM_KEY_BY_GET_KEY(cSipCCScan)
SIP_SHM_KEY_BY_GET_KEY(cSipHotDeskingApp)
#undef SIP_SHM_KEY_BY_GET_KEY
