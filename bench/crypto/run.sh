#!/bin/sh
# Runs the crypto figures twice: OpenSSL as the CPU lets it (AES and SHA
# instructions), then with those masked off (bit 57 AES and bit 41 SSSE3 of
# the first capability word, bit 29 SHA of the third), so OpenSSL's software
# paths give the second set of OpenSSL rows. Arguments go to the benchmark.
# Usage: bench/crypto/run.sh build-dir [benchmark options]
set -e
bin="${1:?build directory}/bench/crypto/crypto_bench"
shift
"$bin" "$@"
OPENSSL_ia32cap="~0x200000200000000:~0x20000000" "$bin" --benchmark_filter=OpenSsl "$@"
