// The endpoint's propagation record and its translation-row image.
#include "XdmPropagateEndpoint.h"

#include "XdmPropagateRecords.h"

#include <cstddef>
#include <cstring>

namespace XDM
{
// Converts an XLA::Endpoint to a byte image of fixed layout and back, and carries that image in a
// propagation record beside name, addresses and state. Encoder, decoder and defaultEndpointRow
// share the same offsets, so a field moved in one has to move in all three. The record's set
// methods encode a row into m_row, while copying from another record first makes sure that the
// other's row decodes. Numbers are stored in the machine's own byte order. This check stops the
// build when the record's size departs from IMAGE_SIZE.
static_assert(sizeof(XdmPropagateEndpoint_t) == XdmPropagateEndpoint_t::IMAGE_SIZE);

namespace
{
// An alias slot has 136 bytes: a 4-byte tag, 128 bytes of text and a 4-byte type at +132. The 816
// bytes from 148 to the count at 964 hold six slots; the second starts at 148 + 136 = 284 and its
// text at 288.
constexpr std::size_t kAliases = 148;
constexpr std::size_t kAliasSize = 136;
constexpr std::size_t kAliasCount = 964;
// The text fields leave no slack to grow into: 968 + 128 = 1096 is where the next one starts, so
// widening a field means moving those behind it.
constexpr std::size_t kAor = 968;
constexpr std::size_t kIvtg = 1096;
constexpr std::size_t kHomeDn = 1293;
constexpr std::size_t kCountry = 52;
constexpr std::size_t kSubscriberDn = 116;

// Going through memcpy keeps the access valid for any alignment of the image, which is a plain
// byte array.
void rowPut32(unsigned char* image, std::size_t offset, int32_t value) { std::memcpy(image + offset, &value, 4); }
int32_t rowGet32(const unsigned char* image, std::size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, image + offset, 4);
    return value;
}
// A text into its field: zeros after it, cut to size - 1.
void rowPutText(unsigned char* image, std::size_t offset, std::size_t size, const char* text)
{
    // Clearing the whole field first removes the tail of a longer earlier text and supplies the
    // closing zero. A 4-byte field given "1234" ends up as "123" and a zero.
    std::memset(image + offset, 0, size);
    const std::size_t n = text == nullptr ? 0 : ::strnlen(text, size - 1);
    std::memcpy(image + offset, text, n);
}
// Searches only within the field's own size. rowText relies on this check, since it returns a bare
// pointer without a length.
bool rowTerminated(const unsigned char* image, std::size_t offset, std::size_t size)
{
    return std::memchr(image + offset, '\0', size) != nullptr;
}
const char* rowText(const unsigned char* image, std::size_t offset) { return reinterpret_cast<const char*>(image + offset); }

// The fields a fresh row image holds.
void defaultEndpointRow(unsigned char* image)
{
    // Starts from zeros and then sets the fields whose default is something else. The constructor
    // uses it so that a record has a defined row before the first set.
    std::memset(image, 0, XDM_ENDPOINT_ROW_SIZE);
    image[8] = 1;
    // In the encoder's terms these are m_endpointType, m_accountAuth, m_ice, m_aei,
    // m_sipUaForkingSupport and m_srtpMode.
    for (std::size_t offset : {4u, 24u, 92u, 96u, 108u, 112u})
        rowPut32(image, offset, -1);
    rowPut32(image, 36, 1);
    for (std::size_t i = 0; i < XLA::XLA_MAX_ALIASES; ++i)
    {
        rowPut32(image, kAliases + i * kAliasSize, 1);
        rowPut32(image, kAliases + i * kAliasSize + 132, -1);
    }
}
} // namespace

