// The gateway's envelope reading: the one CSTA element of the Body, with
// the namespaces declared above it; anything else is refused.
#include "SoapGateway.h"

#include <gtest/gtest.h>

using soapgw::SoapBodyElement;

namespace
{
const std::string ENV = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"";
} // namespace

TEST(SoapEnvelope, TheBodyElementKeepsTheNamespacesInForce)
{
    const struct
    {
        std::string envelope;
        std::string xml;
    } cases[] = {
        {ENV + "><s:Body><RequestSystemStatus xmlns=\"urn:csta\"/></s:Body></s:Envelope>",
         "<RequestSystemStatus xmlns=\"urn:csta\"/>"},
        {ENV + " xmlns=\"urn:csta\"><s:Body><SystemRegister><requestTypes/></SystemRegister></s:Body></s:Envelope>",
         "<SystemRegister xmlns=\"urn:csta\"><requestTypes/></SystemRegister>"},
        {ENV + "><s:Header/><s:Body>\n  <c:MonitorStart xmlns:c=\"urn:csta\"/>\n</s:Body></s:Envelope>",
         "<c:MonitorStart xmlns:c=\"urn:csta\"/>"},
    };
    for (const auto& c : cases)
    {
        std::string xml;
        ASSERT_TRUE(SoapBodyElement(c.envelope, xml)) << c.envelope;
        EXPECT_EQ(xml, c.xml);
    }
}

TEST(SoapEnvelope, WhatIsNoEnvelopeWithOneElementIsRefused)
{
    const std::string refused[] = {
        "<RequestSystemStatus/>",
        ENV + "><s:Body/></s:Envelope>",
        ENV + "><s:Body><A/><B/></s:Body></s:Envelope>",
        ENV + "><s:Body><A>",
        "<!DOCTYPE s:Envelope [<!ENTITY x \"y\">]>" + ENV + "><s:Body><A>&x;</A></s:Body></s:Envelope>",
        ENV + "><s:Body><A>" + std::string(1, '\0') + "</A></s:Body></s:Envelope>",
    };
    for (const std::string& e : refused)
    {
        std::string xml = "left";
        EXPECT_FALSE(SoapBodyElement(e, xml)) << e;
        EXPECT_TRUE(xml.empty());
    }
}

TEST(SoapEnvelope, AnEnvelopeReadsBackItsElement)
{
    std::string xml;
    ASSERT_TRUE(SoapBodyElement(soapgw::SoapEnvelope("<SystemStatus xmlns=\"urn:csta\"><systemStatus>normal</systemStatus></SystemStatus>"), xml));
    EXPECT_EQ(xml, "<SystemStatus xmlns=\"urn:csta\"><systemStatus>normal</systemStatus></SystemStatus>");
}
