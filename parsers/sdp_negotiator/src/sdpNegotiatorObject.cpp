// cSdpNegotiator: default state, text storage (raw or deflate-compressed), flat
// copies and the setters of the parsed data.
#include "cSdpNegotiator.h"

#include "cNegotTraceManager.h"

#include <cstring>
#include <zlib.h>

namespace
{
// Keeps a negotiator object as one flat block: the fixed parsed data, then a text area that holds
// the SDP either raw or as a zlib stream. A compressedSize other than 0 marks the stream;
// setRawSDP picks the form and the readers follow that field. getObjectSize tells how many leading
// bytes are in use, and setObject and compressObject copy just those. clear() sets the defaults
// that isParsedDataInitialized() compares with, so a changed default has to change in both.
constexpr unsigned int FIXED_PART = sizeof(sSdpParsedData);
constexpr unsigned int OBJECT_SIZE = sizeof(cSdpNegotiator);
// Marks a free period slot. It is written with memset, so it must stay a one-byte value.
constexpr uint8_t PERIOD_NOT_GIVEN = 0xFF;
// This lies outside the port range, so that port 0 remains a real value.
constexpr uint32_t PORT_NOT_SET = 0xFFFFFFFF;
} // namespace

void cSdpNegotiator::clear()
{
    m_data.compressedSize = 0;
    // The padding is zeroed because the object is copied out as plain bytes, and old memory
    // contents would go along.
    std::memset(m_data.padding0, 0, sizeof m_data.padding0);
    initSdpDescriptor();
    initAudioCodecs();
    initPacketizationPeriod();
    m_data.t38MaxBitRate = 0xFFFFFFFF;
    m_data.h264Profile = H264_PROFILE_NONE;
    m_data.mediaType = 0;
    m_data.bandwidth = 0;
    m_data.sdpAttributes = 0;
    m_data.oLineStart = 0;
    m_data.oLineEnd = 0;
    m_data.gainControl = 0;
    std::memset(m_data.padding1, 0, sizeof m_data.padding1);
    m_data.reservedWord = 1;
    m_data.echoCancellation = 0;
    m_data.echoCancelDirection = 0;
    m_data.silenceSuppression = 0;
    m_data.resourceReserve = 0;
    m_data.sessionMode = SDP_MODE_SENDRECV;
    std::memset(m_data.padding2, 0, sizeof m_data.padding2);
    m_data.videoBandwidth = 0;
    m_data.videoMode = SDP_MODE_NONE;
    std::memset(m_text, 0, sizeof m_text);
}

// Bytes behind the used part keep their old contents. Readers stop before them, because the copy
// brings along the NUL or the compressedSize that ends the text.
void cSdpNegotiator::setObject(const cSdpNegotiator& other)
{
    // memcpy must not be given overlapping blocks, so a copy onto itself ends here.
    if (&other == this)
        return;
    std::memcpy(static_cast<void*>(this), &other, other.getObjectSize());
}

unsigned int cSdpNegotiator::getObjectSize() const
{
    // Objects arrive as bytes from other processes: never report more than the object.
    if (m_data.compressedSize != 0)
    {
        const unsigned int n = m_data.compressedSize < SDP_NEGOTIATOR_TEXT_AREA ? m_data.compressedSize
                                                                                : SDP_NEGOTIATOR_TEXT_AREA;
        return FIXED_PART + n;
    }
    const std::size_t len = strnlen(m_text, sizeof m_text);
    // The extra byte is the NUL: a raw text of 300 characters gives FIXED_PART + 301. A text area
    // filled without a NUL would give one byte too many, which the limit below takes off.
    const unsigned int size = FIXED_PART + static_cast<unsigned int>(len) + 1;
    return size < OBJECT_SIZE ? size : OBJECT_SIZE;
}

// Makes a flat copy of the used bytes; nothing is deflated here. The caller owns out and must free
// it with delete[]. One zero byte follows the copy and is not counted in size.
uint16_t cSdpNegotiator::compressObject(unsigned char*& out, unsigned int& size) const
{
    size = getObjectSize();
    out = new unsigned char[size + 1]();
    std::memcpy(out, static_cast<const void*>(this), size);
    return 0;
}

