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

/* HAVE_ZLIB_H stays, as the Windows configuration has it: wire compression,
   with zlib.h among the headers made beforehand (scripts/windows, step
   zlib); the client loads zlib1.dll when a link asks for compression
   (WireCompression), and goes uncompressed without it. */

#endif
