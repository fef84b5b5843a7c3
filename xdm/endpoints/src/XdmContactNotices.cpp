// The contact base's notices to the emergency-location data manager: a
// subscriber's contact registered or gone, and a contact's location
// document for the LoST server of its business group.
#include "XdmContactBase.h"

#include "E911DmRequest.h"
#include "RssNumplan.h"
#include "RssSubscriber.h"
#include "VytCom.h"
#include "VytTypes.h"
#include "XdmPlatform.h"
#include "XdmServerTrace.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace XDM
{
namespace
{
constexpr int32_t kNoticeRegistration = 0x1001A5F;
constexpr int32_t kNoticeFindService = 0x1001A72;
constexpr int32_t kNoticeFindServiceWord = 16;
constexpr const char* kNoticeRegistrationAlias = "e911dmalias";
constexpr const char* kNoticeLocalAlias = "e911dmlocal";
constexpr std::size_t kNoticeLengthBeyondText = 544;

// Copies at most max characters of a field of size bytes (NUL or not).
void noticeCopy(char* out, std::size_t outSize, const char* field, std::size_t fieldSize, std::size_t max)
{
    std::size_t n = ::strnlen(field, fieldSize);
    if (n > max)
        n = max;
    // The limit given by the caller counts characters without the NUL, so the buffer may still be
    // the tighter bound: with a limit of 64 and a buffer of 42 bytes, 41 characters are copied.
    // The buffer must hold at least one byte, as outSize - 1 would wrap around at 0.
    if (n >= outSize)
        n = outSize - 1;
    std::memcpy(out, field, n);
    out[n] = '\0';
}
} // namespace

// Sends one fixed-size notice for both events. The result tells only whether the message was
// handed over, and a failure is traced with the error number.
bool XdmContactBase::notifyRegistrationToE911DM(XdmPlatform& platform, const XdmEndpointContact_t& contact,
                                                bool unregister)
{
    const char* fn = "XdmContactBase::notifyRegistrationToE911DM";
    XdmE911RegistrationNotice_t notice;
    // The structure goes out as raw bytes, so everything is zeroed first, including padding and
    // the unused ends of the text fields.
    std::memset(&notice, 0, sizeof notice);
    noticeCopy(notice.m_dn, sizeof notice.m_dn, contact.m_contactAlias, sizeof contact.m_contactAlias, 64);
    noticeCopy(notice.m_host, sizeof notice.m_host, contact.m_host, sizeof contact.m_host, 128);
    notice.m_port = contact.m_port;
    notice.m_transport = contact.m_transportType;
    notice.m_callId = contact.m_callId;
    // Only the first 8 characters of the instance id are passed on.
    noticeCopy(notice.m_uuid, sizeof notice.m_uuid, contact.m_contactUuid, sizeof contact.m_contactUuid, 8);
    // A time to live of 0 marks the contact as gone; no other field of the notice tells the two
    // events apart.
    notice.m_timeToLive = unregister ? 0 : contact.m_timeToLive;
    noticeCopy(notice.m_macAddress, sizeof notice.m_macAddress, contact.m_macAddress, sizeof contact.m_macAddress, 12);
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> dn=%s, host=%s:%d, transport=%d, callId=%d, uuid=%s, ttl=%d, mac=%s", fn,
                     __LINE__, notice.m_dn, notice.m_host, notice.m_port, notice.m_transport, notice.m_callId,
                     notice.m_uuid, notice.m_timeToLive, notice.m_macAddress);
    const bool sent =
        platform.sendMessage(kNoticeRegistrationAlias, kNoticeRegistration, &notice, sizeof notice, false);
    if (!sent)
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Notice of %s (%s:%d, ttl %d) not sent (error %d)", fn, __LINE__,
                         notice.m_dn, notice.m_host, notice.m_port, notice.m_timeToLive, ___VytErrno);
    return sent;
}

