// Conference contacts: endpoints marked a conference focus in the
// translation data.
#include "SvcConferenceContacts.h"

#include <string>

#include "XlaEpInfo.h"

namespace svcUtility
{
namespace
{
// The user part of a URI ("sip:7900@host;p" gives "7900"), or the text
// itself when it names no host.
std::string userPart(std::string text)
{
    if (!text.empty() && text.front() == '<')
        text.erase(0, 1);
    for (const char* scheme : {"sips:", "sip:", "tel:"})
    {
        const std::string s(scheme);
        if (text.compare(0, s.size(), s) == 0)
        {
            text.erase(0, s.size());
            break;
        }
    }
    return text.substr(0, text.find_first_of("@;>?"));
}

bool isFocus(const std::string& alias)
{
    XLA::XlaEpInfoReqMsg request;
    if (alias.empty() || !request.addAlias(alias.c_str()))
        return false;
    XLA::XlaEpInfoReplyMsg reply;
    return XLA::xlaGetEpInfo(request, reply) == 1 && reply.m_returnCode == 0 &&
           (reply.m_attributes4 & XLA::EP_ATTR4_CONFERENCE_FOCUS) != 0;
}
}  // namespace

bool isValidConferenceContact(const char* address, int32_t /*callSide*/)
{
    if (address == nullptr || *address == '\0')
        return false;
    return isFocus(userPart(address));
}
}  // namespace svcUtility
