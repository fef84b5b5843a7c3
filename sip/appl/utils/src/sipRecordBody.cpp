// Body and content type of a received message, read from its text.
#include "sipRecordBody.h"

#include "sipQMessage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace
{
std::string recordText(const sip_msg_struct_t* rec)
{
    if (rec == nullptr || rec->pMsg == nullptr || rec->m_msgLength <= 0)
        return {};
    return std::string(rec->pMsg, static_cast<std::size_t>(rec->m_msgLength));
}
} // namespace

std::string sipRecordBody(const sip_msg_struct_t* rec)
{
    const std::string text = recordText(rec);
    const std::size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
}

std::string sipRecordContentType(const sip_msg_struct_t* rec)
{
    const std::string text = recordText(rec);
    const std::size_t end = text.find("\r\n\r\n");
    const std::string head = text.substr(0, end);
    std::size_t at = 0;
    while (at < head.size())
    {
        std::size_t eol = head.find("\r\n", at);
        if (eol == std::string::npos)
            eol = head.size();
        const std::string line = head.substr(at, eol - at);
        at = eol + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.pop_back();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name != "content-type" && name != "c")
            continue;
        std::string value = line.substr(colon + 1);
        const std::size_t semi = value.find(';');
        if (semi != std::string::npos)
            value.erase(semi);
        std::string out;
        for (char c : value)
            if (c != ' ' && c != '\t')
                out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    return {};
}
