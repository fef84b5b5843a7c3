// The management portal's conference data as uagate reads it: which
// conferences are SCC conferences (large conferences the portal keeps
// itself), and the conference-info body that one subscriber of a conference
// is to get. Kept as rows of the node database so that every process of the
// node sees what the portal provisioned.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DVPROC
{
// How the portal marks one subscription in a NOTIFY message.
enum eNotifyIndication : int32_t
{
    DVP_SUB_NOTIFY = 0,
    DVP_SUB_NOT_FOUND = 1,
    DVP_REMOVE_TERMINATED = 2,
    DVP_REMOVE_NO_RESOURCE = 3,
    DVP_REMOVE_NOT_FOUND = 4,
};

// One entry of a portal NOTIFY (12 bytes on the wire): the indication, the
// subscription's key and a word of the portal's own, handed on unchanged.
struct sSubscription
{
    int32_t m_indication;
    int32_t m_key;
    int32_t m_data;
};
static_assert(sizeof(sSubscription) == 12);
} // namespace DVPROC

namespace DVPCDAL
{
// True when the conference of that identity is an SCC conference; false for
// an unknown identity or an unreadable database.
bool isSccConference(const char* confId);
// Records (or changes) a conference and whether it is an SCC conference; 0
// done, -1 when the database cannot be written or the identity is empty.
int setConference(const char* confId, bool scc);
// Removes the conference: 0 removed, 1 when it was none, -1 on a failure.
int removeConference(const char* confId);

// Writes into out (room bytes, always terminated) the conference-info body
// for the subscriber of the entry, from the portal's body text. Bodies here
// are the same for every subscriber of a conference: the text is copied,
// cut to the room. The number of characters written.
std::size_t updateXML(const char* body, const DVPROC::sSubscription& entry, char* out, std::size_t room);
} // namespace DVPCDAL
