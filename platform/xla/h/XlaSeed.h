// Seeding the translation data from a text file of records, until
// provisioning writes it. One record a line, fields separated by blanks;
// blank lines and lines starting with '#' are skipped; [x] marks an optional
// "key=value" field (numbers decimal, or hexadecimal with 0x):
//   endpoint <ep id> <type 2|8|16> [auth=] [profile=] [npid=] [cos=] [rate=] [attrs=] [attrs2=] [attrs3=]
//            [attrs4=] [public=] [sub=] [sdes=] [limits=]   (sub: the index of the subscriber record of
//            the endpoint; sdes: SRTP with SDES support; limits=1: its session limits are set)
//   alias <text> <ep id>
//   contact <binding id> <ep id> <host> <port> [attrs=]
//   profile <profile id> <npid> <class of service> <rate area>
//   code <npid> <prefix> endpoint|routelist|intercept|service|disconnected <id> <min len> <max len>
//        [emergency] [traffic=]
//   route <list id> <seq> <ep id> <digits to delete> <digits to insert, - none> [noa=]
//   intercept <intercept id> <seq> announce <announcement id> | release <SIP reason id>
//   subscriber <subscriber index> <number> [status=] [bg=] [eci=]   (the node's subscriber data;
//            status "1" active; bg: its business group; eci: its ECI text, at most 41 characters)
//   device <host> <port> <prime address of record>   (the line a device shows as its prime
//            line; port 0: any port of the host)
//   service <number> <service id> [data=]   (a service assigned to the number, with its service
//            data text: for the CSTA service 97 "<state>,<monitoring status>,<phone type>")
//   forward <number> <service 12 immediate|13 no answer|14 busy> [status=] [privilege=] [to=] [ring=]
//            (a forwarding assigned to the number; privilege non-zero: applications may set it)
//   accesscode <code> <service id> [dn=]   (an access code of a service, e.g. a feature toggle's)
//   keyset <profile id> [private=] [cfwd=]   (the keyset information of a subscriber profile:
//            private 1 the line is private, cfwd 0 no call-forward notices; 0 / 1)
//   groupservice <business group id> <service id> [data=]   (a business group's own data of a
//            service, a text of at most 128 bytes)
#pragma once

#include <string>

namespace XLA
{
// Checks every line, then writes all records in one transaction (the
// subscriber records in one of the node database, committed after it). 0
// when all were written; otherwise 1, nothing written, and error names the first bad
// line ("<file>:<line>: <reason>").
int xlaSeedFile(const std::string& path, std::string& error);
} // namespace XLA
