// SnapshotDevice: the calls of a device, one entry per call context, with
// the call id, the device's connection state and the services it may ask
// for. More than 32 calls are sent in SnapshotDeviceData segments of at most
// 32 entries, tied to the response by a cross-reference id.
#pragma once

#include <cstdint>
#include <string>

struct tsMessageWrapper;
struct sCstaAliData;
struct cFsnDigitsToTranslateResponse;
class AddSnapshotDeviceDataHelper;

class cCstaSnapshotDevice
{
public:
    // The wrapper stays the caller's and must outlive processIncomingMsg.
    explicit cCstaSnapshotDevice(const tsMessageWrapper& wrapper);
    // Answers the request (or refuses it: no device, no CSTA service), or
    // asks another service first (digits to translate, location re-bid).
    void processIncomingMsg();

    static constexpr int ENTRIES_PER_SEGMENT = 32;

    // Whether the device can take part in calls: false when its subscriber
    // data say it is administratively blocked, or when it is connected by
    // registration (connection type 3) and not registered. A device without
    // subscriber or status data counts as in service. A null DN is looked
    // up as the empty DN; a DN is looked up by its first 41 characters.
    static bool deviceInService(const char* dn);

    // The cross-reference ids of segmented answers: "000001" to "999999",
    // then "000001" again. The buffer holds at least 7 characters.
    static void generateCrossRefId(char* buffer);
    // Sets the counter that gives the next id (1 to 1000000).
    static void setCrossRefCounter(uint32_t next);
    // Adds the location elements of one result to a segment; the actual
    // trunk (null when none) goes with acknowledged and XML-refused results.
    static void addAliDBResponse(AddSnapshotDeviceDataHelper& target, const sCstaAliData& ali,
                                 const char* actualTrunk);

    // The feature-status service's translation of the digits a request
    // gave: the translated device to the waiting application, or the
    // private-data error when nothing was translated.
    static void constructDigitsToTranslateResponse(const cFsnDigitsToTranslateResponse& response);

private:
    void constructSnapshotResponse();
    // Asks the feature-status service to translate the request's digits.
    void constructFSNRequestForDigitsToTranslate();
    // An emergency caller's location asked again: the provider's answer
    // decides, or the request is sent and the answer awaited.
    void processLocationRebid();
    void refuse(int category, const char* value) const;
    // The hunt-group pilot's entry (all members busy).
    void addPilotEntry(AddSnapshotDeviceDataHelper& target, bool alwaysConnected) const;
    // The pending location request of this request's key with its answer,
    // null when none.
    const unsigned char* locationAnswer() const;

    const tsMessageWrapper* m_wrapper = nullptr;
    std::string m_device;
    std::string m_invokeId;
    std::string m_digitsToTranslate;
    std::string m_xsmDevice;
    std::string m_rebidData;
    std::string m_actualTrunk;
    int m_connHandle;
};
