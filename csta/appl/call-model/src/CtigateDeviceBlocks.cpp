// The device blocks of the requests.
#include "CtigateDeviceBlocks.h"

#include "CstaXml.h"
#include "CtigateRequestFields.h"

#include <cstring>

namespace
{
const sCtigateDeviceBlocks g_deviceBlocks[] = {
    {"MakeCall", "calledDirectoryNumber", "callingDevice", ""},
    {"GroupPickupCall", "", "newDestination", ""},
    {"JoinCall", "activeCall/deviceID", "joiningDevice", ""},
    {"CallBackNonCallRelated", "originatingDevice", "targetDevice", ""},
    {"CancelCallBack", "originatingDevice", "targetDevice", ""},
    {"DeflectCall", "callToBeDiverted/deviceID", "newDestination", ""},
    {"ConsultationCall", "existingCall/deviceID", "consultedDevice", ""},
    {"SingleStepTransferCall", "activeCall/deviceID", "transferredTo", ""},
    {"AlternateCall", "heldCall/deviceID", "", "activeCall/deviceID"},
    {"ReconnectCall", "heldCall/deviceID", "", "activeCall/deviceID"},
    {"TransferCall", "heldCall/deviceID", "", "activeCall/deviceID"},
    {"ConferenceCall", "heldCall/deviceID", "", "activeCall/deviceID"},
    {"AcceptCall", "callToBeAccepted/deviceID", "", ""},
    {"AnswerCall", "callToBeAnswered/deviceID", "", ""},
    {"AssociateData", "existingCall/deviceID", "", ""},
    {"CallBackCallRelated", "callBackConnection/deviceID", "", ""},
    {"ChangeConnectionInformation", "connection/deviceID", "", ""},
    {"ClearConnection", "connectionToBeCleared/deviceID", "", ""},
    {"GenerateDigits", "connectionToSendDigits/deviceID", "", ""},
    {"HoldCall", "callToBeHeld/deviceID", "", ""},
    {"RetrieveCall", "callToBeRetrieved/deviceID", "", ""},
    {"SnapshotDevice", "snapshotObject", "", ""},
    {"GetMessageWaitingIndicator", "device", "", ""},
    {"SetMessageWaitingIndicator", "device", "", ""},
    {"GetMicrophoneMute", "device", "", ""},
    {"SetMicrophoneMute", "device", "", ""},
    {"GetSpeakerVolume", "device", "", ""},
    {"SetSpeakerVolume", "device", "", ""},
    {"GetAgentState", "device", "", ""},
    {"SetAgentState", "device", "", ""},
    {"GetDoNotDisturb", "device", "", ""},
    {"SetDoNotDisturb", "device", "", ""},
    {"GetForwarding", "device", "", ""},
    {"SetForwarding", "device", "", ""},
};

// The call-back requests with the originator in the other spelling.
const sCtigateDeviceBlocks g_callBackOtherSpelling[] = {
    {"CallBackNonCallRelated", "orignatingDevice", "targetDevice", ""},
    {"CancelCallBack", "orignatingDevice", "targetDevice", ""},
};
} // namespace

const sCtigateDeviceBlocks* CtigateDeviceBlocksOf(const cElementBase& e)
{
    const char* name = e.GetName();
    if (name == nullptr)
        return nullptr;
    for (const sCtigateDeviceBlocks& b : g_deviceBlocks)
    {
        if (std::strcmp(b.request, name) != 0)
            continue;
        if (std::strcmp(b.main, "originatingDevice") == 0 &&
            std::strcmp(ctireq::callBackOriginatorPath(e), b.main) != 0)
            for (const sCtigateDeviceBlocks& other : g_callBackOtherSpelling)
                if (std::strcmp(other.request, name) == 0)
                    return &other;
        return &b;
    }
    return nullptr;
}
