// The on-demand rule of the header queries: the query runs the header's
// parse operation the first time and then answers from its record.
#pragma once

#include "headerFields.h"

#define SPI_QUERY(rec, op)          \
    if (m_pi == nullptr)            \
        return false;               \
    if (!m_pi->rec.parsed)          \
        op();                       \
    return m_pi->rec.present != 0

// Most queries ask for a header the message does not carry. The framing's
// header index tells that at once: the query then sets the record as its
// parse operation sets it for an absent header (the `absent` step below),
// without running it. The parse operations trace what they do, so while a
// trace line of the parser may be wanted the operation itself runs.
#define SPI_QUERY_INDEXED(rec, op, token, absent)                 \
    if (m_pi == nullptr)                                          \
        return false;                                             \
    if (!m_pi->rec.parsed)                                        \
    {                                                             \
        if (spiHeaderAbsent(m_pi, token))                         \
            absent(m_pi, m_pi->rec, token);                       \
        else                                                      \
            op();                                                 \
    }                                                             \
    return m_pi->rec.present != 0

// No header of the token in the message (as cSip::findHeader finds the
// first one), and no trace line of the parser wanted.
inline bool spiHeaderAbsent(const cSipParserInfo* pi, uint64_t token)
{
    return OpRttSipParserTraceTrid < 0 &&
           (pi->msgBuf == nullptr || pi->parseStruct.hdr_first[token <= SIP_TOKEN_COUNT ? token : SIP_TOKEN_COUNT] == 0);
}

// What each shared parse operation leaves in its record, and in the error
// record, when the message has no header of the token.
inline void spiRecordHeader(cSipParserInfo* pi, uint64_t token)
{
    pi->errHeader = token;
    pi->errCode = 0;
}
// cSip::parseOption
inline void spiAbsentOption(cSipParserInfo* pi, sOption_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    rec.count = 0;
    spiRecordHeader(pi, token);
    rec.present = 0;
}
// cSip::parseInteger (and cSip::parseRetryAfter, which copies its result)
template <typename R>
inline void spiAbsentInteger(cSipParserInfo* pi, R& rec, uint64_t token)
{
    rec.parsed = 1;
    rec.present = 0;
    rec.value = 0;
    spiRecordHeader(pi, token);
}
// cSip::parseText, cSip::parseFirstAs and cSip::parseSchemeHeader
// (authorization and challenge headers)
template <typename R>
inline void spiAbsentMarked(cSipParserInfo* pi, R& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
}
// cSip::parseNameAddrHdr
inline void spiAbsentNameAddrHdr(cSipParserInfo* pi, sNameAddrHdr_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
    if (rec.value != nullptr)
        rec.present = 1;
}
// cSip::parseNameAddrList
inline void spiAbsentNameAddrList(cSipParserInfo* pi, sNameAddrList_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
    rec.count = 0;
    rec.present = 0;
}
// parseIdentity of the P-Asserted-Identity and P-Preferred-Identity headers
inline void spiAbsentIdentity(cSipParserInfo* pi, sIdentity_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
    rec.present = (rec.sipIdentity != nullptr || rec.telIdentity != nullptr) ? 1 : 0;
}
// cSip::parseMedia
inline void spiAbsentMedia(cSipParserInfo* pi, sMedia_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
    rec.count = 0;
    rec.present = 0;
}
// cSip::parseReason
inline void spiAbsentReason(cSipParserInfo* pi, sReason_list_spi& rec, uint64_t token)
{
    rec.parsed = 1;
    spiRecordHeader(pi, token);
    rec.count = 0;
    rec.present = 0;
}
// cSip::parseDiversion on a record never filled (no kept entries to reset)
inline bool spiDiversionAbsent(const cSipParserInfo* pi)
{
    return pi->diversion.count == 0 && spiHeaderAbsent(pi, SIP_TOKEN_DIVERSION);
}
