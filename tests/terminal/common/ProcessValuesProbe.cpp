// A module that links the terminal's common code and ciphers on its own, as a second
// program's plug-in would: it reports the process-wide values it sees.
#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/common/InterfaceLanguage.h"

#include <cstdint>

extern "C" int ProbeInterfaceLanguage()
{
    return GetInterfaceLanguage();
}

extern "C" uint8_t ProbeStoredPasswordKeyByte(int index)
{
    return builtinkeys::StoredPasswordKey()[static_cast<size_t>(index) % 8];
}
