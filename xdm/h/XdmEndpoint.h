// XdmEndpoint_t: the endpoint provisioning record as a modify command names
// it: the endpoint's name (at most 15 characters) and the connection handle
// it is reached over.
#pragma once

#include <cstddef>
#include <cstdint>

class XdmEndpoint_t
{
public:
    static constexpr std::size_t NAME_LENGTH = 15;

    // Every field unassigned: empty name, connection handle -1.
    void setUnassigned()
    {
        m_name[0] = '\0';
        m_connHdl = -1;
    }
    // The name, cut to NAME_LENGTH characters.
    void setName(const char* name)
    {
        std::size_t n = 0;
        for (; name != nullptr && name[n] != '\0' && n < NAME_LENGTH; ++n)
            m_name[n] = name[n];
        m_name[n] = '\0';
    }
    void setConnHdl(int32_t v) { m_connHdl = v; }
    const char* getName() const { return m_name; }
    int32_t getConnHdl() const { return m_connHdl; }

private:
    char m_name[NAME_LENGTH + 1] = {};
    int32_t m_connHdl = -1;
};