// Finds the subscriber's business group, then that group's LoST server, and sends the document
// with both the server and the device's MAC address. True also covers the cases with nothing to
// send: no document, no business group or no LoST server. False is returned only when the send
// fails.
bool XdmContactBase::dispatchPidfLoToE911DM(XdmPlatform&, const XdmEndpointContact_t& contact, const char* pidfLo,
                                            int pidfLoLength)
{
    const char* fn = "XdmContactBase::dispatchPidfLoToE911DM";
    if (pidfLo == nullptr || pidfLoLength <= 0)
        return true;
    XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> PIDF-LO of %d: %.400s", fn, __LINE__, pidfLoLength, pidfLo);
    char dn[42];
    noticeCopy(dn, sizeof dn, contact.m_contactAlias, sizeof contact.m_contactAlias, 41);
    int32_t bgId = -1;
    const int found = RSS::SubSvcTblModifier::getSubSvcBgId(dn, bgId);
    // The id starts at -1, so a look-up that reports success without setting a group is still
    // treated as having none.
    if (found != RSS::RSS_OK || bgId < 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_RESULT, "%s:%d> No business group of %s (%d)", fn, __LINE__, dn, found);
        return true;
    }
    int group = bgId;
    const int lostServer = RSS::LostSrvUtils::lostServerIdFromBg(group);
    if (lostServer <= 0)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_FLOW, "%s:%d> No LoST server (%d) for business group %d", fn, __LINE__, lostServer,
                         bgId);
        return true;
    }
    auto request = std::make_unique<E911DAL::E911DMMsgRequest>();
    noticeCopy(request->m_macAddress, sizeof request->m_macAddress, contact.m_macAddress, sizeof contact.m_macAddress,
               sizeof contact.m_macAddress);
    request->m_lostServerId = lostServer;
    request->m_flag = 1;
    // The text ends at its first NUL, at the given length or at the buffer's capacity less one,
    // whichever comes first. A length of 500 with a NUL after 120 characters copies 120. The
    // document therefore needs no NUL of its own here.
    const std::size_t copied = ::strnlen(pidfLo, static_cast<std::size_t>(pidfLoLength)) <
                                       E911DAL::E911DMMsgRequest::PIDF_LO_SIZE - 1
                                   ? ::strnlen(pidfLo, static_cast<std::size_t>(pidfLoLength))
                                   : E911DAL::E911DMMsgRequest::PIDF_LO_SIZE - 1;
    std::memcpy(request->m_pidfLo, pidfLo, copied);
    request->m_pidfLo[copied] = '\0';
    // The message runs eight bytes past the document's end: with a full
    // document that is past the object, so it goes from a zeroed buffer that
    // holds those bytes.
    std::vector<unsigned char> body(sizeof(E911DAL::E911DMMsgRequest) + 8, 0);
    std::memcpy(body.data(), request.get(), sizeof(E911DAL::E911DMMsgRequest));
    VytComMsg_t message{};
    message.type = kNoticeFindService;
    message.version = kNoticeFindServiceWord;
    // The length follows the characters actually copied: a document of 1000 characters gives 1544.
    message.length = static_cast<int32_t>(kNoticeLengthBeyondText + copied);
    // The message only points at the buffer, so body has to stay alive and unchanged until the
    // send returns.
    message.data = body.data();
    const VytResult_t result = VytComSendMessage(kNoticeLocalAlias, &message, 2);
    // Here 1 stands for failure, the opposite of the XLA calls, where 1 is success.
    if (result == 1)
    {
        XDM_TRACE_DIRECT(XDM_LEVEL_WARNING, "%s:%d> Find-service request for LoST server %d not sent: %.200s (error %d)",
                         fn, __LINE__, lostServer, request->m_pidfLo, ___VytErrno);
        return false;
    }
    XDM_TRACE_DIRECT(XDM_LEVEL_DETAIL, "%s:%d> Find-service request sent", fn, __LINE__);
    return true;
}
} // namespace XDM
