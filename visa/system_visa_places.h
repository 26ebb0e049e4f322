// Where a vendor's VISA library is looked for on Linux: the file names
// instrument users know, first through the dynamic loader's own search path,
// then in the folders the vendors install into.
#ifndef ORVEX_VISA_SYSTEM_VISA_PLACES_H
#define ORVEX_VISA_SYSTEM_VISA_PLACES_H

namespace orvexvisa {

inline constexpr const char* kSystemVisaNames[] = {
    "libvisa.so", "libvisa.so.0", "libktvisa32.so", "libktvisa32.so.0", "librsvisa.so"};

inline constexpr const char* kSystemVisaFolders[] = {
    "/usr/local/vxipnp/linux/lib64", "/opt/keysight/iolibs", "/usr/lib64"};

}  // namespace orvexvisa

#endif
