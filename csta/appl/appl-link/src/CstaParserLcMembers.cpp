// Line-conference members outside CSTA control: a request on a connection
// of a device without CSTA service reaches the call through the
// conference's participants.
#include "CstaParserChecks.h"

#include "CstaCallContext.h"
#include "CstaServicesPermittedRules.h"
#include "CstaTrace.h"
#include "CstaUtils.h"
#include "CtigateRequestFields.h"
#include "CstaVString.h"
#include "CtigateLcsAppearances.h"
#include "SsalConfData.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int32_t LC_CCFLAG_MATCHED_BY_KEY = 0x80000;
constexpr int32_t LC_CCFLAG2_NON_CSTA_MEMBER = 0x200000;
constexpr unsigned LC_SP_MEMBER = 578;

// Sixteen bytes become 32 upper-case digits. The writes overlap by one, as the next pair covers
// the previous terminator: byte 1 with value 0x0A puts "0A" at text[2] and text[3] and a zero at
// text[4]. The case matters because the result is compared exactly with the request's UID.
std::string lcHex(const uint8_t (&name)[16])
{
    char text[33] = {};
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02X", name[i]);
    return text;
}

// Equality stops at 33 characters, so two longer numbers that agree up to there count as the same.
bool lcSameDn(const char* a, const std::string& b)
{
    return std::strncmp(a, b.c_str(), 33) == 0;
}

bool lcKeysetLine(const SSAL::sParticipant& p)
{
    return p.m_keyset != 0 && p.m_onsExists != 1;
}
} // namespace

// Returns true with ctxId taken from the first participant, in list order, whose lookup yields 0.
// sid goes into the traces and does not steer the choice.
bool CstaParserNonCstaMemberOfClear(const std::string& sid, const unsigned char* rcid, char (&ctxId)[17])
{
    SSAL::sConfData conf;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!CtigateReadCallConference(rcid, conf, participants))
        return false;
    // The device outside CSTA is cleared through the first member that has
    // a context in the call.
    CSTA_INF("Non CSTA LC member %s is participating in confID %d", sid.c_str(), static_cast<int>(conf.m_confId));
    for (const SSAL::sParticipant& p : participants)
    {
        if (cCstaCallContext::getCstaCallContextIDFromReportedID(rcid, p.m_participantDn, ctxId, nullptr, nullptr,
                                                                 false) == 0)
        {
            CSTA_INF("Clear Connection request on LC's member %s context to release the non CSTA LC member %s",
                     p.m_participantDn, sid.c_str());
            return true;
        }
    }
    return false;
}

// Finds sid among the conference's participants, builds a call context for that member, stores it
// and returns its id in ctxId. The key checks come first, so a refused key costs no conference
// read.
bool CstaParserNonCstaMemberOfChange(const std::string& sid, const std::string& dKey, const std::string& uid,
                                     bool sba, const unsigned char* rcid, char (&ctxId)[17])
{
    if (sba && dKey.empty() && isKeyset(sid.c_str()))
    {
        CSTA_ERR("SBA enabled application did not send a keyId for a keyset number. Unknown connection");
        return false;
    }
    if (!dKey.empty())
    {
        char international[64] = {};
        CstaGetInternationalNumFormat(dKey.c_str(), international, nullptr, false, nullptr);
        // The key must already have the form the conversion produces. A key that the conversion
        // would alter is refused, not corrected.
        if (dKey != international)
        {
            CSTA_ERR("Key Id format mismatch. Will not process request");
            return false;
        }
    }
    CSTA_INF("Got Change connection info for non-CSTA subscriber.");
    SSAL::sConfData conf;
    SSAL::SsalList<SSAL::sParticipant> participants;
    if (!CtigateReadCallConference(rcid, conf, participants))
        return false;
    const std::string keyLine = dKey.empty() ? std::string() : ctireq::serviceId(dKey);
    const SSAL::sParticipant* member = nullptr;
    for (const SSAL::sParticipant& p : participants)
    {
        if (!lcSameDn(p.m_cstaParticipantDn, sid))
            continue;
        // A member of this switch is named by its call: the request's UID
        // must be that call's context id (a request without UID names none).
        if (p.m_onsExists == 0 && lcHex(p.m_callContext.m_name) != uid)
            continue;
        // On a keyset line the participant's own number decides between several entries with the
        // same CSTA number. With a key it must equal the key's service id; without one it must
        // equal the participant's CSTA number, which picks the primary line.
        if (lcKeysetLine(p) && !lcSameDn(p.m_participantDn, dKey.empty() ? std::string(p.m_cstaParticipantDn) : keyLine))
            continue;
        // The pointer refers into participants, so that list must stay unchanged until the context
        // is filled.
        member = &p;
        break;
    }
    if (member == nullptr)
        return false;
    CSTA_INF("Non CSTA LC member %s is participating in confID %d", member->m_participantDn,
             static_cast<int>(conf.m_confId));
    cCstaCallContext c;
    CstaCopyText(c.m_deviceDN, sizeof c.m_deviceDN, sid.c_str());
    std::memcpy(c.m_reportedCallId, rcid, 16);
    CstaCopyText(c.m_uceCallContextId, sizeof c.m_uceCallContextId, lcHex(member->m_callContext.m_name).c_str());
    CstaCopyText(c.m_uceAlias, sizeof c.m_uceAlias, member->m_uceAlias);
    // The raw UID is set under the same condition that made the loop compare it with the request.
    if (member->m_onsExists == 0)
        std::memcpy(c.m_uid, member->m_callContext.m_name, 16);
    // Participant states other than held are stored as connected.
    c.m_connectionState = member->m_participantState == SSAL::SSAL_PARTICIPANT_HELD ? CSTA_HOLD : CSTA_CONNECTED;
    c.m_flags = CCFLAG_LCS_MEMBER;
    // The two flags exclude each other: a keyset line found through its key is marked as such,
    // while a keyset number without that match counts as the primary line.
    if (lcKeysetLine(*member) && !dKey.empty())
    {
        CstaCopyText(c.m_keyId, sizeof c.m_keyId, dKey.c_str());
        CSTA_INF("Keyset found and set : %s", dKey.c_str());
        c.m_flags |= LC_CCFLAG_MATCHED_BY_KEY;
    }
    else if (isKeyset(sid.c_str()))
        c.m_flags |= CCFLAG_KEYSET_PRIMARYLINE;
    c.m_flags2 = LC_CCFLAG2_NON_CSTA_MEMBER;
    c.m_servicesPermitted = ConvertSPParmListToInt(std::vector<unsigned>{LC_SP_MEMBER});
    const int rc = cCstaCallContext::putCstaCallContextIntoSharedMemory(c);
    // Result -7 is accepted like 0. The context id is read from c after the store call, since
    // nothing above fills it.
    if (rc != 0 && rc != -7)
        return false;
    CSTA_INF("Created CstaCtx with id: %s and deviceDN %s.", c.m_cstaCtxId, c.m_deviceDN);
    CstaCopyText(ctxId, sizeof ctxId, c.m_cstaCtxId);
    return true;
}
