#pragma once
// Registration of the stand-in application server in the host process: the
// name and identifier under which the plug-in's connections find it.
#include "rtl/Export.h"

namespace servidor {

inline constexpr const char* ServidorProgID = "XTolvex.XTolvexDmr";
inline constexpr const char* ServidorClassID = "{6B4A3378-77D3-43F7-BC02-EB8785D8A34F}";

// Registers the server class (again, when it already is); every connection
// made afterwards gets its own instance with its own database connection.
QUILLON_EXPORT void RegistrarServidor();
// Removes the registration; open connections keep their instances.
void RetirarServidor();

}  // namespace servidor
