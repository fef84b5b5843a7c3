// Answer update for a re-offer that keeps address and port, and m= line alignment of
// two descriptions of one leg (RFC 3264 section 8: m= lines correspond by position).
#include "sdpModifications.h"
#include "sdpParserMessage.h"

#include "cNegotTraceManager.h"
#include "sdpText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// Reads the leading digits only, so "49170/2" gives 49170 and an empty port gives 0.
long portOf(const m_line& m)
{
    long v = 0;
    // Once v reaches 1000000 further digits are skipped without being added. The largest result is
    // 9999999, which fits even a 32-bit long.
    for (const char* p = m.port; *p >= '0' && *p <= '9'; ++p)
        if (v < 1000000)
            v = v * 10 + (*p - '0');
    return v;
}

// Port 0 marks a rejected or disabled stream, which must not take part in the port and codec
// checks.
bool isActiveAudio(const mDescription& md)
{
    return md.m.mediaType == SDP_MEDIA_AUDIO && portOf(md.m) != 0;
}

bool containsCodec(const std::vector<uint8_t>& list, uint8_t v)
{
    for (uint8_t c : list)
        if (c == v)
            return true;
    return false;
}

// Encodes a description into the caller's whole-SDP buffer; false when it does not fit.
bool encodeInto(const sDescription& d, char* text)
{
    char err[SDP_ERROR_TEXT_SIZE];
    int len = 0, st = 0;
    char* out = sdp_encode_r(&d, 0, err, &len, &st);
    if (out == nullptr)
        return false;
    // The result is kept in a variable because the encoded text must be freed on both outcomes.
    const bool fits = sdptext::copyBack(text, out);
    std::free(out);
    return fits;
}
} // namespace

