// Tunnelled SIP data in call-engine messages: the helpers that put SIP
// headers and bodies into a message's tunnelled-data area, and the per-thread
// register through which the SETUP builder collects nested areas.
#pragma once

#include "UcePduInfo.h"

#include <cstdint>
#include <map>
#include <string>

class cSip;

// "Name: value" lines (CRLF each) of the message's headers that the parser
// has no token for, at most the first 10.
std::string sipUnknownHeaderText(cSip* msg);
// The unknown-header text as item 0 (with its NUL), traced; nothing when
// the message has none.
// The release builder reports a failure without the level mark the other
// builders put in front of it.
enum class eUnknownHeaderFailureTrace
{
    eLevelMarked,
    ePlain
};
void sipAddPduUnknownHeaders(cUcePduInfo& pdu, uint32_t& runLength, cSip* msg, bool traced, uint32_t traceId,
                             eUnknownHeaderFailureTrace failure = eUnknownHeaderFailureTrace::eLevelMarked);
// Adds a text with its terminating NUL as one item: PDU_OK, or the add's
// error (PDU_NO_SPACE for a text longer than the area).
int sipAddPduText(cUcePduInfo& pdu, uint32_t& runLength, const std::string& text, uint16_t type);

// Result of checkUcePduForJSON for an area without JSON item.
constexpr int kPduNoJson = -11;
// The JSON text of an area's JSON item: 0 read, the read's error, or
// kPduNoJson when there is no area or no JSON item.
int checkUcePduForJSON(const cUcePduInfo* pdu, std::string& json);

// Adds one item (length used as 16 bits); false (traced) when it did not fit.
bool addDatatoPdu(cUcePduInfo& pdu, const char* data, int length, uint16_t type, uint32_t& runLength);

// The message's Reason headers as one nested item (type 15 holding type 16):
// 0 done or nothing to add, 1 area or message missing, else the add's error.
int sipAddPduReasonHdrInfo(cUcePduInfo* pdu, uint32_t& runLength, cSip* msg);
// The RTP statistics list header as type 69 (at most 2047 bytes): 0 done or
// nothing to add, 1 missing area or message or a value too long, else the
// add's error.
int sipAddPduQoSCdrsHdrInfo(cUcePduInfo* pdu, uint32_t& runLength, cSip* msg);
// Keeps in largest the longest index text of a History-Info value.
void findLargestIndexFromHistroyInfoHeader(std::string& largest, const std::string& value);
// The configured transparent headers (at most the first 10 unknown headers)
// as type 37 in the local area, registered under "SIP_CALL_HISTORY_HEADER";
// runLength is the caller's and never changes. historyIndex receives the
// largest History-Info index seen.
void sipAddPduTransparentHdrInfo(cUcePduInfo& local, uint32_t& runLength, cSip* msg, std::string& historyIndex);

// An entry of the register: the item type and the data it stands for.
struct pduTypeStruct_t
{
    uint32_t m_type;
    const void* m_data;
};
// Orders header tokens by their place in the fixed token list; a token not in
// the list sorts after all of them.
struct cmpStringByPosInVector
{
    bool operator()(const std::string& a, const std::string& b) const;
};
using tPduInfoMap = std::map<std::string, pduTypeStruct_t, cmpStringByPosInVector>;
// The calling process thread's register; emptied by the SETUP forming on
// every way out.
tPduInfoMap& pduInfoMap();
// Registers an entry; a token already present keeps its first entry.
void pduInfoMapInsert(const std::string& token, uint32_t type, const void* data);

// The pass-through headers of an emergency INVITE (Call-Info other than the
// mode's call and incident ids, Resource-Priority in ESRP mode, Spam-Score,
// the Contact's GRUU) as texts registered for the SETUP; the texts of the
// previous build are cleared first.
void sipAddPassThroughHeadersForNG911(cSip* msg);
