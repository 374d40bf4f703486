#!/bin/sh
# Runs the crypto figures three times: OpenSSL as the CPU lets it, then
# with OPENSSL_ia32cap masks for its software paths:
#   simd: AES-NI (bit 57), PCLMULQDQ (33) and SHA (word 2, bit 29) off; OpenSSL
#         then runs its SSSE3 AES (vector permutations, bit-sliced counter
#         mode) and its AVX2 SHA-256;
#   int:  also SSSE3 (41), AVX (60) and AVX2 (word 2, bit 5) off: its plain
#         integer code, the counterpart of the runtime's portable code.
# alternate.py sets the portable rows beside one mask's rows, the two
# processes taking turns, with minimum, median and their ratios.
# Usage: bench/crypto/run.sh build-dir [benchmark options]
set -e
bin="${1:?build directory}/bench/crypto/crypto_bench"
shift
"$bin" "$@"
OPENSSL_ia32cap="~0x200000200000000:~0x20000000" "$bin" --openssl_label=simd --benchmark_filter=OpenSsl "$@"
OPENSSL_ia32cap="~0x1200020200000000:~0x20000020" "$bin" --openssl_label=int --benchmark_filter=OpenSsl "$@"