// Overwrites fields in place instead of starting from a blank image. Bytes without a source here,
// such as 9 to 11, 64 to 67 and 104 to 107, keep what they held, so pass an image that has already
// been filled.
void xdmEndpointRowImage(const XLA::Endpoint& row, unsigned char* image)
{
    const XLA::EndpointData& d = row.m_data;
    rowPut32(image, 0, static_cast<int32_t>(row.m_epId));
    rowPut32(image, 4, row.m_endpointType);
    image[8] = d.m_registered ? 1 : 0;
    rowPut32(image, 12, row.m_clusterNodeId);
    rowPut32(image, 16, row.m_signalingId);
    rowPut32(image, 20, d.m_associatedEpId);
    rowPut32(image, 24, d.m_accountAuth);
    rowPut32(image, 28, d.m_epProfileId);
    rowPut32(image, 32, d.m_maxSess);
    rowPut32(image, 36, static_cast<int32_t>(d.m_attributes));
    rowPut32(image, 40, static_cast<int32_t>(d.m_attributes2));
    rowPut32(image, 44, static_cast<int32_t>(d.m_attributes3));
    rowPut32(image, 48, row.m_timeToLive);
    // A code whose fourth place is not zero is replaced as a whole; rowPutText alone would cut it
    // to three characters, which could pass for a different code.
    rowPutText(image, kCountry, 4, d.m_countryCode[3] == '\0' ? d.m_countryCode : "");
    rowPut32(image, 56, d.m_origMaxSess);
    rowPut32(image, 60, d.m_termMaxSess);
    rowPut32(image, 68, d.m_srtp);
    rowPut32(image, 72, d.m_sdesSupport);
    rowPut32(image, 76, d.m_anat);
    rowPut32(image, 80, static_cast<int32_t>(d.m_attributes4));
    rowPut32(image, 84, d.m_callSupervisionTime);
    rowPut32(image, 88, d.m_proxyBypassTimer);
    rowPut32(image, 92, d.m_ice);
    rowPut32(image, 96, d.m_aei);
    rowPut32(image, 100, d.m_dtls);
    rowPut32(image, 108, row.m_sipUaForkingSupport);
    rowPut32(image, 112, row.m_srtpMode);
    rowPutText(image, kSubscriberDn, 31, row.m_associatedSubscriberDn.c_str());
    const int32_t count = row.m_aliases.count();
    for (int32_t i = 0; i < XLA::XLA_MAX_ALIASES; ++i)
    {
        const std::size_t at = kAliases + static_cast<std::size_t>(i) * kAliasSize;
        // Slots from count on are not rewritten and may still hold defaults or aliases of an
        // earlier, longer list. The count at 964 tells a reader where to stop.
        if (i < count)
        {
            rowPut32(image, at, 1);
            rowPutText(image, at + 4, 128, row.m_aliases[i].m_text);
            rowPut32(image, at + 132, row.m_aliases[i].m_type);
        }
    }
    rowPut32(image, kAliasCount, count);
    rowPutText(image, kAor, 128, row.m_aor.c_str());
    rowPutText(image, kIvtg, 101, row.m_ivtgNd.c_str());
    rowPutText(image, kHomeDn, 31, row.m_defaultHomeDn.c_str());
}

// Checks the count and each text's closing zero before it decodes anything. On false, row is
// untouched.
bool xdmEndpointRowFromImage(const unsigned char* image, XLA::Endpoint& row)
{
    const int32_t count = rowGet32(image, kAliasCount);
    if (count < 0 || count > XLA::XLA_MAX_ALIASES || !rowTerminated(image, kCountry, 4) ||
        !rowTerminated(image, kSubscriberDn, 31) || !rowTerminated(image, kAor, 128) || !rowTerminated(image, kIvtg, 101) ||
        !rowTerminated(image, kHomeDn, 31))
        return false;
    // Runs after the range check on count, which keeps these slot addresses inside the alias
    // table.
    for (int32_t i = 0; i < count; ++i)
        if (!rowTerminated(image, kAliases + static_cast<std::size_t>(i) * kAliasSize + 4, 128))
            return false;
    // Decoded into a local and assigned at the end, so the caller's row is replaced whole and no
    // earlier content shines through.
    XLA::Endpoint out;
    XLA::EndpointData& d = out.m_data;
    out.m_epId = static_cast<uint32_t>(rowGet32(image, 0));
    // The id is kept in both the endpoint and its data part, although the image stores it once.
    d.m_epId = static_cast<int32_t>(out.m_epId);
    out.m_endpointType = rowGet32(image, 4);
    d.m_registered = image[8] != 0;
    out.m_clusterNodeId = rowGet32(image, 12);
    out.m_signalingId = rowGet32(image, 16);
    d.m_associatedEpId = rowGet32(image, 20);
    d.m_accountAuth = rowGet32(image, 24);
    d.m_epProfileId = rowGet32(image, 28);
    // The image has no field for this; it always carries the session limits, so they are marked as
    // present.
    d.m_sessLimitsPresent = true;
    d.m_maxSess = rowGet32(image, 32);
    d.m_attributes = static_cast<uint32_t>(rowGet32(image, 36));
    d.m_attributes2 = static_cast<uint32_t>(rowGet32(image, 40));
    d.m_attributes3 = static_cast<uint32_t>(rowGet32(image, 44));
    // Derived, not stored on its own: attributes3 of 0x8001 gives true, 0x0001 gives false.
    d.m_vip = (d.m_attributes3 & 0x8000u) != 0;
    out.m_timeToLive = rowGet32(image, 48);
    std::memcpy(d.m_countryCode, image + kCountry, sizeof d.m_countryCode);
    d.m_origMaxSess = rowGet32(image, 56);
    d.m_termMaxSess = rowGet32(image, 60);
    d.m_srtp = static_cast<XLA::EpTramoSrtpSupport>(rowGet32(image, 68));
    d.m_sdesSupport = rowGet32(image, 72);
    d.m_anat = static_cast<XLA::EpAnatSupport>(rowGet32(image, 76));
    d.m_attributes4 = static_cast<uint32_t>(rowGet32(image, 80));
    d.m_callSupervisionTime = rowGet32(image, 84);
    d.m_proxyBypassTimer = rowGet32(image, 88);
    d.m_ice = static_cast<XLA::EpIceSupport>(rowGet32(image, 92));
    d.m_aei = static_cast<XLA::EpAeiSupport>(rowGet32(image, 96));
    d.m_dtls = static_cast<XLA::EpDtlsSupport>(rowGet32(image, 100));
    out.m_sipUaForkingSupport = rowGet32(image, 108);
    out.m_srtpMode = rowGet32(image, 112);
    out.m_associatedSubscriberDn = rowText(image, kSubscriberDn);
    for (int32_t i = 0; i < count; ++i)
    {
        const std::size_t at = kAliases + static_cast<std::size_t>(i) * kAliasSize;
        XLA::Alias alias;
        // The tag word of the slot is not read back; each decoded alias gets 1, the value the
        // encoder writes.
        alias.m_tag = 1;
        std::memcpy(alias.m_text, image + at + 4, ::strnlen(rowText(image, at + 4), XLA::XLA_MAX_ALIAS_LEN));
        alias.m_type = rowGet32(image, at + 132);
        out.m_aliases.add(alias);
    }
    out.m_aor = rowText(image, kAor);
    out.m_ivtgNd = rowText(image, kIvtg);
    out.m_defaultHomeDn = rowText(image, kHomeDn);
    row = out;
    return true;
}

