// The elements of a device snapshot's answer: the SnapshotDeviceResponse,
// its SnapshotDeviceData segments and the entry that describes one call of
// the device (connection, endpoint, call states, services permitted, media),
// the call states of the other parties of a call, the cross-reference ids
// that tie segments to their response, the desk-phone element and the
// emergency location elements. Main thread only.
#pragma once

#include "CstaAliData.h"
#include "CstaXml.h"
#include "LdpMessages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class cCstaCallContext;

// The location provider's answer carries two such results, at bytes 0 and
// 4504; the shared record has the answer's layout.
static_assert(sizeof(sCstaAliData) == LDP_RESULT_SIZE);
static_assert(offsetof(sCstaAliData, m_dbInfo) == LDP_RES_DB_NAME);
static_assert(offsetof(sCstaAliData, m_dbInfoNumber) == LDP_RES_DB_NUMBER);
static_assert(offsetof(sCstaAliData, m_time) == LDP_RES_TIME);
static_assert(offsetof(sCstaAliData, m_aliKey) == LDP_RES_KEY);
static_assert(offsetof(sCstaAliData, m_trunk) == LDP_RES_TRUNK);
static_assert(offsetof(sCstaAliData, m_rawData) == LDP_RES_DATA);


// Sets each service tag of the list to "true" in its group under the
// servicesPermitted node, all five groups present (62-87 call control,
// 88-92 and 578 call associated, 93-94 media attachment, 95-103 routeing,
// 104-118 voice unit); any other tag is ignored.
void CstaSnapshotSetServices(pugi::xml_node permitted, const std::vector<unsigned>& services);
// The flowDirection text of a flow direction 1-3; null for any other.
const char* CstaSnapshotFlowDirectionText(int direction);

// Entries are added through this element to a response (under
// crossRefIDorSnapshotData/snapshotData) or to a segment (directly under
// snapshotData).
class AddSnapshotDeviceDataHelper
{
public:
    virtual ~AddSnapshotDeviceDataHelper() = default;

    // Appends one call entry. Services are tags; they go into their group
    // of servicesPermitted, others are ignored. A flow direction above 0
    // adds the media service list; the media class is written only when a
    // flag is set. The writer's text is the connection's device and the
    // endpoint's device identifier.
    void AddSnapshotData(std::unique_ptr<DeviceInSFRFormatWriter> writer, const char* callId,
                         const std::vector<std::string>& callStates, const std::vector<unsigned>& services,
                         int flowDirection, bool voice, bool media24, bool media2);

    int entries() const { return m_entries; }
    cElementBase* element() const { return m_element.get(); }

protected:
    AddSnapshotDeviceDataHelper(int tagId, bool response);

    std::unique_ptr<cElementBase> m_element;
    bool m_response;
    int m_entries = 0;
};

class cSnapshotDeviceResponse : public AddSnapshotDeviceDataHelper
{
public:
    // The empty response: SnapshotDeviceResponse with an empty snapshotData.
    cSnapshotDeviceResponse();
    // Segmented answers: the cross-reference id takes the data's place.
    void SetCrossRefId(const char* xref);
    // Vendor element of a mobile-client user's desk phone ("true"/"false").
    void SetdeskPhone(const char* value);
    // A vendor element of the response's private data (by tag) with a text.
    void SetVendorItem(int tag, const char* value);
    // The answer to a digits-to-translate request: the vendor element of
    // the digits holding the translated device's identifier text.
    void SetTranslatedDevice(const char* deviceText);
};

class cSnapshotDeviceData : public AddSnapshotDeviceDataHelper
{
public:
    cSnapshotDeviceData(const char* xref, int segmentId, bool lastSegment);
    void SetLastSegment(bool last);
};

// The call states of a context and of the other parties of its call, in
// the order the snapshot reports them.
void getOtherStates(const cCstaCallContext& ctx, std::vector<std::string>& states, bool sba);
