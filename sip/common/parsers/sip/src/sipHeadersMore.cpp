// Privacy, Replaces, Subscription-State, Reason and Warning headers.
#include "headerFields.h"
#include "spiTrace.h"

namespace
{
constexpr uint32_t kNoInfo = 0xFFFFFFFFu;

std::string parmText(const sipp_parm& p)
{
    return p.length != 0 ? std::string(p.text, p.length) : std::string();
}
} // namespace

sReason_list_spi::~sReason_list_spi()
{
    for (auto*& e : items)
    {
        delete e;
        e = nullptr;
    }
}

sWarning_list_spi::~sWarning_list_spi()
{
    for (auto*& e : items)
    {
        delete e;
        e = nullptr;
    }
}

uint32_t cSip::parsePrivacy()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sPrivacy_spi& rec = m_pi->privacyHdr;
    rec.parsed = 1;
    recordHeader(85);
    const uint64_t e = findHeader(85);
    if (e == 0)
        return 0;
    sipp_privacy o;
    sipp_obj_init(&o, SIPP_PRIVACY, m_pi->nbbCtx);
    uint32_t rc = 0;
    if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_PRIVACY, &o, m_pi->nbbCtx) == SIP_RC_OK)
    {
        rec.present = 1;
        rec.privacyBits = static_cast<uint8_t>((o.header ? 1 : 0) | (o.session ? 2 : 0) | (o.user ? 4 : 0) |
                                               (o.none ? 8 : 0) | (o.critical ? 16 : 0) | (o.id ? 32 : 0));
    }
    else
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Privacy parsing failed");
        rc = 1;
    }
    sipp_obj_term(&o, SIPP_PRIVACY, m_pi->nbbCtx);
    return rc;
}

bool cSip::privacyExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->privacyHdr.parsed)
        parsePrivacy();
    return m_pi->privacyHdr.present != 0;
}

uint32_t cSip::parseReplaces()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sReplaces_spi_t& rec = m_pi->replaces;
    rec.parsed = 1;
    recordHeader(SIP_TOKEN_REPLACES);
    const uint64_t e = findHeader(SIP_TOKEN_REPLACES);
    if (e == 0)
        return 0;
    sipp_replaces o;
    sipp_obj_init(&o, SIPP_REPLACES, m_pi->nbbCtx);
    uint32_t rc = 0;
    if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_REPLACES, &o, m_pi->nbbCtx) == SIP_RC_OK)
    {
        rec.present = 1;
        rec.callIdText = parmText(o.callId);
        rec.earlyOnly = o.earlyOnly ? 1 : 0;
        rec.toTag = parmText(o.toTag);
        rec.fromTag = parmText(o.fromTag);
        rec.rawValue = headerValue(e);
    }
    else
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Replaces parsing failed");
        rc = 1;
    }
    sipp_obj_term(&o, SIPP_REPLACES, m_pi->nbbCtx);
    return rc;
}

bool cSip::replacesExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->replaces.parsed)
        parseReplaces();
    return m_pi->replaces.present != 0;
}

uint32_t cSip::parseSubState()
{
    if (m_pi == nullptr)
        return kNoInfo;
    sSubState_spi_t& rec = m_pi->subState;
    rec.parsed = 1;
    recordHeader(117);
    const uint64_t e = findHeader(117);
    if (e == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Subscription-State does not exist");
        return 0;
    }
    sipp_sub_state o;
    sipp_obj_init(&o, SIPP_SUB_STATE, m_pi->nbbCtx);
    uint32_t rc = 0;
    if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_SUB_STATE, &o, m_pi->nbbCtx) == SIP_RC_OK)
    {
        rec.present = 1;
        rec.state = o.state.token;
        rec.reason = o.reason.token;
        rec.hasExpires = o.hasExpires ? 1 : 0;
        rec.expires = o.expires;
        rec.rawValue = headerValue(e);
    }
    else
    {
        m_pi->errCode = -2;
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Subscription-State parsing failed");
        rc = 1;
    }
    sipp_obj_term(&o, SIPP_SUB_STATE, m_pi->nbbCtx);
    return rc;
}

bool cSip::subStateExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->subState.parsed)
        parseSubState();
    return m_pi->subState.present != 0;
}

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
        if (sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_REASON, &o, m_pi->nbbCtx) == SIP_RC_OK)
        {
            auto* item = new sReasonEntry_spi;
            item->protocol = o.protocol.token;
            item->cause = parmText(o.cause);
            item->text = parmText(o.text);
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

bool cSip::reasonExists()
{
    if (m_pi == nullptr)
        return false;
    if (!m_pi->reasonHdr.parsed)
        parseReason();
    return m_pi->reasonHdr.present != 0;
}

uint32_t cSip::parseWarning()
{
    if (m_pi == nullptr)
        return kNoInfo;
    SPI_TRACE(SPI_TRC_ENTRY_EXIT, "Warning header parsing");
    sWarning_list_spi& rec = m_pi->warning;
    rec.parsed = 1;
    rec.count = 0;
    for (uint64_t e = findHeader(125); e != 0 && rec.count < 5; e = findHeader(125, e))
    {
        sipp_warning o;
        sipp_obj_init(&o, SIPP_WARNING, m_pi->nbbCtx);
        const int rc = sipm_obj_copy_out(m_pi->msgBuf, sipm_value_parm(e), SIPP_WARNING, &o, m_pi->nbbCtx);
        if (rc == SIP_RC_OK)
        {
            auto* item = new sWarningEntry_spi;
            item->code = o.code.token;
            item->agent = parmText(o.agent);
            item->text = parmText(o.text);
            rec.items[rec.count++] = item;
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
        parseWarning();
    return m_pi->warning.present != 0;
}
