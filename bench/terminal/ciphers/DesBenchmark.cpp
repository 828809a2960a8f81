// Host-frame DES-CBC: one 1920-byte screen frame (done per frame on the UI thread) and a
// 64 KiB block, ours beside libcrypto's legacy DES in the same run.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "terminal/ciphers/OpenSSLDES.h"

#include <benchmark/benchmark.h>
#include <openssl/des.h>

#include <cstring>
#include <vector>

namespace {

const uint8_t kKey[8] = {0x3B, 0x38, 0x98, 0x37, 0x15, 0x20, 0xF7, 0x5E};
const uint8_t kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

std::vector<uint8_t> Frame(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        v[i] = static_cast<uint8_t>(i * 31 + 7);
    }
    return v;
}

void EncryptCbc(benchmark::State& state)
{
    const auto in = Frame(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    COpenSSLDES des;
    for (auto _ : state) {
        int outLen = 0;
        des.EncryptCbc(in.data(), static_cast<int>(in.size()), out.data(), outLen, kKey, kIv);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void DecryptCbc(benchmark::State& state)
{
    const auto in = Frame(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    COpenSSLDES des;
    for (auto _ : state) {
        int outLen = 0;
        des.DecryptCbc(in.data(), static_cast<int>(in.size()), out.data(), outLen, kKey, kIv);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void LibcryptoCbc(benchmark::State& state, int direction)
{
    const auto in = Frame(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        // The key schedule per call, as EncryptCbc does.
        DES_cblock key;
        std::memcpy(key, kKey, 8);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&key, &schedule);
        DES_cblock iv;
        std::memcpy(iv, kIv, 8);
        DES_ncbc_encrypt(in.data(), out.data(), static_cast<long>(in.size()), &schedule, &iv, direction);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void LibcryptoEncryptCbc(benchmark::State& state) { LibcryptoCbc(state, DES_ENCRYPT); }
void LibcryptoDecryptCbc(benchmark::State& state) { LibcryptoCbc(state, DES_DECRYPT); }

} // namespace

BENCHMARK(EncryptCbc)->Arg(1920)->Arg(65536);
BENCHMARK(LibcryptoEncryptCbc)->Arg(1920)->Arg(65536);
BENCHMARK(DecryptCbc)->Arg(1920)->Arg(65536);
BENCHMARK(LibcryptoDecryptCbc)->Arg(1920)->Arg(65536);