// clear does not touch m_row, so the default row has to be set up separately.
XdmPropagateEndpoint_t::XdmPropagateEndpoint_t()
{
    defaultEndpointRow(m_row);
    clear();
}

// Resets the base part, texts and state but leaves m_row, so a cleared record still carries the
// last row until the next set.
void XdmPropagateEndpoint_t::clear()
{
    XdmBasePropagate_t::clear();
    std::memset(m_name, 0, sizeof m_name);
    std::memset(m_address, 0, sizeof m_address);
    std::memset(m_address2, 0, sizeof m_address2);
    m_state = 0;
    m_timeToLive = 0;
    m_translateFlag = false;
}

bool XdmPropagateEndpoint_t::set(XdmCommandCategoryEnum category, int origin, const XLA::Endpoint& row,
                                 const char* name, const char* address, const char* address2, int16_t state,
                                 int32_t timeToLive, bool translateFlag)
{
    xdmEndpointRowImage(row, m_row);
    // A null text leaves its field as it was.
    xdmPropagateText(m_name, sizeof m_name, name);
    xdmPropagateText(m_address, sizeof m_address, address);
    xdmPropagateText(m_address2, sizeof m_address2, address2);
    m_state = state;
    m_timeToLive = timeToLive;
    m_translateFlag = translateFlag;
    return XdmBasePropagate_t::set(category, origin);
}

bool XdmPropagateEndpoint_t::set(XdmCommandCategoryEnum category, int origin, const XLA::Endpoint& row,
                                 bool translateFlag)
{
    // Passes non-null texts on purpose: a null would leave the name and addresses of an earlier
    // set in the record.
    return set(category, origin, row, "", "", "", 0, 0, translateFlag);
}

// The row whole once it decodes; the texts as the field setter takes them
// (cut to their field, zeros after them).
bool XdmPropagateEndpoint_t::set(const XdmPropagateEndpoint_t& other)
{
    // The decoded row is thrown away; decoding serves as the test. A record that fails it is
    // refused before anything in this one changes.
    XLA::Endpoint check;
    if (!other.row(check))
        return false;
    // The texts are copied out first so that the setter calls below never read from the field they
    // are writing, even when other is this same record.
    char name[sizeof m_name];
    char address[sizeof m_address];
    char address2[sizeof m_address2];
    std::memcpy(name, other.m_name, sizeof name);
    std::memcpy(address, other.m_address, sizeof address);
    std::memcpy(address2, other.m_address2, sizeof address2);
    *this = other;
    xdmPropagateText(m_name, sizeof m_name, name);
    xdmPropagateText(m_address, sizeof m_address, address);
    xdmPropagateText(m_address2, sizeof m_address2, address2);
    return true;
}
} // namespace XDM
