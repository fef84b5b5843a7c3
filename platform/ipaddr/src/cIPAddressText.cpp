/*
 * Keeps address and text in step by rendering the text from the parsed address: "[2001:DB8::1]" is
 * kept as "2001:db8::1", unusable text as no address.
 */
#include "cIPAddressText.h"

void cIPAddressText::clear()
{
    m_address.init();
    m_text[0] = '\0';
}

bool cIPAddressText::set(const char* text)
{
    cMsgIPAddress parsed;
    parsed.init();
    if (text == nullptr || !parsed.setIPAddress(text))
    {
        clear();
        return false;
    }
    set(parsed);
    return true;
}

void cIPAddressText::set(const cMsgIPAddress& address)
{
    m_address = address;
    m_address.getIPAddressText(m_text, sizeof(m_text));
}
