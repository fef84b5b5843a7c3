// What only this process holds for a call: the pending event bundle and the
// buffered emergency-location (ALI) responses. The per-call record is kept
// in the replicated context store and may be read by a restarted or standby
// engine, so it holds no address; these objects live here instead, keyed by
// the call's context name. The table belongs to this process: a restarted
// engine starts with an empty table and never follows an old address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "UceBaseMsg.h"

class cCstaEventList;

struct sCstaCallLocal
{
    cCstaEventList* m_eventList = nullptr;          // pending bundle, owned
    std::vector<std::vector<uint8_t>> m_aliResponses;  // buffered ALI responses
    char m_onsDeviceText[2][33] = {};                  // per side: OND of a negative response

    bool holdsOnly(const cCstaEventList* list) const
    {
        return m_eventList == list && m_aliResponses.empty() && m_onsDeviceText[0][0] == '\0' &&
               m_onsDeviceText[1][0] == '\0';
    }
};

// The entry of a call, or null.
sCstaCallLocal* CstaFindCallLocal(const sCommonContextId& call);
// The entry of a call, created when missing.
sCstaCallLocal& CstaCallLocal(const sCommonContextId& call);
// The call ends here: frees its entry with its pending list and buffers (no
// send) and forgets its kept subscriber look-ups (CstaCallLookups.h).
void CstaDropCallLocal(const sCommonContextId& call);
// Frees the call's entry when it holds nothing any more (no pending list, no
// buffers); the call goes on, and its kept look-ups stay with it.
void CstaFreeEmptyCallLocal(const sCommonContextId& call);
// Number of calls with an entry.
size_t CstaCallLocalCount();
// The pending list of the call being processed (UceCurrCtxname), or null.
cCstaEventList* CstaCurrentEventList();
// Sets (or, with null, clears) it; a cleared entry without buffers is freed
// (CstaFreeEmptyCallLocal).
void CstaSetCurrentEventList(cCstaEventList* list);
