// Marshalled messages from ctigate to the call engine.
#include "CstaMarshalled.h"
#include "CstaMsgTypes.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CstaVytMessage.h"

#include <cstring>

int CstaVytMessage::CstaSendRequestToUce(const char* uceAlias, const char* sourceText, const char* destCtxText,
                                         int32_t callSide, cMarshalledUCEMessage& message)
{
    if (uceAlias == nullptr || *uceAlias == '\0')
        return 1;
    message.setmessageId(CstaMessageIdOfClass(message.getClassType()));
    sCommonContextId source{};
    if (sourceText != nullptr)
        std::memcpy(source.contextName, sourceText, strnlen(sourceText, sizeof source.contextName));
    source.contextType = 90;
    message.setsourceContext(source);
    sCommonContextId dest{};
    strToUceCtx(destCtxText != nullptr ? destCtxText : "", dest.contextName);
    dest.contextType = 0;
    message.setdestContext(dest);
    sAliasName alias{};
    alias.set("ctigate_G1");
    message.setsourceAliasName(alias);
    message.setcallSide(callSide);
    VArray flat;
    message.Flatten(flat);
    return CstaSendVytMsgToUce(uceAlias, SRS_UCE_MSG_TYPE, flat.GetBaseAddr(), static_cast<int32_t>(flat.UsedBufferSize()));
}
