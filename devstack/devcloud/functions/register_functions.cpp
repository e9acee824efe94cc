#include "function_registry.h"

namespace velstrom::devcloud {

void registerDeviceFunctions(FunctionRegistry &registry);
void registerAccessRequestFunctions(FunctionRegistry &registry);
void registerAccountFunctions(FunctionRegistry &registry);
void registerTransferFunctions(FunctionRegistry &registry);
void registerFriendFunctions(FunctionRegistry &registry);

// One line per functions/*.cpp file.
void registerAllFunctions(FunctionRegistry &registry)
{
    registerDeviceFunctions(registry);
    registerAccessRequestFunctions(registry);
    registerAccountFunctions(registry);
    registerTransferFunctions(registry);
    registerFriendFunctions(registry);
}

} // namespace velstrom::devcloud
