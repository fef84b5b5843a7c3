// Internal: the frame of the parse operations that decode the first header
// of a token as one syntax object. A header that is absent leaves the record
// empty; one that does not parse marks the message with the parse-failure
// code and answers failRc; one that parses is handed to fill.
#pragma once

#include "headerFields.h"
#include "spiTrace.h"

template <typename O, typename R, typename F>
uint32_t cSip::parseFirstAs(R& rec, uint64_t token, int type, unsigned failFlag, const char* failed,
                            uint32_t failRc, const char* absent, F fill)
{
    rec.parsed = 1;
    recordHeader(token);
    const uint64_t e = findHeader(token);
    if (e == 0)
    {
        if (absent != nullptr)
            SPI_TRACE(SPI_TRC_ENTRY_EXIT, "%s", absent);
        return 0;
    }
    O obj;
    sipp_obj_init(&obj, type, m_pi->nbbCtx);
    uint32_t result = 0;
    if (sipm_obj_view_out(m_pi->msgBuf, sipm_value_parm(e), type, &obj, m_pi->nbbCtx) == SIP_RC_OK)
    {
        fill(obj, e);
    }
    else
    {
        m_pi->errCode = -2;
        SPI_TRACE(failFlag, "%s", failed);
        result = failRc;
    }
    sipp_obj_term(&obj, type, m_pi->nbbCtx);
    return result;
}
