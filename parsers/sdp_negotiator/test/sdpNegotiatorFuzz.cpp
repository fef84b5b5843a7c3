// Fuzz target: parse any text into a negotiator, run every text rewrite on it in a
// guarded 20480-byte buffer and the object operations on the parsed result; nothing may
// write past the buffer, crash or leave an unterminated text.
#include "cSdpNegotiator.h"
#include "sdpModifications.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Feeds one input through the text rewrites and then through the parsed object. rewrite() gives
// each call a new copy of the input in a shared static buffer, followed by a pattern of GUARD
// bytes that is checked afterwards, so one rewrite's edits do not reach the next. Scratch values
// such as end, len and codes do carry over from call to call. Input that does not parse stops
// before the object operations; a failed buffer check aborts the process, which the fuzzer records
// as a crash.
constexpr std::size_t GUARD = 64;

void rewrite(const std::string& text, const std::function<void(char*)>& fn)
{
    static char buf[MAX_SDP_PROTOCOL_DATA_SIZE + GUARD];
    std::memset(buf + MAX_SDP_PROTOCOL_DATA_SIZE, 0x7E, GUARD);
    // The caller must have limited text to less than the maximum size: size() + 1 bytes are
    // copied, and one more would already overwrite the guard.
    std::memcpy(buf, text.c_str(), text.size() + 1);
    fn(buf);
    for (std::size_t i = 0; i < GUARD; ++i)
        if (buf[MAX_SDP_PROTOCOL_DATA_SIZE + i] != 0x7E)
            abort(); // written past the buffer
    // The search stops at the usable size, so a zero byte that lies only in or after the guard
    // does not count as a terminator.
    if (memchr(buf, '\0', MAX_SDP_PROTOCOL_DATA_SIZE) == nullptr)
        abort(); // text no longer terminated within the buffer
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // Assigning the string's own c_str() cuts it at the first zero byte, so size() agrees with
    // strlen: the bytes a, b, 0, c become "ab". rewrite() relies on that for its copy.
    text = text.c_str();
    // Longer input is shortened and not rejected; one byte is kept back for the terminating NUL.
    if (text.size() >= MAX_SDP_PROTOCOL_DATA_SIZE)
        text.resize(MAX_SDP_PROTOCOL_DATA_SIZE - 1);

    // The remaining 16 entries are zero, the value that stands for an empty codec slot.
    const uint8_t list[20] = {1, 3, 29, 10};
    unsigned char codes[26] = {};
    uint16_t end = 0;
    int len = 0;
    sSdpParsedData parsed{};
    parsed.audioCodec[0] = 3;
    const sSdpPrecondions pre[] = {{2, 0, 0, 1, 3}, {1, 1, 0, 0, 2}};
    rewrite(text, [&](char* t) { sdpModifications::sdpRemoveCodecs(t, list); });
    rewrite(text, [&](char* t) { sdpModifications::sdpCodecsReordering(t, list); });
    // The address of end is passed here, and the calls below use the same variable, so they work
    // with an offset that came from an earlier rewrite.
    rewrite(text, [&](char* t) { sdpModifications::sdpIncVersion(t, &end); });
    rewrite(text, [&](char* t) { sdpModifications::sdpReplaceVersionNumberLong(t, 123456789012345LL, end); });
    rewrite(text, [&](char* t) { sdpModifications::sdpModifyOLine(t, "2001:db8::1", end); });
    rewrite(text, [&](char* t) { sdpModifications::sdpModifyCLines(t, "2001:db8::1:2:3"); });
    rewrite(text, [&](char* t) { sdpModifications::sdpModifyCLinesAllLines(t, "10.0.0.1"); });
    rewrite(text, [&](char* t) { sdpModifications::sdpBuild2mLineSDP(t); });
    rewrite(text, [&](char* t) { sdpModifications::sdpSetMediaTransportType(t, "RTP/SAVP", "RTP/AVP", {"audio", "video"}); });
    // Removal and restoring share one lambda because the second call needs both the shortened text
    // and the record that the first one left in codes. The record is cleared first so that no
    // older entries are replayed.
    rewrite(text, [&](char* t) {
        std::memset(codes, 0, sizeof codes);
        sdpModifications::sdpRemoveSecurity(t, codes, end, true);
        sdpModifications::sdpReplaceTransProtocol(t, codes, end, true);
    });
    rewrite(text, [&](char* t) {
        std::memset(codes, 0, sizeof codes);
        sdpModifications::sdpRemoveMline(t, codes, end, "RTP/AVP", true);
    });
    rewrite(text, [&](char* t) {
        std::memset(codes, 0, sizeof codes);
        sdpModifications::sdpRemoveAnat(t, IP_ADDRESS_VERSION_4, codes, end, true);
        sdpModifications::sdpReInsertAnat(t, codes, end, true);
    });
    rewrite(text, [&](char* t) { sdpModifications::sdpApplyAnatAttributes(t); });
    rewrite(text, [&](char* t) { sdpModifications::sdpRemoveICE(t); });
    rewrite(text, [&](char* t) { sdpModifications::sdpRemoveDualStackIce(t); });
    rewrite(text, [&](char* t) { sdpModifications::sdpCreateDummy(t, true, true, false, "10.1.1.1", 6000, len, end, true); });
    rewrite(text, [&](char* t) { sdpModifications::sdpCreateDummy(t, false, true, true, "fd00::1", 6000, len, end, true); });
    rewrite(text, [&](char* t) {
        sdpModifications::sdpSetMediaPort(t, -1, IP_ADDRESS_VERSION_NONE, sdpModifications::SECURITY_EITHER, 65535);
    });
    rewrite(text, [&](char* t) { sdpModifications::sdpReplaceMode(t, 1, 64); });
    rewrite(text, [&](char* t) { sdpModifications::sdpRemoveVideoMedia(t, true); });
    rewrite(text, [&](char* t) { sdpModifications::sdpRemoveMlinesZeroPort(t); });
    rewrite(text, [&](char* t) {
        static char out[MAX_SDP_PROTOCOL_DATA_SIZE];
        sdpModifications::getVideoDescriptions(t, out, sizeof out, true);
    });
    rewrite(text, [&](char* t) { sdpModifications::sdpInsertSilenceSuppression(t, 2, parsed); });
    rewrite(text, [&](char* t) { sdpModifications::sdpInsertEchoCancellation(t, 1, 3); });
    rewrite(text, [&](char* t) { sdpModifications::sdpInsertPrecondions(t, MAX_SDP_PROTOCOL_DATA_SIZE, 1, 2, pre); });
    rewrite(text, [&](char* t) { sdpModifications::sdpDelPreconditions(t); });
    rewrite(text, [&](char* t) { sdpModifications::sdpModifyProfileId(t, 3); });
    rewrite(text, [&](char* t) { sdpModifications::sdpApplyBLine(t, 64); });
    rewrite(text, [&](char* t) { sdpModifications::sdpUpdateSdp(t, text.c_str(), text.c_str(), len, end, true); });
    rewrite(text, [&](char* t) { sdpModifications::correctMLines(text.c_str(), t, false, true); });
    rewrite(text, [&](char* t) {
        // addSDESLine gets a position inside the text, here the line feed before the first m=.
        // Input without such a line skips the call, since strstr then returns null.
        char* m = std::strstr(t, "\nm=");
        if (m != nullptr)
            sdpModifications::addSDESLine(t, m);
    });
    // codes is not cleared here: it still holds what the ANAT pair above left in it.
    rewrite(text, [&](char* t) { sdpModifications::sdpChangeSdpType(t, 5, 4, codes, 0); });

    // The object path: parse, flat copy, queries and a few operations.
    static cSdpNegotiator n;
    // The object is static and keeps its content between inputs, so without clear() one input's
    // result could depend on the one before.
    n.clear();
    if (n.sdpParse(text.c_str(), 0) != 0)
        return 0;
    static cSdpNegotiator copy;
    // Only the used bytes are copied, as a message would carry them. The rest of copy keeps bytes
    // from an earlier input, so a read beyond the object's own size would meet stale data.
    std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&n), n.getObjectSize());
    copy.isHoldState();
    copy.getSdpBestEffortSrtpType();
    copy.sdpIncVersion();
    char* line = nullptr;
    int l = 0;
    copy.getOLine(line, l);
    delete[] line;
    copy.sdpRemoveIce();
    copy.sdpDisablePort(2);
    copy.sdpReplaceMode(4);
    // Works on n, which the operations on copy did not touch, so the dummy answer starts from the
    // text as parsed.
    n.createDummyAnswer(true, "10.1.1.1", 6000);
    const unsigned char ulaw[] = {3};
    n.sdpRestrictAudioCodecsTo(ulaw, 1, false);
    return 0;
}
