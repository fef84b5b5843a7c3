// Destructor of the queued SIP message record: frees everything it owns.
// Kept apart from sipQMessage.h because it needs the parsed-message and
// session-description classes, which live in libraries above this one.
#pragma once

#include "XlaEpInfo.h"
#include "cSdpNegotiator.h"
#include "headerFields.h"
#include "sipCmnTrace.h"
#include "sipQMessage.h"

#include <cstdlib>

inline sip_msg_struct_t::~sip_msg_struct_t()
{
    delete pSipObject;  // its scratch holder and transparent-parameter record go with it
    pSipObject = nullptr;
    delete pSdpObject;
    pSdpObject = nullptr;
    delete pSmsObject;
    pSmsObject = nullptr;
    std::free(pSipp);
    pSipp = nullptr;
    spiBlockFree(m_platformMsg.data);
    m_platformMsg.data = nullptr;
    spiBlockFree(pMsg);
    pMsg = nullptr;
    m_commonName = nullptr;
    delete m_daSyncData;
    m_daSyncData = nullptr;
    std::free(pXmlBody);
    pXmlBody = nullptr;
    std::free(pLocationObjBody);
    pLocationObjBody = nullptr;
    std::free(pJsonBody);
    pJsonBody = nullptr;
    std::free(m_buffer3);
    m_buffer3 = nullptr;
    delete m_object1;
    m_object1 = nullptr;
    delete m_xlaEpInfo;
    m_xlaEpInfo = nullptr;
    if (ssoDocBody != nullptr)
    {
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] freeing ssoDocBody %p", "sipQMessage", __LINE__,
                    static_cast<void*>(ssoDocBody));
        std::free(ssoDocBody);
        ssoDocBody = nullptr;
    }
    if (m_ssoDecryptData != nullptr)
    {
        sipCmnTrace(SIPCMN_TRC_ERROR, "[%s_%d] freeing m_ssoDecryptData %p", "sipQMessage", __LINE__,
                    static_cast<void*>(m_ssoDecryptData));
        std::free(m_ssoDecryptData);
        m_ssoDecryptData = nullptr;
    }
}