uint16_t cSdpNegotiator::uncompressObject(const unsigned char* in, unsigned int size)
{
    // A size beyond the object would write past it: refused.
    if (in == nullptr || size > OBJECT_SIZE)
        return 1;
    // A shorter block overwrites only its own bytes. The fields are taken as they come, which is
    // why the readers limit compressedSize themselves.
    std::memcpy(static_cast<void*>(this), in, size);
    return 0;
}

uint16_t cSdpNegotiator::setRawSDP(const char* text)
{
    if (text == nullptr)
        return 1;
    const std::size_t n = std::strlen(text);
    // The strict comparison leaves room for the NUL. Longer texts are deflated.
    if (n < SDP_NEGOTIATOR_TEXT_AREA)
    {
        // memmove allows text to point into this object's own m_text.
        std::memmove(m_text, text, n);
        std::memset(m_text + n, 0, sizeof m_text - n);
        m_data.compressedSize = 0;
        return 0;
    }
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        return 1;
    // The NUL goes into the stream too, so that the inflated text is terminated.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
    zs.avail_in = static_cast<uInt>(n + 1);
    zs.next_out = reinterpret_cast<Bytef*>(m_text);
    zs.avail_out = sizeof m_text;
    // The one call has the whole input and all the room there is, so anything but Z_STREAM_END
    // means that the stream did not fit. The object then ends up empty with the result 2, whereas
    // a failed deflateInit leaves it unchanged.
    const int rc = deflate(&zs, Z_FINISH);
    if (rc == Z_STREAM_END)
    {
        m_data.compressedSize = static_cast<uint16_t>(zs.total_out);
        deflateEnd(&zs);
        return 0;
    }
    deflateEnd(&zs);
    std::memset(m_text, 0, sizeof m_text);
    m_data.compressedSize = 0;
    return 2;
}

uint16_t cSdpNegotiator::getRawSDP(char* buffer, std::size_t size) const
{
    if (buffer == nullptr || size == 0)
        return 1;
    buffer[0] = '\0';
    if (m_data.compressedSize == 0)
    {
        std::size_t n = strnlen(m_text, sizeof m_text);
        // size includes the NUL: a raw text that is too long is cut to size - 1 characters and
        // still gives 0.
        if (n >= size)
            n = size - 1;
        std::memcpy(buffer, m_text, n);
        buffer[n] = '\0';
        return 0;
    }
    // Without this limit a compressedSize received from elsewhere could make inflate read past
    // m_text.
    const unsigned int in =
        m_data.compressedSize < SDP_NEGOTIATOR_TEXT_AREA ? m_data.compressedSize : SDP_NEGOTIATOR_TEXT_AREA;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return 1;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_text));
    zs.avail_in = in;
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = static_cast<uInt>(size);
    // Z_STREAM_END comes only when the whole text fitted into buffer. Otherwise the result is 1,
    // and buffer may hold part of the text.
    const int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    // A stream from another process may lack its NUL: the buffer always ends in one.
    buffer[size - 1] = '\0';
    return rc == Z_STREAM_END ? 0 : 1;
}

uint16_t cSdpNegotiator::getSDP(char* buffer, std::size_t size) const
{
    SDPN_TRACE(SDPN_DETAIL, "Building raw SDP buffer.");
    // An object without a text is an error here, while getRawSDP alone would give an empty string
    // and 0.
    if (!isSdpPresent())
    {
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        SDPN_TRACE(SDPN_ERROR, "The raw SDP buffer is empty.");
        return 1;
    }
    return getRawSDP(buffer, size);
}

std::size_t cSdpNegotiator::getRawSdpSize() const
{
    if (m_data.compressedSize == 0)
        return strnlen(m_text, sizeof m_text);
    // The length of a compressed text is not stored, so each call inflates it again. A result of 0
    // can mean no text or one that could not be inflated.
    char buf[MAX_SDP_PROTOCOL_DATA_SIZE];
    if (getRawSDP(buf, sizeof buf) != 0)
        return 0;
    return std::strlen(buf);
}