// Adapts the last answer to a new offer from the same address and port: codecs no longer offered
// are dropped and an offered video stream is refused. All checks and edits run on decoded copies
// and a work buffer, so answer and oLineEnd change only on success. The answer buffer must hold
// MAX_SDP_PROTOCOL_DATA_SIZE bytes. length is set even when a later check fails.
uint16_t sdpModifications::sdpUpdateSdp(char* answer, const char* oldOffer, const char* newOffer, int& length,
                                        uint16_t& oLineEnd, bool newOLine)
{
    if (answer == nullptr || oldOffer == nullptr || newOffer == nullptr)
        return 1;
    length = static_cast<int>(std::strlen(answer));
    tSdpDescriptionPtr ans = sdp_newDescription(), oldO = sdp_newDescription(), newO = sdp_newDescription();
    if (!ans || !oldO || !newO)
        return 1;
    char err[SDP_ERROR_TEXT_SIZE];
    // Pairs each input with its target and error text so that one loop decodes all three, stopping
    // at the first malformed one.
    const struct
    {
        sDescription* d;
        const char* text;
        const char* what;
    } inputs[] = {{ans.get(), answer, "The sdpAnswer is malformed, exiting."},
                  {oldO.get(), oldOffer, "The oldSdpOffer is malformed, exiting."},
                  {newO.get(), newOffer, "The newSdpOffer is malformed, exiting."}};
    for (const auto& in : inputs)
        if (sdp_decodeOpt_r(in.d, in.text, 0, err, false, nullptr, nullptr) != 0)
        {
            SDPN_TRACE(SDPN_ERROR, "%s", in.what);
            SDPN_TRACE(SDPN_ERROR, "%s", err);
            return 1;
        }

    // Only session level addresses are compared, and only if both offers have one; an offer with
    // c= lines just in its media sections passes here.
    const char* oldAddr = sdp_CgetAddress(&oldO->c, 0);
    const char* newAddr = sdp_CgetAddress(&newO->c, 0);
    if (oldAddr != nullptr && newAddr != nullptr && oldAddr[0] != '\0' && newAddr[0] != '\0' &&
        strcasecmp(oldAddr, newAddr) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Different IPs between the two Offers. Exiting");
        return 1;
    }

    // Port of the first active audio section, or empty if there is none. An empty value then
    // matches only a new offer that has no active audio either.
    char oldPort[7] = "";
    for (int i = 0; i < sdp_getNoOfMDs(oldO.get()); ++i)
        if (isActiveAudio(oldO->md[i]))
        {
            std::snprintf(oldPort, sizeof oldPort, "%s", oldO->md[i].m.port);
            break;
        }
    char newPort[7] = "";
    int newActive = 0;
    std::vector<uint8_t> newCodecs;
    const mDescription* newVideo = nullptr;
    for (int i = 0; i < sdp_getNoOfMDs(newO.get()); ++i)
    {
        const mDescription& md = newO->md[i];
        if (md.m.mediaType == SDP_MEDIA_VIDEO && newVideo == nullptr)
            newVideo = &md;
        if (!isActiveAudio(md))
            continue;
        ++newActive;
        // With several active sections the last port remains here; such an offer is refused
        // further down in any case.
        std::snprintf(newPort, sizeof newPort, "%s", md.m.port);
        for (int f = 0; f < sdp_MgetNoOfFormats(&md.m); ++f)
        {
            // Codecs are compared by converted value and not by format number, since a dynamic
            // payload number can mean different codecs in two descriptions. A value of 0 is left
            // out of the list.
            const uint8_t v = sdpParserMessage::convertCodec(md.m.format[f], md.a);
            if (v != 0)
                newCodecs.push_back(v);
        }
    }
    if (strcasecmp(oldPort, newPort) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Different ports between the two Offers. Exiting.");
        return 1;
    }
    if (newActive > 1)
    {
        SDPN_TRACE(SDPN_ERROR, "More than one active non-secure audio m lines found in new offer. Exiting.");
        return 1;
    }

    int answerActive = 0;
    mDescription* audio = nullptr;
    bool answerVideo = false;
    for (int i = 0; i < sdp_getNoOfMDs(ans.get()); ++i)
    {
        mDescription& md = ans->md[i];
        // The substring also matches longer names such as RTP/SAVPF. A secure section with port 0
        // is tolerated because it is disabled.
        if (std::strstr(md.m.transport, "RTP/SAVP") != nullptr && portOf(md.m) != 0)
        {
            SDPN_TRACE(SDPN_ERROR, "The sdpAnswer contains security. Cannot update the SDP.");
            return 1;
        }
        if (md.m.mediaType == SDP_MEDIA_VIDEO)
            answerVideo = true;
        if (isActiveAudio(md))
        {
            ++answerActive;
            // Points into ans and holds the last active section; the count check below makes sure
            // it is the only one before it is edited.
            audio = &md;
        }
    }
    // Both lists are filled together, so the same index gives the codec value and its format text.
    std::vector<uint8_t> answerCodecs;
    std::vector<std::string> answerFormats;
    if (audio != nullptr)
        for (int f = 0; f < sdp_MgetNoOfFormats(&audio->m); ++f)
        {
            const uint8_t v = sdpParserMessage::convertCodec(audio->m.format[f], audio->a);
            if (v != 0)
            {
                answerCodecs.push_back(v);
                answerFormats.emplace_back(audio->m.format[f]);
            }
        }
    // 0 stands for no usable codec. newCodecs holds no 0, so an answer without active audio or
    // without a convertible format is refused by the next check.
    const uint8_t firstAnswerCodec = answerCodecs.empty() ? 0 : answerCodecs[0];
    if (newCodecs.empty() || !containsCodec(newCodecs, firstAnswerCodec))
    {
        SDPN_TRACE(SDPN_ERROR, "The first codec in the sdpAnswer is not present to the SDP Offer.");
        return 1;
    }
    if (answerActive > 1)
    {
        SDPN_TRACE(SDPN_ERROR, "More than one active non-secure audio m lines found in answer. Exiting.");
        return 1;
    }

    // The first codec was just found in the offer, so at least one format survives. Formats that
    // convert to 0 are not in answerCodecs and therefore stay as well.
    std::vector<std::string> removeFormats;
    for (std::size_t i = 0; i < answerCodecs.size(); ++i)
        if (!containsCodec(newCodecs, answerCodecs[i]))
            removeFormats.push_back(answerFormats[i]);

    // Edits go to this copy, so a later failure leaves the caller's answer as it was.
    char work[MAX_SDP_PROTOCOL_DATA_SIZE];
    std::snprintf(work, sizeof work, "%s", answer);
    if (!removeFormats.empty() && audio != nullptr)
    {
        // The word may be the start of a longer value and need not end at len, so the length is
        // compared too. This keeps format "10" from matching "101".
        auto removed = [&](const char* word, std::size_t len) {
            for (const std::string& f : removeFormats)
                if (f.size() == len && std::strncmp(f.c_str(), word, len) == 0)
                    return true;
            return false;
        };
        int nf = 0;
        for (int f = 0; f < sdp_MgetNoOfFormats(&audio->m); ++f)
            if (!removed(audio->m.format[f], std::strlen(audio->m.format[f])))
            {
                // Closes gaps in place: with formats 8, 18, 0 and 18 removed, 0 moves from slot 2
                // to slot 1 and nf ends at 2. The test avoids memcpy onto itself, which is
                // undefined for overlapping memory.
                if (nf != f)
                    std::memcpy(audio->m.format[nf], audio->m.format[f], sizeof audio->m.format[0]);
                ++nf;
            }
        audio->m.noOfFormats = nf;
        int na = 0;
        for (int k = 0; k < sdp_AgetNoOfAs(&audio->a); ++k)
        {
            const sAEntry e = audio->a.entry[k];
            // The values of rtpmap and fmtp start with the format number, so lines of a removed
            // format must go with it. Other attributes are kept.
            const bool codecLine = std::strncmp(e.name, "rtpmap", 6) == 0 || std::strncmp(e.name, "fmtp", 4) == 0;
            if (codecLine && removed(e.value, std::strcspn(e.value, " ")))
                continue;
            audio->a.entry[na++] = e;
        }
        audio->a.count = na;
        // Encoding happens only after a codec was removed; otherwise work keeps the original
        // wording of the answer.
        if (!encodeInto(*ans, work))
            return 1;
    }
    // An answer needs an m= line for an offered stream even when refusing it. Existing video is
    // disabled, missing video is added with port 0.
    if (newVideo != nullptr)
    {
        if (answerVideo)
            sdpDisablePort(work, SDP_MEDIA_BIT_VIDEO, IP_ADDRESS_VERSION_NONE);
        else
        {
            char line[64];
            // An m= line needs at least one format, so the first one offered is repeated although
            // the stream is refused.
            std::snprintf(line, sizeof line, "m=video 0 RTP/AVP %s\r\n", sdp_MgetFormat(&newVideo->m, 0));
            const std::size_t len = std::strlen(work);
            // A missing line end is added first, or the new m= line would continue the last line.
            if ((len > 0 && work[len - 1] != '\n' && !sdptext::append(work, "\r\n")) || !sdptext::append(work, line))
            {
                SDPN_TRACE(SDPN_ERROR, "sdpUpdateAnswer(): the SDP would exceed MAX_SDP_PROTOCOL_DATA_SIZE. Exiting.");
                return 1;
            }
        }
    }
    // A separate variable keeps the caller's oLineEnd untouched if the rewrite fails. The o-line
    // is rewritten only on request and only if the body was subject to a change.
    uint16_t newEnd = oLineEnd;
    if ((!removeFormats.empty() || newVideo != nullptr) && newOLine && sdpModifyOLine(work, nullptr, newEnd) != 0)
    {
        SDPN_TRACE(SDPN_ERROR, "Failed to update the o-line in the sdpAnswer.");
        return 1;
    }
    oLineEnd = newEnd;
    std::snprintf(answer, MAX_SDP_PROTOCOL_DATA_SIZE, "%s", work);
    length = static_cast<int>(std::strlen(answer));
    SDPN_TRACE(SDPN_DETAIL, "Exiting sdpUpdateAnswer()");
    return 0;
}

