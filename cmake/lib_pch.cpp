// The source of the shared precompiled header of the libraries
// (cmake/LibPch.cmake): compiled as a library source is, so that the header
// is made with exactly the libraries' flags.
namespace
{
[[maybe_unused]] int g_libPchAnchor = 0;
}