bool cSdpNegotiator::isSdpPresent() const
{
    return m_data.compressedSize != 0 || m_text[0] != '\0';
}

bool cSdpNegotiator::isParsedDataInitialized() const
{
    // The first slot stands for its whole list, as the setters fill from slot 0 unless given
    // another one.
    return m_data.audioCodec[0] == 0 && m_data.packetizationPeriod[0] == PERIOD_NOT_GIVEN &&
           m_data.address.isZero() && m_data.h264Profile == H264_PROFILE_NONE && m_data.port == PORT_NOT_SET &&
           m_data.mediaType == 0 && m_data.t38MaxBitRate == 0xFFFFFFFF && m_data.bandwidth == 0 &&
           m_data.oLineStart == 0 && m_data.oLineEnd == 0 && m_data.gainControl == 0 && m_data.sdpAttributes == 0 &&
           m_data.echoCancellation == 0 && m_data.echoCancelDirection == 0 && m_data.silenceSuppression == 0 &&
           m_data.resourceReserve == 0 && m_data.sessionMode == SDP_MODE_SENDRECV && m_data.videoBandwidth == 0 &&
           m_data.videoMode == 0;
}

bool cSdpNegotiator::isParsedDataPresent() const
{
    if (!isSdpPresent() && isParsedDataInitialized())
        return false;
    SDPN_TRACE(SDPN_DETAIL, "The isParsedDataPresent() is true.");
    return true;
}

const char* cSdpNegotiator::getIPAddress() const
{
    // One buffer per thread serves every object, so a caller that needs two addresses at once must
    // copy the first.
    static thread_local char text[50];
    return m_data.address.getIPAddressText(text, sizeof text);
}

void cSdpNegotiator::initAudioCodecs()
{
    std::memset(m_data.audioCodec, 0, sizeof m_data.audioCodec);
}

void cSdpNegotiator::initPacketizationPeriod()
{
    std::memset(m_data.packetizationPeriod, PERIOD_NOT_GIVEN, sizeof m_data.packetizationPeriod);
}

void cSdpNegotiator::initSdpDescriptor()
{
    m_data.address.init();
    m_data.port = PORT_NOT_SET;
}

uint16_t cSdpNegotiator::setSdpDescriptor(sSDPDescriptor descriptor)
{
    m_data.address = descriptor.address;
    m_data.port = descriptor.port;
    return 0;
}

// Replaces the whole list. A null input keeps the old list, a count of 0 leaves it empty, and a
// codec above SDP_CODEC_MAX empties it, dropping those already stored.
uint16_t cSdpNegotiator::setAudioCodecs(const unsigned char* codecs, int count)
{
    if (codecs == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Empty audio codecs input. Exiting...");
        return 1;
    }
    initAudioCodecs();
    if (count > MAX_SDP_NEGOTIATOR_AUDIO_CODECS)
        count = MAX_SDP_NEGOTIATOR_AUDIO_CODECS;
    for (int i = 0; i < count; ++i)
    {
        if (codecs[i] > SDP_CODEC_MAX)
        {
            SDPN_TRACE(SDPN_ERROR, "Invalid audio codec (%d) entry", codecs[i]);
            initAudioCodecs();
            return 1;
        }
        m_data.audioCodec[i] = codecs[i];
    }
    return 0;
}