// Result is -1, 0 or 1 for an old text with more, equally many or fewer media sections than the
// new one, and -2 if either is null or cannot be decoded. Sections with port 0 count too: three
// old against two new gives -1.
int sdpModifications::compareNumberOfMLines(const char* oldText, const char* newText)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering compareNumberOfMLines() method.");
    tSdpDescriptionPtr a = sdp_newDescription(), b = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    if (!a || !b || oldText == nullptr || newText == nullptr ||
        sdp_decodeOpt_r(a.get(), oldText, 0, err, false, nullptr, nullptr) != 0 ||
        sdp_decodeOpt_r(b.get(), newText, 0, err, false, nullptr, nullptr) != 0)
        return -2;
    const int na = sdp_getNoOfMDs(a.get()), nb = sdp_getNoOfMDs(b.get());
    if (na > nb)
    {
        SDPN_TRACE(SDPN_DETAIL, "Old SDP has more m-lines from the new SDP.");
        return -1;
    }
    if (na == nb)
    {
        SDPN_TRACE(SDPN_DETAIL, "Old SDP has the same number of m-lines with the new SDP.");
        return 0;
    }
    SDPN_TRACE(SDPN_DETAIL, "Old SDP has less m-lines than the new SDP.");
    return 1;
}

// Aligns the media sections of text with the reference in one of two ways. With keep and
// matchTransport both set, sections without a counterpart are dropped; in every other combination,
// missing ones are appended. The text is re-encoded in both cases, even if nothing changed.
uint16_t sdpModifications::correctMLines(const char* reference, char* text, bool keep, bool matchTransport)
{
    SDPN_TRACE(SDPN_DETAIL, "Entering compareNumberOfMLines() method.");
    tSdpDescriptionPtr ref = sdp_newDescription(), d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    if (!ref || !d || reference == nullptr || text == nullptr ||
        sdp_decodeOpt_r(ref.get(), reference, 0, err, false, nullptr, nullptr) != 0 ||
        sdp_decodeOpt_r(d.get(), text, 0, err, false, nullptr, nullptr) != 0)
        return 1;
    const int nRef = sdp_getNoOfMDs(ref.get());
    const int nText = sdp_getNoOfMDs(d.get());
    if (keep && matchTransport)
    {
        std::vector<int> kept;
        for (int i = 0; i < nText; ++i)
            for (int r = 0; r < nRef; ++r)
            {
                const mDescription& t = d->md[i];
                const mDescription& rm = ref->md[r];
                if (t.m.mediaType == rm.m.mediaType && std::strcmp(t.m.transport, rm.m.transport) == 0)
                {
                    kept.push_back(i);
                    SDPN_TRACE(SDPN_INFO, "Media to Keep [Type=%d,Port=%s,Transport=%s]", t.m.mediaType, t.m.port,
                               t.m.transport);
                }
            }
        // A list that reaches the limit is not applied, and the sections stay as decoded.
        if (kept.size() < SDP_NEGOTIATOR_MAX_MEDIA)
        {
            // The sections are copied out first, because writing directly into the array could
            // overwrite one that a later index still needs.
            std::vector<mDescription> copies;
            copies.reserve(kept.size());
            for (int i : kept)
                copies.push_back(d->md[i]);
            for (std::size_t i = 0; i < copies.size(); ++i)
                d->md[i] = copies[i];
            d->noOfMDs = static_cast<int>(copies.size());
        }
    }
    else
    {
        std::vector<m_line> add;
        for (int r = 0; r < nRef; ++r)
        {
            const mDescription& rm = ref->md[r];
            bool found = false, sameKindOtherTransport = false;
            for (int i = 0; i < nText; ++i)
            {
                const mDescription& t = d->md[i];
                if (t.m.mediaType != rm.m.mediaType)
                    continue;
                // Without matchTransport the same media kind is enough, so sameKindOtherTransport
                // can become true only when transports are compared.
                if (!matchTransport || std::strcmp(t.m.transport, rm.m.transport) == 0)
                    found = true;
                else
                    sameKindOtherTransport = true;
            }
            if (found)
                continue;
            // A copy, so that clearing the port does not alter the reference.
            m_line part = rm.m;
            // If the reference has audio on RTP/SAVP and the text only on RTP/AVP, the secure line
            // is added with port 0, as a disabled alternative. A kind missing entirely keeps the
            // reference port.
            if (matchTransport && sameKindOtherTransport)
                std::snprintf(part.port, sizeof part.port, "0");
            SDPN_TRACE(SDPN_INFO, "Media to Add [Type=%d,Port=%s,Transport=%s]", part.mediaType, part.port,
                       part.transport);
            add.push_back(part);
        }
        for (const m_line& part : add)
        {
            // The array has a fixed size; lines beyond the limit are left out without an error.
            if (d->noOfMDs >= SDP_NEGOTIATOR_MAX_MEDIA)
                break;
            mDescription& md = d->md[d->noOfMDs++];
            // Cleared so that the new section carries nothing but its m= line: no attributes or
            // connection data come over from the reference.
            std::memset(&md, 0, sizeof md);
            md.m = part;
            SDPN_TRACE(SDPN_INFO, "compareNumberOfMLines() method, adding new m-line.");
        }
    }
    return encodeInto(*d, text) ? 0 : 1;
}

