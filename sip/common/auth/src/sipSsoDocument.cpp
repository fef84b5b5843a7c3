// The single-sign-on document of a received request, taken into its record.
#include "sipSsoDocument.h"

#include "headerFields.h"
#include "sipQMessage.h"
#include "sipSsoDecryptData.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

bool sipTakeSsoDocument(sip_msg_struct_t& rec)
{
    cSip* sip = rec.pSipObject;
    if (sip == nullptr || rec.ssoDocBody != nullptr || rec.pMsg == nullptr || rec.m_msgLength <= 0)
        return false;
    if (!sip->isContentDispositionAttachmentSmimeP7m() || !sip->isMimeVersionOneDotZero() ||
        !sip->isContentTransferEncodingBase64())
        return false;
    // The body: what follows the empty line that ends the headers.
    const std::string_view text(rec.pMsg, static_cast<std::size_t>(rec.m_msgLength));
    const std::size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos || end + 4 >= text.size())
        return false;
    const std::string_view body = text.substr(end + 4);
    auto* copy = static_cast<char*>(std::malloc(body.size() + 1));
    sSsoDecryptData* storage = rec.m_ssoDecryptData != nullptr ? rec.m_ssoDecryptData : sipAllocSsoDecryptData();
    if (copy == nullptr || storage == nullptr)
    {
        std::free(copy);
        if (storage != rec.m_ssoDecryptData)
            std::free(storage);
        return false;
    }
    std::memcpy(copy, body.data(), body.size());
    copy[body.size()] = '\0';
    rec.ssoDocBody = copy;
    rec.m_ssoDecryptData = storage;
    return true;
}
