// Platform trace calls, writing into the process's trace file.
#include "VytTrc.h"
#include "OpLineFile.h"
#include "OpRtt.h"

#include <cstdio>
#include <cstring>

namespace
{
// Longest name taken from the argument (the attach record's name field is 65 bytes).
constexpr std::size_t kMaxName = 64;
} // namespace

VytResult_t VytTrcInit(const char* traceFileId)
{
    if (traceFileId == nullptr || traceFileId[0] == '\0')
        return vytFail(VYT_EINVAL);
    const std::string name(traceFileId, strnlen(traceFileId, kMaxName));
    op::setTraceName(name.c_str(), kMaxName);
    return VytSuccess;
}

VytResult_t VytTrcInit(const VytNmAttachInfo_t* attachRecord)
{
    if (attachRecord == nullptr)
        return vytFail(VYT_EINVAL);
    return VytTrcInit(attachRecord->name);
}

VytResult_t VytTrcDetach()
{
    OpRttReopen();
    return VytSuccess;
}

VytResult_t VytTrcTraceData(int /*channel*/, int /*level*/, const char* text)
{
    if (text == nullptr)
        return vytFail(VYT_EINVAL);
    return op::writeTraceLine(text, std::strlen(text)) ? VytSuccess : vytFail(VYT_ENOENT);
}

VytResult_t VytTrcDumpHex(const void* data, int length, int /*channel*/, int /*level*/)
{
    if (data == nullptr || length < 0)
        return vytFail(VYT_EINVAL);
    char title[64];
    std::snprintf(title, sizeof title, "HEX DUMP %d bytes", length);
    return op::writeHexDump(title, data, static_cast<std::size_t>(length)) == 0 ? VytSuccess
                                                                               : vytFail(VYT_ENOENT);
}
