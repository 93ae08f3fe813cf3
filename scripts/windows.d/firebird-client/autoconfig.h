/* Firebird's configuration for the MinGW-w64 build of its client: the
   Windows configuration of its source (autoconfig_msvc.h), which names
   what Windows has, with what GCC's runtime adds. */
#ifndef PRECOS_FBCLIENT_AUTOCONFIG_H
#define PRECOS_FBCLIENT_AUTOCONFIG_H

/* The MSVC configuration tells x64 by MSVC's own macro. */
#if defined(__x86_64__) && !defined(_M_AMD64)
#define _M_AMD64 100
#endif

#include "autoconfig_msvc.h"

/* No wire compression: it would need zlib built for Windows too, and the
   server offers it only when asked (WireCompression). */
#undef HAVE_ZLIB_H

#endif
