// MsgConvert on platform message descriptors.
#include "UceMsgConvert.h"
#include "VytCom.h"

// Adapts the raw-buffer MsgConvert to message descriptors. converted->length goes in as the size
// given for the output and comes back as the converted length, with type and version copied over.
// On any error the descriptor's own fields stay as they were.
int MsgConvert(const VytComMsg_t* received, VytComMsg_t* converted, int compressionType)
{
    if (received == nullptr || converted == nullptr || received->length < 0 || converted->length < 0)
        return MSG_CONVERT_RC_ERROR;
    uint32_t length = 0;
    const int rc = MsgConvert(static_cast<uint32_t>(received->type), received->data,
                              static_cast<uint32_t>(received->length), converted->data,
                              static_cast<uint32_t>(converted->length), &length, compressionType);
    if (rc == MSG_CONVERT_RC_OK)
    {
        converted->type = received->type;
        converted->version = received->version;
        converted->length = static_cast<int32_t>(length);
    }
    return rc;
}
