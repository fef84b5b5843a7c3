/*
 * Converts a resource descriptor to and from its fixed image and wraps that image in the register
 * body. Writing and reading walk the same order, two name fields and then six words, so a change
 * to one must be mirrored in the other. The writers take no length: the caller provides a buffer
 * of the full size.
 */
#include "ResMon.h"

#include <cstring>
#include <initializer_list>

namespace
{
void copyName(char* to, std::size_t size, const char* from)
{
    // Zeroing the whole field terminates the cut name and gives the image defined padding; a null
    // name leaves the field empty. size must be at least 1, or size - 1 wraps.
    std::memset(to, 0, size);
    if (from != nullptr)
        std::memcpy(to, from, strnlen(from, size - 1));
}

void putWord(unsigned char* out, std::size_t offset, int32_t v)
{
    // memcpy because out + offset need not be aligned for an int32_t.
    std::memcpy(out + offset, &v, sizeof v);
}

int32_t getWord(const unsigned char* in, std::size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, in + offset, sizeof v);
    return v;
}
} // namespace

cResource::cResource(const char* processName, const char* resourceName, int32_t capacity, bool sharedMemory,
                     bool standby, int32_t minorPct, int32_t majorPct, int32_t criticalPct)
    : m_capacity(capacity),
      m_sharedMemory(sharedMemory ? 1 : 0),
      m_standby(standby ? 1 : 0),
      m_minorPct(minorPct),
      m_majorPct(majorPct),
      m_criticalPct(criticalPct)
{
    copyName(m_processName, sizeof m_processName, processName);
    copyName(m_resourceName, sizeof m_resourceName, resourceName);
}

void cResource::writeImage(unsigned char* out) const
{
    std::memcpy(out, m_processName, PROCESS_NAME_SIZE);
    std::memcpy(out + PROCESS_NAME_SIZE, m_resourceName, RESOURCE_NAME_SIZE);
    // The words start at 32 + 68 = 100 and end at 124, exactly IMAGE_SIZE.
    std::size_t at = PROCESS_NAME_SIZE + RESOURCE_NAME_SIZE;
    for (int32_t v : {m_capacity, m_sharedMemory, m_standby, m_minorPct, m_majorPct, m_criticalPct})
    {
        putWord(out, at, v);
        at += 4;
    }
}

bool cResource::readImage(const unsigned char* image, std::size_t length)
{
    if (image == nullptr || length != IMAGE_SIZE)
        return false;
    std::memcpy(m_processName, image, PROCESS_NAME_SIZE);
    // A received name may fill all 32 bytes without a NUL.
    m_processName[PROCESS_NAME_SIZE - 1] = '\0';
    std::memcpy(m_resourceName, image + PROCESS_NAME_SIZE, RESOURCE_NAME_SIZE);
    m_resourceName[RESOURCE_NAME_SIZE - 1] = '\0';
    std::size_t at = PROCESS_NAME_SIZE + RESOURCE_NAME_SIZE;
    for (int32_t* v : {&m_capacity, &m_sharedMemory, &m_standby, &m_minorPct, &m_majorPct, &m_criticalPct})
    {
        *v = getWord(image, at);
        at += 4;
    }
    return true;
}

void sResMonRegister::write(unsigned char* out, int32_t resource, const cResource& descriptor, int32_t count)
{
    putWord(out, 0, resource);
    descriptor.writeImage(out + 4);
    putWord(out, 4 + cResource::IMAGE_SIZE, count);
}
