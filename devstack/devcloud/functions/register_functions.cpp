#include "function_registry.h"

namespace velstrom::devcloud {

void registerDeviceFunctions(FunctionRegistry &registry);

// One line per functions/*.cpp file.
void registerAllFunctions(FunctionRegistry &registry)
{
    registerDeviceFunctions(registry);
}

} // namespace velstrom::devcloud