// The result is true for an error and false for success, the reverse of what a caller may expect.
// Slot -1 takes the first slot holding 0: with 8 and 18 stored, the next codec goes into slot 2. A
// full list stays as it is and still gives false.
bool cSdpNegotiator::addAudioCodec(unsigned char codec, int slot)
{
    if (slot > MAX_SDP_NEGOTIATOR_AUDIO_CODECS - 1 || slot < -1)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid slot (%d) entry. MUST not exceed to MAX_SDP_NEGOTIATOR_AUDIO_CODECS", slot);
        return true;
    }
    if (codec > SDP_CODEC_MAX)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid audio codec (%d) entry", codec);
        return true;
    }
    if (slot == -1)
    {
        for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS; ++i)
            if (m_data.audioCodec[i] == 0)
            {
                m_data.audioCodec[i] = codec;
                break;
            }
        return false;
    }
    m_data.audioCodec[slot] = codec;
    return false;
}

// Unlike setAudioCodecs, this does not reset the list first: slots from count onwards keep their
// former periods.
uint16_t cSdpNegotiator::setPacketizationPeriod(const unsigned char* periods, int count)
{
    if (periods == nullptr)
    {
        SDPN_TRACE(SDPN_ERROR, "Empty packetization time input. Exiting...");
        return 1;
    }
    if (count > MAX_SDP_NEGOTIATOR_AUDIO_CODECS)
        count = MAX_SDP_NEGOTIATOR_AUDIO_CODECS;
    for (int i = 0; i < count; ++i)
        m_data.packetizationPeriod[i] = periods[i];
    return 0;
}

// Slot -1 takes the first slot still holding PERIOD_NOT_GIVEN; if there is none, nothing is stored
// and the result is still 0.
uint16_t cSdpNegotiator::setPacketizationPeriod(unsigned char period, int slot)
{
    if (slot > MAX_SDP_NEGOTIATOR_AUDIO_CODECS - 1 || slot < -1)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid slot (%d) entry. MUST not exceed to MAX_SDP_NEGOTIATOR_AUDIO_CODECS", slot);
        return 1;
    }
    if (slot == -1)
    {
        for (int i = 0; i < MAX_SDP_NEGOTIATOR_AUDIO_CODECS; ++i)
            if (m_data.packetizationPeriod[i] == PERIOD_NOT_GIVEN)
            {
                m_data.packetizationPeriod[i] = period;
                break;
            }
        return 0;
    }
    m_data.packetizationPeriod[slot] = period;
    return 0;
}

uint16_t cSdpNegotiator::setEchoCancellation(unsigned char value)
{
    m_data.echoCancellation = value;
    return 0;
}

uint16_t cSdpNegotiator::setEchoCancelDirection(unsigned char value)
{
    m_data.echoCancelDirection = value;
    return 0;
}

// The value 0xFFFFFFFF is the default and so counts as not set in isParsedDataInitialized().
uint16_t cSdpNegotiator::setT38MaxBitRate(unsigned int value)
{
    m_data.t38MaxBitRate = value;
    return 0;
}

uint16_t cSdpNegotiator::setSdpAttributes(unsigned int value)
{
    m_data.sdpAttributes = value;
    return 0;
}

uint16_t cSdpNegotiator::setMediaPort(unsigned int port)
{
    // Port 0 passes, as do 1024 and 65535; 1023 is refused and the old port stays.
    if (port != 0 && (port < 1024 || port > 65535))
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid port number (%d) entry.", static_cast<int>(port));
        return 1;
    }
    m_data.port = port;
    return 0;
}

uint16_t cSdpNegotiator::setGainControl(short value)
{
    m_data.gainControl = value;
    return 0;
}

uint16_t cSdpNegotiator::setMediaType(unsigned int value)
{
    // 63 is still accepted. A refused value leaves the stored one unchanged.
    if (value > 63)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid mediaType entry (%d)", static_cast<int>(value));
        return 1;
    }
    m_data.mediaType = value;
    return 0;
}

uint16_t cSdpNegotiator::setResourceReserve(unsigned char value)
{
    if (value > RESOURCE_RESERVE_3)
    {
        SDPN_TRACE(SDPN_ERROR, "Invalid eResourceReserve entry (%d)", value);
        return 1;
    }
    m_data.resourceReserve = value;
    return 0;
}

uint16_t cSdpNegotiator::setBandwidth(unsigned int value)
{
    m_data.bandwidth = value;
    return 0;
}