// Null or undecodable text gives false, the same as a wrong count. A single section with port 0
// still counts as one.
bool sdpModifications::isSingleMLineSdp(const char* text)
{
    tSdpDescriptionPtr d = sdp_newDescription();
    char err[SDP_ERROR_TEXT_SIZE];
    return d && text != nullptr && sdp_decodeOpt_r(d.get(), text, 0, err, false, nullptr, nullptr) == 0 &&
           sdp_getNoOfMDs(d.get()) == 1;
}

// Passes on the decoder's status, 0 for success; the error text is dropped. getMLines checks for
// null before calling it.
int sdpModifications::getSdpsDescription(const char* text, sDescription& d)
{
    char err[SDP_ERROR_TEXT_SIZE];
    return sdp_decodeOpt_r(&d, text, 0, err, false, nullptr, nullptr);
}

int sdpModifications::getMLines(const char* text, std::vector<mDescription>& lines)
{
    // Cleared before any check, so a failure up to the decoding leaves the list empty and not with
    // old content.
    lines.clear();
    tSdpDescriptionPtr d = sdp_newDescription();
    if (!d || text == nullptr)
        return 1;
    // A decoding failure is returned with the decoder's own status, while 1 above stands for a
    // null text or a failed allocation.
    const int st = getSdpsDescription(text, *d);
    if (st != 0)
        return st;
    return sdpParserMessage::getMLines(*d, lines);
}
