/*
 * opbssl_int.h - internals of the TLS layer (opbssl.cpp) that its tests reach.
 */
#ifndef OPBSSL_INT_H
#define OPBSSL_INT_H

#include <cstdint>

/* A handshake, read or write waits at most this long without progress when
 * the descriptor has no time-out of its own for that direction. */
#define QEM_SSL_MAX_STALL_MS 60000

/* The stored Diffie-Hellman groups (big-endian primes, one-byte generators). */
extern const unsigned char g_sslDh512Prime[64];
extern const unsigned char g_sslDh1024Prime[128];
extern const unsigned char g_sslDhGenerator;

extern "C" {
/* The temporary-DH callback: the 512-bit group for a request of exactly 512
 * bits, the 1024-bit group for any other; null before qemSSLInit built them. */
void *iTmpDHCallback(void *pSession, int bIsExport, int nKeyLength);
}

#endif /* OPBSSL_INT_H */
