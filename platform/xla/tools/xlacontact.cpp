// Sets the static contact of a subscriber: xlacontact <number> <host:port>.
// The data file is the library's (XLA_DB_FILE, or <node directory>/data/
// translation.db); the next call to the number goes to the new address.
#include "XlaData.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: xlacontact <number> <host:port>\n");
        return 2;
    }
    std::string error;
    if (XLA::xlaSetStaticContact(argv[1], argv[2], error) != 0)
    {
        std::fprintf(stderr, "xlacontact: %s; nothing changed\n", error.c_str());
        return 1;
    }
    std::printf("xlacontact: %s is reached at %s\n", argv[1], argv[2]);
    return 0;
}
