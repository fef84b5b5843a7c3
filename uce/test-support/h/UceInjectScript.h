// The script of the injecting test service (libuceinject): what a test
// asks it to raise into a running call. The script travels as a text body
// in the tunnelled data of a FACILITY addressed to the service's model; the
// service parses the whole script first and raises nothing when a line is
// wrong. One command a line:
//   event <id> <owner>           starts an event: CSTA information (32),
//                                call-management information (37),
//                                multi-way call information (25, 26) or a
//                                monitoring application's operation request
//                                (85), owned by model <owner>; its data area
//                                is zero
//   i8|i16|i32|i64 <at> <value>  writes an integer of that width at byte <at>
//   text <at> <size> <string>    writes the string into a field of <size>
//                                bytes (cut to size - 1, zero-filled)
//   hex <at> <bytes>             writes bytes given as hex digits
//   call <at>                    writes the call's own context id (20 bytes)
// Every write stays inside the event's data area. The service answers its
// sender with a FACILITY whose response code is the number of events
// raised, or minus the number of the first wrong line.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "UceBaseMsg.h"
#include "UceFacility.h"

constexpr int32_t UCE_INJECT_MODEL = 241;

class cUceInjectScript
{
public:
    cUceInjectScript& event(int32_t id, int32_t owner) { return line("event " + num(id) + " " + num(owner)); }
    cUceInjectScript& i8(uint32_t at, int64_t v) { return line("i8 " + num(at) + " " + num(v)); }
    cUceInjectScript& i16(uint32_t at, int64_t v) { return line("i16 " + num(at) + " " + num(v)); }
    cUceInjectScript& i32(uint32_t at, int64_t v) { return line("i32 " + num(at) + " " + num(v)); }
    cUceInjectScript& i64(uint32_t at, int64_t v) { return line("i64 " + num(at) + " " + num(v)); }
    cUceInjectScript& text(uint32_t at, uint32_t size, const std::string& s)
    {
        return line("text " + num(at) + " " + num(size) + " " + s);
    }
    cUceInjectScript& hex(uint32_t at, const std::string& digits) { return line("hex " + num(at) + " " + digits); }
    cUceInjectScript& call(uint32_t at) { return line("call " + num(at)); }
    cUceInjectScript& raw(const std::string& l) { return line(l); }
    const std::string& str() const { return m_text; }

    // The FACILITY that carries the script to the service of call `ctx`;
    // false when the script does not fit into the tunnelled data.
    bool facility(const sCommonContextId& ctx, const char* sender, cUceFacility& out) const
    {
        out = cUceFacility();
        auto& h = *reinterpret_cast<cUceBaseMsg*>(&out);
        h.m_destContext = ctx;
        h.m_sourceContext.contextName[0] = 0x5a;
        h.m_sourceAliasName.set(sender);
        h.m_callSide = UCE_INJECT_MODEL;
        if (out.m_pduInfo.init(out.m_pduLength, cUcePduInfo::kControlValue) != PDU_OK)
            return false;
        if (!m_text.empty() &&
            out.m_pduInfo.addPduItem(cUcePduInfo::eTLV_SipMimeBody, m_text.data(),
                                     static_cast<uint32_t>(m_text.size())) != PDU_OK)
            return false;
        out.m_pduLength = out.m_pduInfo.length();
        return true;
    }

private:
    template <typename T>
    static std::string num(T v)
    {
        return std::to_string(v);
    }
    cUceInjectScript& line(const std::string& l)
    {
        m_text += l;
        m_text += '\n';
        return *this;
    }
    std::string m_text;
};
