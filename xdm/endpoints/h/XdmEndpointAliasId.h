// XDM::XdmEndpointAliasId: one alias of an endpoint as the endpoint model
// carries it through a command: alias id, alias name (IPv6 addresses in
// square brackets, at most 132 characters), alias type, the customer (id and
// name) and the registration type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace XDM
{
class XdmEndpointAliasId
{
public:
    static constexpr std::size_t ALIAS_NAME_MAX = 132;

    XdmEndpointAliasId(int32_t id, const char* name, int16_t type, int32_t customerId, const char* customerName,
                       int16_t registrationType)
        : m_id(id), m_name(cut(name, ALIAS_NAME_MAX)), m_type(type), m_customerId(customerId),
          m_customerName(cut(customerName, 16)), m_registrationType(registrationType)
    {
    }

    int32_t getId() const { return m_id; }
    const char* getName() const { return m_name.c_str(); }
    int16_t getType() const { return m_type; }
    int32_t getCustomerId() const { return m_customerId; }
    const char* getCustomerName() const { return m_customerName.c_str(); }
    int16_t getRegistrationType() const { return m_registrationType; }

private:
    static std::string cut(const char* text, std::size_t max)
    {
        if (text == nullptr)
            return {};
        std::size_t n = 0;
        while (n < max && text[n] != '\0')
            ++n;
        return std::string(text, n);
    }

    int32_t m_id;
    std::string m_name;
    int16_t m_type;
    int32_t m_customerId;
    std::string m_customerName;
    int16_t m_registrationType;
};
} // namespace XDM
