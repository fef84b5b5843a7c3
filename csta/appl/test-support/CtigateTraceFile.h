// Shared by the tests of the areas of ctigate (csta/appl) that check trace
// lines: ctigate's trace facility written to a file of the test's own with
// the flags given, and the text written to it since a mark.
#pragma once

#include "CstaTrace.h"
#include "OpRtt.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

class cCtigateTraceFile
{
public:
    // Starts tracing under that name with the flags of "CSTA_TRACE" given;
    // false when the facility would not take them.
    bool start(const char* name, unsigned flags)
    {
        OpRttInit(-1, name);
        cstaInitOpRtt();
        if (OpRttSetFacilityMask(OpRttCstaTrid, flags) != 0)
            return false;
        OpRttReopen();
        mark();
        return true;
    }
    // What is written from now on is what since() gives.
    void mark() { m_from = all().size(); }
    std::string since() const
    {
        const std::string text = all();
        return m_from < text.size() ? text.substr(m_from) : std::string();
    }
    // The flags of "CSTA_TRACE_XTRA" (none at start).
    static bool extra(unsigned flags) { return OpRttSetFacilityMask(OpRttCstaTrid2, flags) == 0; }
    // Tracing back to errors only, no extra category.
    static void quiet()
    {
        OpRttSetFacilityMask(OpRttCstaTrid, CSTA_TRC_ERR);
        OpRttSetFacilityMask(OpRttCstaTrid2, 0);
    }

private:
    static std::string all()
    {
        OpRttReopen();
        std::ifstream in(OpRttTraceFilePath());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::size_t m_from = 0;
};
