// Writing trace lines: formatted lines, call-trace lines and hex dumps.
#include "OpLineFile.h"
#include "OpRtt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{
// Room for the caller's text once the time stamp is in front of it.
constexpr std::size_t kMaxText = OP_RTT_MAX_LINE - 40;

int writeFormatted(const char* format, va_list args)
{
    const std::string text = op::formatBounded(kMaxText, format, args);
    return op::writeTraceText(text) ? 0 : 1;
}

// 16 bytes a line: "oooo  xx xx ... xx  text".
void hexDump(std::string& out, const unsigned char* data, std::size_t length)
{
    char line[96];
    for (std::size_t off = 0; off < length; off += 16)
    {
        int n = std::snprintf(line, sizeof line, "%04zx ", off);
        for (std::size_t i = 0; i < 16; ++i)
        {
            if (off + i < length)
                n += std::snprintf(line + n, sizeof line - n, " %02x", data[off + i]);
            else
                n += std::snprintf(line + n, sizeof line - n, "   ");
        }
        n += std::snprintf(line + n, sizeof line - n, "  ");
        for (std::size_t i = 0; i < 16 && off + i < length; ++i)
        {
            const unsigned char c = data[off + i];
            line[n++] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        line[n++] = '\n';
        out.append(line, static_cast<std::size_t>(n));
        if (out.size() > kMaxText)
            break;   // the line is cut anyway
    }
}

} // namespace

int op::writeHexDump(const char* title, const void* data, std::size_t length)
{
    std::string text(title);
    text += '\n';
    if (data != nullptr)
        hexDump(text, static_cast<const unsigned char*>(data), length);
    return op::writeTraceText(text) ? 0 : 1;
}

int OpRttPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = writeFormatted(format, args);
    va_end(args);
    return rc;
}

namespace
{
std::atomic<tOpRttCallTraceObserver> g_callTraceObserver{nullptr};
} // namespace

void OpRttSetCallTraceObserver(tOpRttCallTraceObserver observer)
{
    g_callTraceObserver.store(observer);
}

int CommonCallTrace(int traceId, unsigned int flag, int detailed, int /*traceIsOn*/,
                    int /*callTraceId*/, int facility, int /*level*/, const char* format, ...)
{
    // A call under call trace is traced whatever the flags say.
    if (detailed == 0 && OpRttTstFlag(traceId, flag) == 0)
        return 0;
    va_list args;
    va_start(args, format);
    const std::string text = op::formatBounded(kMaxText, format, args);
    va_end(args);
    if (const tOpRttCallTraceObserver observer = g_callTraceObserver.load(); observer != nullptr)
        observer(facility, text.c_str());
    return op::writeTraceText(text) ? 0 : 1;
}

int OpRttCallTracePrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = writeFormatted(format, args);
    va_end(args);
    return rc;
}

int quvTraceRttInit() { return 0; }

int quvTraceRttInit(int* /*facilityId*/) { return 0; }

int quvTraceRtt(int /*traceId*/, unsigned int /*flag*/, int /*component*/, int /*level*/,
                const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rc = writeFormatted(format, args);
    va_end(args);
    return rc;
}

int quvTraceHexRtt(int /*traceId*/, unsigned int /*flag*/, int /*component*/, int /*level*/,
                   const void* data, std::size_t length)
{
    char title[64];
    std::snprintf(title, sizeof title, "HEX DUMP %zu bytes", length);
    return op::writeHexDump(title, data, length);
}

int quvPrintStartupInfo(const char* name, const char* banner)
{
    char line[512];
    std::snprintf(line, sizeof line, "%s: %s started", name != nullptr ? name : "",
                  banner != nullptr ? banner : "");
    std::printf("%s\n", line);
    std::fflush(stdout);
    return op::writeTraceLine(line, std::char_traits<char>::length(line)) ? 0 : 1;
}

int OpRttRawList(int traceId, unsigned int flags, const sOpRttRawBlock* blocks, int count)
{
    if (OpRttTstFlag(traceId, flags) == 0)
        return 0;
    if (blocks == nullptr || count <= 0)
        return 1;
    int rc = 0;
    for (int i = 0; i < count; ++i)
    {
        char title[64];
        std::snprintf(title, sizeof title, "RAW block %d: %zu bytes", i, blocks[i].length);
        rc |= op::writeHexDump(title, blocks[i].data, blocks[i].data != nullptr ? blocks[i].length : 0);
    }
    return rc;
}

int OpRttResValIntReport(int kind, const char* name, int value)
{
    if (name == nullptr)
        return 1;
    return OpRttPrintf("RESVAL %d %.*s=%d", kind, static_cast<int>(OP_RTT_MAX_NAME), name, value);
}
