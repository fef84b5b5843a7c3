// Library start-up, trace facility, shared empty values and transparency
// switches of the SIP message parser.
#include "headerFields.h"
#include "nbase.h"
#include "spiTrace.h"
#include "sipTraceMask.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#ifdef SPI_HAVE_OP
#include "OpRtt.h"
#endif

int OpRttSipParserTraceTrid = -1;

uint8_t wibSpiIsMsgTrans = 0;
uint8_t wibSpiIsHdrTrans = 0;
uint8_t wibSpiIsBodyTrans = 0;
uint8_t wibSpiIsUnknownHdrTrans = 0;
uint8_t wibSpiIsUnTokenizedHdrTrans = 0;
uint8_t wibSpiIsInHdrTransList[SIP_TOKEN_COUNT];

const char* const wibSpiDummyCStr = "";
const std::string wibSpiDummyString;
const sParam_spi_t wibSpiDummyParam;

bool spiTraceOn(unsigned flag)
{
#ifdef SPI_HAVE_OP
    return OpRttSipParserTraceTrid >= 0 && OpRttTstFlag(OpRttSipParserTraceTrid, flag) != 0;
#else
    (void)flag;
    return false;
#endif
}

void spiTraceLine(const char* format, ...)
{
#ifdef SPI_HAVE_OP
    char line[2048];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    // Transparent bodies are traced whole, SDP included.
    sipMaskSdpSecrets(line, sizeof(line));
    OpRttPrintf("%s", line);
#else
    (void)format;
#endif
}

int wibSpiInit()
{
#ifdef SPI_HAVE_OP
    if (OpRttRegFacility(&OpRttSipParserTraceTrid, "SIP_PARSER") == 0)
    {
        OpRttRegFlag(OpRttSipParserTraceTrid, SPI_TRC_ERROR, "ERROR");
        OpRttRegFlag(OpRttSipParserTraceTrid, SPI_TRC_INFO, "INFO");
        OpRttRegFlag(OpRttSipParserTraceTrid, SPI_TRC_ENTRY_EXIT, "ENTRY_EXIT");
    }
#endif
    if (nbs_initialize() == 0)
    {
        SPI_TRACE(SPI_TRC_ENTRY_EXIT, "NBS_INITIALIZE failed");
        return 1;
    }
    std::memset(wibSpiIsInHdrTransList, 0, sizeof(wibSpiIsInHdrTransList));
    wibSpiIsInHdrTransList[0] = 1;
    return 0;
}

std::string itoa(int value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}
