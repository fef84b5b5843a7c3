// A facade for the library's own tests: the call data in a plain record that
// the test reads back directly, traces collected as lines, settings and the
// environment's answers in plain members.
#pragma once

#include "QsigCallData.h"

#include <string>
#include <vector>

class cTestFacade : public cQsigCallDataFacade
{
public:
    cTestFacade() { initQsigCallData(m_data); }

    uint16_t createCRV() const override { return 0x0123; }
    uint16_t getRndNumForAPDUSeg() override { return m_random; }
    bool getCallHoldState() override { return m_held; }
    bool hasMediaData() override { return m_media; }
    void Trace(TraceSeverity severity, const char* text) const override
    {
        m_traces.emplace_back(text != nullptr ? text : "");
        if (isErrorSeverity(severity))
            m_errors.emplace_back(text != nullptr ? text : "");
    }
    void Level1Trace(TraceSeverity, const char* text) const override
    {
        m_traces.emplace_back(std::string("LVL1:") + (text != nullptr ? text : ""));
    }
    bool isAlawSupp() const override { return m_alaw; }
    bool isCouldSend_LN_NI() const override { return false; }
    bool applyNumberModificationForTransit() const override { return m_numberModification; }
    const char* getDisplayCharSet() const override { return m_charSet.c_str(); }
    int getCfgMaxTransitCount() const override { return 5; }
    bool isDisablePathReservationOnTandem() const override { return false; }
    const char* getContactHost() override { return "127.0.0.1"; }
    uint16_t getContactPort() override { return 5060; }
    int whatContactAddrTypeIs() override { return 1; }

    // True when some trace line contains the text.
    bool traced(const std::string& text) const
    {
        for (const std::string& t : m_traces)
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }

    // True when some trace line is exactly the library line
    // "[<level>: <source>_<line>] <text>", whatever the line number.
    bool tracedFrom(const std::string& level, const std::string& source, const std::string& text) const
    {
        const std::string head = "[" + level + ": " + source + "_";
        for (const std::string& t : m_traces)
        {
            if (t.compare(0, head.size(), head) != 0)
                continue;
            std::size_t at = head.size();
            while (at < t.size() && t[at] >= '0' && t[at] <= '9')
                ++at;
            if (at > head.size() && t.compare(at, std::string::npos, "] " + text) == 0)
                return true;
        }
        return false;
    }

    sQsigCallData m_data;
    uint16_t m_random = 0x1234;
    bool m_held = false;
    bool m_media = true;
    bool m_alaw = true;
    bool m_numberModification = false;
    std::string m_charSet = "ISO8859-1";
    mutable std::vector<std::string> m_traces;
    mutable std::vector<std::string> m_errors;

protected:
    sQsigCallData& callData() const override { return const_cast<sQsigCallData&>(m_data); }
};
