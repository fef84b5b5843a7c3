// The emergency-package XML bodies of received PUBLISH and NOTIFY requests
// (element state, service state, queue state with its URI and lengths) on
// arbitrary text. The first byte picks the emergency mode, which decides
// the words taken; the rest is the body as it arrives (not NUL-terminated).
// A decoded state is one of the package's codes; the text pointer moves only
// within the body.
#include "sipCmnControl.h"
#include "sipSubscribeNotifyAppl.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
void inside(const char* at, const std::vector<char>& body)
{
    if (at != nullptr && (at < body.data() || at > body.data() + body.size()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    sipCmnControl.setE911mode(static_cast<eE911Mode>(data[0] % 4));
    // An exact-size copy so that a read past the end is caught.
    std::vector<char> body(data + 1, data + size);
    const int length = static_cast<int>(body.size());
    const std::string text(body.begin(), body.end());
    cSipXmlSubscribeNotifyAppl reader;

    char* at = body.data();
    const int element = reader.xmlDecodeXmlSubscribeNotifyApplElementState_r(at, length);
    inside(at, body);
    at = body.data();
    const int service = reader.xmlDecodeXmlSubscribeNotifyApplServiceState_r(at, length);
    inside(at, body);
    const int queue = reader.xmlDecodeXmlSubscribeNotifyApplQueueState_r(body.data(), length, text);
    reader.xmlDecodeXmlSubscribeNotifyApplQueueUri_r(body.data(), length, text);
    reader.xmlDecodeXmlSubscribeNotifyApplQueueLength_r(body.data(), length, text);
    reader.xmlDecodeXmlSubscribeNotifyApplQueueMaxLength_r(body.data(), length, text);
    if (element < 0 || element > 11 || service < 0 || service > 14 || queue < 0 || queue > 7)
        std::abort();
    return 0;
}
