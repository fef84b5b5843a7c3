// The library's own lines as the platform trace receives them: while a
// cLibraryLines lives, the signalling manager's facility has its
// information flag on (or every flag off, as asked) and each call-trace
// line written is kept.
#pragma once

#include "OpRtt.h"
#include "sipCmnTrace.h"

#include <string>
#include <vector>

class cLibraryLines
{
public:
    explicit cLibraryLines(bool informationOn = true)
    {
        if (OpRttInternalTraceTrid < 0)
            OpRttRegFacility(&OpRttInternalTraceTrid, "SIP");
        m_savedMask = OpRttFlagsOf(OpRttInternalTraceTrid).mask();
        OpRttSetFacilityMask(OpRttInternalTraceTrid, informationOn ? SIPCMN_TRC_INFO : 0);
        kept().clear();
        OpRttSetCallTraceObserver(&keep);
    }
    ~cLibraryLines()
    {
        OpRttSetCallTraceObserver(nullptr);
        OpRttSetFacilityMask(OpRttInternalTraceTrid, m_savedMask);
    }
    cLibraryLines(const cLibraryLines&) = delete;
    cLibraryLines& operator=(const cLibraryLines&) = delete;

    // The lines written so far that contain the text.
    std::vector<std::string> with(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const sLine& l : kept())
            if (l.m_text.find(text) != std::string::npos)
                found.push_back(l.m_text);
        return found;
    }
    // The facility number the first line with the text was filed under (-1
    // when none).
    int facilityOf(const std::string& text) const
    {
        for (const sLine& l : kept())
            if (l.m_text.find(text) != std::string::npos)
                return l.m_facility;
        return -1;
    }

private:
    struct sLine
    {
        int m_facility;
        std::string m_text;
    };
    static std::vector<sLine>& kept()
    {
        static std::vector<sLine> lines;
        return lines;
    }
    static void keep(int facility, const char* text) { kept().push_back({facility, text != nullptr ? text : ""}); }
    unsigned int m_savedMask = 0;
};
