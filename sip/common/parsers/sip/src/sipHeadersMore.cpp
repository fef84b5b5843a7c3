// Privacy, Replaces, Subscription-State, Reason and Warning headers.
#include "headerFields.h"
#include "spiTrace.h"
#include "spiParseFirst.h"
#include "spiQuery.h"
#include "spiCommon.h"

sReason_list_spi::~sReason_list_spi()
{
    spiDeleteAll(items);
}

sWarning_list_spi::~sWarning_list_spi()
{
    spiDeleteAll(items);
}

uint32_t cSip::parsePrivacy()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sPrivacy_spi& rec = m_pi->privacyHdr;
    return parseFirstAs<sipp_privacy>(
        rec, 85, SIPP_PRIVACY, SPI_TRC_ENTRY_EXIT, "Privacy parsing failed", 1, nullptr,
        [&](const sipp_privacy& o, uint64_t) {
            rec.present = 1;
            rec.privacyBits = static_cast<uint8_t>((o.header ? 1 : 0) | (o.session ? 2 : 0) | (o.user ? 4 : 0) |
                                                   (o.none ? 8 : 0) | (o.critical ? 16 : 0) | (o.id ? 32 : 0));
        });
}

bool cSip::privacyExists() { SPI_QUERY_INDEXED(privacyHdr, parsePrivacy, 85, spiAbsentMarked); }

uint32_t cSip::parseReplaces()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sReplaces_spi_t& rec = m_pi->replaces;
    return parseFirstAs<sipp_replaces>(
        rec, SIP_TOKEN_REPLACES, SIPP_REPLACES, SPI_TRC_ENTRY_EXIT, "Replaces parsing failed", 1, nullptr,
        [&](const sipp_replaces& o, uint64_t e) {
            rec.present = 1;
            setParmText(rec.callIdText, o.callId);
            rec.earlyOnly = o.earlyOnly ? 1 : 0;
            setParmText(rec.toTag, o.toTag);
            setParmText(rec.fromTag, o.fromTag);
            rec.rawValue = headerValue(e);
        });
}

bool cSip::replacesExists() { SPI_QUERY_INDEXED(replaces, parseReplaces, SIP_TOKEN_REPLACES, spiAbsentMarked); }

uint32_t cSip::parseSubState()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sSubState_spi_t& rec = m_pi->subState;
    return parseFirstAs<sipp_sub_state>(
        rec, 117, SIPP_SUB_STATE, SPI_TRC_ENTRY_EXIT, "Subscription-State parsing failed",
        1, "Subscription-State does not exist",
        [&](const sipp_sub_state& o, uint64_t e) {
            rec.present = 1;
            rec.state = o.state.token;
            rec.reason = o.reason.token;
            rec.hasExpires = o.hasExpires ? 1 : 0;
            rec.expires = o.expires;
            rec.rawValue = headerValue(e);
        });
}

bool cSip::subStateExists() { SPI_QUERY_INDEXED(subState, parseSubState, 117, spiAbsentMarked); }

uint32_t cSip::parseReason()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sReason_list_spi& rec = m_pi->reasonHdr;
    rec.parsed = 1;
    recordHeader(98);
    int count = 0;
    for (uint64_t e = findHeader(98); e != 0 && count < 5; e = findHeader(98, e))
    {
        sipp_reason o;
        sipp_obj_init(&o, SIPP_REASON, m_pi->nbbCtx);
        if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_REASON, &o, m_pi->nbbCtx) == SIP_RC_OK)
        {
            auto* item = new sReasonEntry_spi;
            item->protocol = o.protocol.token;
            setParmText(item->cause, o.cause);
            setParmText(item->text, o.text);
            item->rawValue = headerValue(e);
            for (const sipp_hdr* h = sipp_header_first(&o.params); h != nullptr; h = sipp_header_next(&o.params, h))
            {
                if (!item->otherParams.empty())
                    item->otherParams += ';';
                item->otherParams += parmText(h->name);
                if (h->value.length != 0)
                    item->otherParams += "=" + parmText(h->value);
            }
            rec.items[count++] = item;
        }
        else
        {
            m_pi->errCode = -2;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Reason parsing failed. Ignore it.");
        }
        sipp_obj_term(&o, SIPP_REASON, m_pi->nbbCtx);
    }
    rec.count = count;
    rec.present = count > 0 ? 1 : 0;
    return 0;
}

bool cSip::reasonExists() { SPI_QUERY_INDEXED(reasonHdr, parseReason, 98, spiAbsentReason); }

uint32_t cSip::parseWarning()
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Warning header parsing");
    sWarning_list_spi& rec = m_pi->warning;
    rec.parsed = 1;
    rec.count = 0;
    uint64_t e = findHeader(125);
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Found ? offset=%d", static_cast<int>(e));
    for (; e != 0 && rec.count < 5; e = findHeader(125, e))
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Value ? value_hdr=%d", static_cast<int>(e));
        sipp_warning o;
        sipp_obj_init(&o, SIPP_WARNING, m_pi->nbbCtx);
        const int rc = sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_WARNING, &o, m_pi->nbbCtx);
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Parsed");
        if (rc == SIP_RC_OK)
        {
            auto* item = new sWarningEntry_spi;
            item->code = o.code.token;
            setParmText(item->agent, o.agent);
            setParmText(item->text, o.text);
            rec.items[rec.count++] = item;
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Parsed Warning warning_code=%d, warning_agent=%s,warning_text=%s",
                      static_cast<int>(item->code), item->agent.c_str(), item->text.c_str());
        }
        else
        {
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Warning header parsing failed, rc = %d", rc);
        }
        sipp_obj_term(&o, SIPP_WARNING, m_pi->nbbCtx);
    }
    rec.present = rec.count > 0 ? 1 : 0;
    return 0;
}

bool cSip::warningExists()
{
    if (m_pi == nullptr)
        return false;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Parsing Warning header");
    if (!m_pi->warning.parsed)
    {
        sWarning_list_spi& rec = m_pi->warning;
        if (spiHeaderAbsent(m_pi, 125))
        {
            // As parseWarning leaves it for an absent header.
            rec.parsed = 1;
            rec.count = 0;
            rec.present = 0;
        }
        else
        {
            parseWarning();
        }
    }
    return m_pi->warning.present != 0;
}
