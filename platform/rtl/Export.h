#pragma once
// The libraries that a host loads are built with hidden symbols: only the
// entries marked here leave them. The platform itself (libquillon-host.so)
// keeps every symbol visible, since the libraries over it link to its API.
#define QUILLON_EXPORT __attribute__((visibility("default")))
