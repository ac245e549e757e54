// crypto_bench: our cryptography module beside OpenSSL's libcrypto and mbedTLS, in one run, on
// the operations the system uses; then a table with each figure and the speed ratios
// ours/OpenSSL and ours/mbedTLS (above 1.0x: ours is faster). Not a test: run it by hand.
//
// Map:
//   registry        one line = up to three benchmarks (ours, OpenSSL, mbedTLS) on the same input
//   hashes          SHA-1, SHA-256, SHA-512, MD5 over 64 B, 1 KiB, 16 KiB, 1 MiB
//   block ciphers   AES-128/256 one block and CBC over 16 KiB, DES and two-key 3DES CBC over 16 KiB
//   generator       CTR_DRBG output of 1 MiB
//   Base64          encoding and decoding of 1 MiB
//   RSA             the modular exponentiation of public and private operations (2048, 4096) and the
//                   PSS encoding for 2048 bits with SHA-256
//   summary         a reporter that keeps the results, and the ratio table with the targets
#include <benchmark/benchmark.h>
#include <mbedtls/aes.h>
#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/des.h>
#include <mbedtls/entropy.h>
#include <mbedtls/md5.h>
#include <mbedtls/rsa.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <sys/random.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CZeltaAES.h"
#include "CZeltaBase64.h"
#include "CZeltaCPU.h"
#include "CZeltaMD5.h"
#include "CZeltaRNG.h"
#include "CZeltaRSA.h"
#include "CZeltaSHA1.h"
#include "CZeltaSHA256.h"
#include "CZeltaSHA512.h"
#include "TZeltaCrypto.h"
#include "TZeltaMutex.h"
#include "TZeltaRandom.h"
#include "TZeltaRotPadroes.h"

namespace {

typedef std::vector<uint8_t> Bytes;
typedef std::function<void(benchmark::State&)> Body;

// Loops because getrandom may return fewer bytes than asked; a call that returns nothing is
// repeated.
Bytes RandomBytes(size_t n) {
  Bytes v(n);
  for (size_t done = 0; done < n;) {
    const ssize_t got = getrandom(v.data() + done, n - done, 0);
    if (got > 0) done += static_cast<size_t>(got);
  }
  return v;
}

// ---- registry ----

enum Library { OURS = 0, OPENSSL = 1, MBEDTLS = 2 };
// Indexed by Library. Each name is the suffix of a benchmark's name, as in "SHA-1 64 B/ours", and
// PrintSummary rebuilds these names to find the results.
const char* const kLibraryNames[3] = {"ours", "openssl", "mbedtls"};

// One row of the summary table; rows print in registration order.
struct Line {
  std::string name;
  std::string group;  // "hash", "aes", "other": which targets apply
  uint64_t bytes;     // processed per iteration (0: an operation count)
};

std::vector<Line>& Lines() {
  // Allocated once and never destroyed, so the vector outlives every use regardless of the order
  // in which statics are torn down.
  static std::vector<Line>& lines = *new std::vector<Line>;
  return lines;
}

// Registers the line's benchmarks; a null body leaves that library out (shown as n/a).
void AddLine(const std::string& name, const std::string& group, uint64_t bytes, Body ours, Body openssl,
             Body mbedtls) {
  // The line is recorded even when some bodies are null, so the summary still prints its row with
  // n/a in those columns.
  Lines().push_back({name, group, bytes});
  const Body bodies[3] = {ours, openssl, mbedtls};
  for (int lib = 0; lib < 3; ++lib) {
    if (!bodies[lib]) continue;
    Body body = bodies[lib];
    // The wrapper reports throughput for byte lines as iterations times bytes; 1000 iterations of
    // a 16 KiB line count 16,384,000 bytes. Each benchmark runs for at least 0.2 s and three times
    // over, and the reporter keeps the fastest repetition.
    benchmark::RegisterBenchmark((name + "/" + kLibraryNames[lib]).c_str(), [body, bytes](benchmark::State& state) {
      body(state);
      if (bytes) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    })->MinTime(0.2)->Repetitions(3);
  }
}

// ---- hashes ----

struct OsslDigest {
  EVP_MD* md;
  EVP_MD_CTX* ctx;
  // The digest is fetched once per benchmark run, so the timed loop pays only for init, update and
  // final.
  explicit OsslDigest(const char* name) : md(EVP_MD_fetch(nullptr, name, nullptr)), ctx(EVP_MD_CTX_new()) {}
  ~OsslDigest() {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
  }
};

// For each of four sizes, one random buffer is shared by the three bodies of all four algorithms,
// so every library hashes the same bytes.
void AddHashLines() {
  struct Size {
    const char* label;
    size_t n;
  } sizes[] = {{"64 B", 64}, {"1 KiB", 1024}, {"16 KiB", 16384}, {"1 MiB", 1 << 20}};
  for (const Size& size : sizes) {
    // The shared pointer keeps the buffer alive inside the copied lambdas, which run later from
    // main, after this loop has ended.
    auto data = std::make_shared<Bytes>(RandomBytes(size.n));
    const size_t n = size.n;
    const std::string tail = std::string(" ") + size.label;

    AddLine("SHA-1" + tail, "hash", n,
            [data, n](benchmark::State& s) {
              uint8_t out[20];
              // Our context is created and initialised inside the loop, so each iteration is a
              // whole one-shot hash, like the OpenSSL and mbedTLS bodies.
              for (auto _ : s) {
                CZeltaSHA1 c;
                CZeltaSHA1_Init(&c);
                CZeltaSHA1_Update(&c, data->data(), static_cast<uint32_t>(n));
                CZeltaSHA1_Final(&c, out);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              OsslDigest d("SHA1");
              uint8_t out[20];
              for (auto _ : s) {
                // Reinitialising the reused context is part of each iteration, matching the fresh
                // init on the other sides.
                EVP_DigestInit_ex2(d.ctx, d.md, nullptr);
                EVP_DigestUpdate(d.ctx, data->data(), n);
                EVP_DigestFinal_ex(d.ctx, out, nullptr);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              uint8_t out[20];
              for (auto _ : s) {
                mbedtls_sha1_ret(data->data(), n, out);
                benchmark::DoNotOptimize(out);
              }
            });

    AddLine("SHA-256" + tail, "hash", n,
            [data, n](benchmark::State& s) {
              uint8_t out[32];
              for (auto _ : s) {
                CZeltaSHA256 c;
                CZeltaSHA256_Init(&c, 0);
                CZeltaSHA256_Update(&c, data->data(), n);
                CZeltaSHA256_Final(&c, out);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              OsslDigest d("SHA256");
              uint8_t out[32];
              for (auto _ : s) {
                EVP_DigestInit_ex2(d.ctx, d.md, nullptr);
                EVP_DigestUpdate(d.ctx, data->data(), n);
                EVP_DigestFinal_ex(d.ctx, out, nullptr);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              uint8_t out[32];
              for (auto _ : s) {
                // The final 0 selects SHA-256 rather than SHA-224.
                mbedtls_sha256_ret(data->data(), n, out, 0);
                benchmark::DoNotOptimize(out);
              }
            });

    AddLine("SHA-512" + tail, "hash", n,
            [data, n](benchmark::State& s) {
              uint8_t out[64];
              for (auto _ : s) {
                CZeltaSHA512 c;
                CZeltaSHA512_Init(&c, 0);
                CZeltaSHA512_Update(&c, data->data(), n);
                CZeltaSHA512_Final(&c, out);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              OsslDigest d("SHA512");
              uint8_t out[64];
              for (auto _ : s) {
                EVP_DigestInit_ex2(d.ctx, d.md, nullptr);
                EVP_DigestUpdate(d.ctx, data->data(), n);
                EVP_DigestFinal_ex(d.ctx, out, nullptr);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              uint8_t out[64];
              for (auto _ : s) {
                // The final 0 selects SHA-512 rather than SHA-384.
                mbedtls_sha512_ret(data->data(), n, out, 0);
                benchmark::DoNotOptimize(out);
              }
            });

    AddLine("MD5" + tail, "hash", n,
            [data, n](benchmark::State& s) {
              uint8_t out[16];
              for (auto _ : s) {
                CZeltaMD5 c;
                CZeltaMD5_Init(&c);
                CZeltaMD5_Update(&c, data->data(), static_cast<uint32_t>(n));
                CZeltaMD5_Final(&c, out);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              OsslDigest d("MD5");
              uint8_t out[16];
              for (auto _ : s) {
                EVP_DigestInit_ex2(d.ctx, d.md, nullptr);
                EVP_DigestUpdate(d.ctx, data->data(), n);
                EVP_DigestFinal_ex(d.ctx, out, nullptr);
                benchmark::DoNotOptimize(out);
              }
            },
            [data, n](benchmark::State& s) {
              uint8_t out[16];
              for (auto _ : s) {
                mbedtls_md5_ret(data->data(), n, out);
                benchmark::DoNotOptimize(out);
              }
            });
  }
}

// ---- block ciphers ----

struct OsslCipher {
  EVP_CIPHER* cipher;
  EVP_CIPHER_CTX* ctx;
  // If the provider lacks the cipher, cipher stays null and nothing is initialised; the DES body
  // checks this and skips. Padding is turned off so every update returns all its whole blocks,
  // where decryption with padding would hold the last block back for the final call.
  OsslCipher(const char* name, const uint8_t* key, const uint8_t* iv, int encrypt)
      : cipher(EVP_CIPHER_fetch(nullptr, name, nullptr)), ctx(EVP_CIPHER_CTX_new()) {
    if (cipher) {
      EVP_CipherInit_ex2(ctx, cipher, key, iv, encrypt, nullptr);
      EVP_CIPHER_CTX_set_padding(ctx, 0);
    }
  }
  ~OsslCipher() {
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
  }
};

// A multiple of both the 16-byte AES block and the 8-byte DES block, as CBC without padding
// requires.
const size_t kCbcBytes = 16384;

void AddAesLines() {
  // Each key size gets one key, IV and buffer, shared by its block line and both of its CBC lines.
  for (int bits : {128, 256}) {
    auto key = std::make_shared<Bytes>(RandomBytes(bits / 8));
    auto iv = std::make_shared<Bytes>(RandomBytes(16));
    auto data = std::make_shared<Bytes>(RandomBytes(kCbcBytes));
    const std::string aes = "AES-" + std::to_string(bits);
    const std::string ecbName = aes + "-ECB", cbcName = aes + "-CBC";

    // Counts 16 bytes per iteration: one block.
    AddLine(aes + " block", "aes", 16,
            [key](benchmark::State& s) {
              CZeltaAES ctx;
              CZeltaAES_Init(&ctx, key->data(), static_cast<uint8_t>(key->size()), 1);
              // The block is encrypted in place and fed back, so each iteration works on the
              // previous output.
              uint8_t block[16] = {1};
              for (auto _ : s) {
                CZeltaAES_Compute(&ctx, block, block);
                benchmark::DoNotOptimize(block);
              }
            },
            [key, ecbName](benchmark::State& s) {
              // ECB over a single block is the bare block encryption, so this matches the other
              // two bodies.
              OsslCipher c(ecbName.c_str(), key->data(), nullptr, 1);
              uint8_t block[16] = {1};
              int len = 0;
              for (auto _ : s) {
                EVP_CipherUpdate(c.ctx, block, &len, block, 16);
                benchmark::DoNotOptimize(block);
              }
            },
            [key, bits](benchmark::State& s) {
              mbedtls_aes_context ctx;
              mbedtls_aes_init(&ctx);
              mbedtls_aes_setkey_enc(&ctx, key->data(), bits);
              uint8_t block[16] = {1};
              for (auto _ : s) {
                mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_ENCRYPT, block, block);
                benchmark::DoNotOptimize(block);
              }
              mbedtls_aes_free(&ctx);
            });

    // Registers an encrypt line and then a decrypt line for each key size.
    for (int encrypt : {1, 0}) {
      AddLine(aes + " CBC " + (encrypt ? "encrypt" : "decrypt") + " 16 KiB", "aes", kCbcBytes,
              [key, iv, data, encrypt](benchmark::State& s) {
                CZeltaAES ctx;
                CZeltaAES_Init(&ctx, key->data(), static_cast<uint8_t>(key->size()), static_cast<uint8_t>(encrypt));
                Bytes out(kCbcBytes);
                for (auto _ : s) {
                  CZeltaAES_ComputeCBC(&ctx, data->data(), kCbcBytes, out.data(), iv->data(), nullptr);
                  benchmark::DoNotOptimize(out.data());
                }
              },
              [key, iv, data, encrypt, cbcName](benchmark::State& s) {
                OsslCipher c(cbcName.c_str(), key->data(), iv->data(), encrypt);
                Bytes out(kCbcBytes);
                int len = 0;
                for (auto _ : s) {
                  // Only the IV is reset, keeping the key schedule, so every iteration chains from
                  // the same starting IV as the other libraries do.
                  EVP_CipherInit_ex2(c.ctx, nullptr, nullptr, iv->data(), encrypt, nullptr);
                  EVP_CipherUpdate(c.ctx, out.data(), &len, data->data(), static_cast<int>(kCbcBytes));
                  benchmark::DoNotOptimize(out.data());
                }
              },
              [key, iv, data, encrypt, bits](benchmark::State& s) {
                mbedtls_aes_context ctx;
                mbedtls_aes_init(&ctx);
                if (encrypt) mbedtls_aes_setkey_enc(&ctx, key->data(), bits);
                else mbedtls_aes_setkey_dec(&ctx, key->data(), bits);
                Bytes out(kCbcBytes);
                uint8_t chain[16];
                for (auto _ : s) {
                  // mbedtls_aes_crypt_cbc overwrites the IV buffer with the last cipher block, so
                  // a fresh copy restores the starting IV each time.
                  memcpy(chain, iv->data(), 16);
                  mbedtls_aes_crypt_cbc(&ctx, encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT, kCbcBytes, chain,
                                        data->data(), out.data());
                  benchmark::DoNotOptimize(out.data());
                }
                mbedtls_aes_free(&ctx);
              });
    }
  }
}

void AddDesLines() {
  auto iv = std::make_shared<Bytes>(RandomBytes(8));
  auto data = std::make_shared<Bytes>(RandomBytes(kCbcBytes));
  // An 8-byte key gives single DES; a 16-byte key gives two-key 3DES, whose third key is the first
  // one again.
  for (size_t keyLength : {8, 16}) {
    auto key = std::make_shared<Bytes>(RandomBytes(keyLength));
    const bool single = keyLength == 8;
    // Ours through the wrapper: the module's DES has no CBC routine of its own.
    AddLine(std::string(single ? "DES" : "3DES two-key") + " CBC encrypt 16 KiB", "other", kCbcBytes,
            [key, iv, data](benchmark::State& s) {
              TZeltaCrypto c;
              c.Config(TCA_DES, key->data(), static_cast<uint8_t>(key->size()), 1);
              for (auto _ : s) {
                c.Compute(data->data(), kCbcBytes, TCM_CBC, iv->data(), 8);
                // The wrapper keeps its output in DataResult, which is read here so the work is
                // not optimised away.
                benchmark::DoNotOptimize(c.DataResult.FileData);
              }
            },
            [key, iv, data, single](benchmark::State& s) {
              OsslCipher c(single ? "DES-CBC" : "DES-EDE-CBC", key->data(), iv->data(), 1);
              // Reached when the legacy provider is missing; the line then shows an error for
              // OpenSSL instead of a figure.
              if (!c.cipher) {
                s.SkipWithError("cipher not available");
                return;
              }
              Bytes out(kCbcBytes);
              int len = 0;
              for (auto _ : s) {
                EVP_CipherInit_ex2(c.ctx, nullptr, nullptr, iv->data(), 1, nullptr);
                EVP_CipherUpdate(c.ctx, out.data(), &len, data->data(), static_cast<int>(kCbcBytes));
                benchmark::DoNotOptimize(out.data());
              }
            },
            [key, iv, data, single](benchmark::State& s) {
              Bytes out(kCbcBytes);
              uint8_t chain[8];
              if (single) {
                mbedtls_des_context ctx;
                mbedtls_des_init(&ctx);
                mbedtls_des_setkey_enc(&ctx, key->data());
                for (auto _ : s) {
                  memcpy(chain, iv->data(), 8);
                  mbedtls_des_crypt_cbc(&ctx, MBEDTLS_DES_ENCRYPT, kCbcBytes, chain, data->data(), out.data());
                  benchmark::DoNotOptimize(out.data());
                }
                mbedtls_des_free(&ctx);
              } else {
                mbedtls_des3_context ctx;
                mbedtls_des3_init(&ctx);
                mbedtls_des3_set2key_enc(&ctx, key->data());
                for (auto _ : s) {
                  memcpy(chain, iv->data(), 8);
                  mbedtls_des3_crypt_cbc(&ctx, MBEDTLS_DES_ENCRYPT, kCbcBytes, chain, data->data(), out.data());
                  benchmark::DoNotOptimize(out.data());
                }
                mbedtls_des3_free(&ctx);
              }
            });
  }
}

// ---- generator and Base64 ----

const size_t kMiB = 1 << 20;

void AddGeneratorLine() {
  // 64 random bytes seed our generator; the other two bodies seed their generators themselves.
  auto entropy = std::make_shared<Bytes>(RandomBytes(64));
  AddLine("CTR_DRBG 1 MiB", "other", kMiB,
          [entropy](benchmark::State& s) {
            CZeltaRNG rng;
            CZeltaRNG_Init(&rng, entropy->data(), 64, nullptr, nullptr);
            Bytes out(kMiB);
            for (auto _ : s) {
              CZeltaRNG_Random(&rng, out.data(), kMiB, 0);
              benchmark::DoNotOptimize(out.data());
            }
          },
          [](benchmark::State& s) {
            // A CTR_DRBG of its own on AES-128 with the derivation function, as ours.
            EVP_RAND* rand = EVP_RAND_fetch(nullptr, "CTR-DRBG", nullptr);
            EVP_RAND_CTX* ctx = rand ? EVP_RAND_CTX_new(rand, nullptr) : nullptr;
            char cipher[] = "AES-128-CTR";
            int df = 1;
            OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_CIPHER, cipher, 0),
                                   OSSL_PARAM_construct_int(OSSL_DRBG_PARAM_USE_DF, &df), OSSL_PARAM_construct_end()};
            // Asks for 128-bit strength with no prediction resistance and no additional input; the
            // parameters select AES-128-CTR with the derivation function. If the fetch or the
            // instantiation fails, the OpenSSL column shows an error.
            if (ctx == nullptr || EVP_RAND_instantiate(ctx, 128, 0, nullptr, 0, params) != 1) {
              s.SkipWithError("OpenSSL CTR-DRBG not available");
            } else {
              Bytes out(kMiB);
              for (auto _ : s) {
                EVP_RAND_generate(ctx, out.data(), kMiB, 128, 0, nullptr, 0);
                benchmark::DoNotOptimize(out.data());
              }
            }
            EVP_RAND_CTX_free(ctx);
            EVP_RAND_free(rand);
          },
          [](benchmark::State& s) {
            mbedtls_entropy_context entropySource;
            mbedtls_ctr_drbg_context drbg;
            mbedtls_entropy_init(&entropySource);
            mbedtls_ctr_drbg_init(&drbg);
            mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropySource, nullptr, 0);
            Bytes out(kMiB);
            for (auto _ : s) {
              // mbedtls_ctr_drbg_random takes at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes per call,
              // so the mebibyte is produced in slices of that size; with a 1024-byte limit that is
              // 1024 calls.
              for (size_t at = 0; at < kMiB; at += MBEDTLS_CTR_DRBG_MAX_REQUEST)
                mbedtls_ctr_drbg_random(&drbg, out.data() + at, MBEDTLS_CTR_DRBG_MAX_REQUEST);
              benchmark::DoNotOptimize(out.data());
            }
            mbedtls_ctr_drbg_free(&drbg);
            mbedtls_entropy_free(&entropySource);
          });
}

void AddBase64Lines() {
  auto data = std::make_shared<Bytes>(RandomBytes(kMiB));
  // The buffer is sized by a first call with no output. The text is then encoded once and becomes
  // the shared input of the decode line.
  auto text = std::make_shared<std::string>(BASE64_Encode(data->data(), kMiB, nullptr), '\0');
  BASE64_Encode(data->data(), kMiB, &(*text)[0]);
  AddLine("Base64 encode 1 MiB", "other", kMiB,
          [data](benchmark::State& s) {
            std::string out(BASE64_Encode(data->data(), kMiB, nullptr), '\0');
            for (auto _ : s) {
              BASE64_Encode(data->data(), kMiB, &out[0]);
              benchmark::DoNotOptimize(out.data());
            }
          },
          [data](benchmark::State& s) {
            // EVP_EncodeBlock writes 4 characters for every 3 bytes, plus a NUL. For 1 MiB that is
            // 349,526 groups, giving 1,398,104 characters plus the NUL, which fits in 1,398,101 +
            // 8.
            Bytes out(kMiB * 4 / 3 + 8);
            for (auto _ : s) {
              EVP_EncodeBlock(out.data(), data->data(), static_cast<int>(kMiB));
              benchmark::DoNotOptimize(out.data());
            }
          },
          [data](benchmark::State& s) {
            Bytes out(kMiB * 4 / 3 + 8);
            size_t olen = 0;
            for (auto _ : s) {
              mbedtls_base64_encode(out.data(), out.size(), &olen, data->data(), kMiB);
              benchmark::DoNotOptimize(out.data());
            }
          });
  AddLine("Base64 decode 1 MiB", "other", kMiB,
          [text](benchmark::State& s) {
            Bytes out(kMiB);
            for (auto _ : s) {
              BASE64_Decode(text->data(), text->size(), out.data());
              benchmark::DoNotOptimize(out.data());
            }
          },
          [text](benchmark::State& s) {
            // EVP_DecodeBlock counts padding characters as output bytes. It writes 349,526 × 3 =
            // 1,048,578 bytes, two more than the input had.
            Bytes out(kMiB + 8);
            for (auto _ : s) {
              EVP_DecodeBlock(out.data(), reinterpret_cast<const uint8_t*>(text->data()), static_cast<int>(text->size()));
              benchmark::DoNotOptimize(out.data());
            }
          },
          [text](benchmark::State& s) {
            Bytes out(kMiB + 8);
            size_t olen = 0;
            for (auto _ : s) {
              mbedtls_base64_decode(out.data(), out.size(), &olen, reinterpret_cast<const uint8_t*>(text->data()),
                                    text->size());
              benchmark::DoNotOptimize(out.data());
            }
          });
}

// ---- RSA ----

Bytes BnParam(EVP_PKEY* pkey, const char* name) {
  // Reads one big-number parameter of the key as big-endian bytes of minimal length, so the
  // leading byte is nonzero.
  BIGNUM* b = nullptr;
  EVP_PKEY_get_bn_param(pkey, name, &b);
  Bytes v(BN_num_bytes(b));
  BN_bn2bin(b, v.data());
  BN_free(b);
  return v;
}

// One key in the three libraries. Private operations run without blinding in all three (ours
// has none), so the figures compare the same arithmetic.
struct RsaKeys {
  EVP_PKEY* pkey = nullptr;
  RSA* ossl = nullptr;
  mbedtls_rsa_context mbed;
  CZeltaRSA pub, priv;
  Bytes input;  // a value below N
  // Modulus length in bytes: 256 for 2048 bits, 512 for 4096.
  size_t k = 0;

  // The key is generated once by OpenSSL. Its n, e, d, p and q are imported into mbedTLS, which
  // derives its CRT values in mbedtls_rsa_complete. Ours receives the CRT values explicitly.
  explicit RsaKeys(unsigned bits) {
    pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    const Bytes n = BnParam(pkey, OSSL_PKEY_PARAM_RSA_N), e = BnParam(pkey, OSSL_PKEY_PARAM_RSA_E),
                d = BnParam(pkey, OSSL_PKEY_PARAM_RSA_D), p = BnParam(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1),
                q = BnParam(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2), dp = BnParam(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1),
                dq = BnParam(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2), qp = BnParam(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    k = n.size();
    ossl = EVP_PKEY_get1_RSA(pkey);
    RSA_blinding_off(ossl);
    mbedtls_rsa_init(&mbed, MBEDTLS_RSA_PKCS_V15, 0);
    mbedtls_rsa_import_raw(&mbed, n.data(), n.size(), p.data(), p.size(), q.data(), q.size(), d.data(), d.size(),
                           e.data(), e.size());
    mbedtls_rsa_complete(&mbed);
    memset(&pub, 0, sizeof(pub));
    memset(&priv, 0, sizeof(priv));
    CZeltaRSA_PrepareKey(&pub, bits, n.data(), (uint16_t)n.size(), e.data(), (uint16_t)e.size());
    CZeltaRSA_PrepareKey(&priv, bits, n.data(), (uint16_t)n.size(), e.data(), (uint16_t)e.size(), p.data(),
                         (uint16_t)p.size(), q.data(), (uint16_t)q.size(), dp.data(), (uint16_t)dp.size(), dq.data(),
                         (uint16_t)dq.size(), qp.data(), (uint16_t)qp.size());
    CZeltaRSA_Init(&pub, nullptr, 0, bits, 0);
    CZeltaRSA_Init(&priv, nullptr, 1, bits, 0);
    input = RandomBytes(k);
    // With the top byte cleared and N's top byte nonzero, the input is below N, as raw operations
    // require.
    input[0] = 0;
  }
  ~RsaKeys() {
    CZeltaRSA_Clear(&pub);
    CZeltaRSA_Clear(&priv);
    mbedtls_rsa_free(&mbed);
    RSA_free(ossl);
    EVP_PKEY_free(pkey);
  }
};

void AddRsaLines() {
  for (unsigned bits : {2048u, 4096u}) {
    // Generated once per size at registration, before any run, so the 4096-bit keygen is never
    // timed and all three libraries use the same key and input.
    auto keys = std::make_shared<RsaKeys>(bits);
    for (int isPrivate : {0, 1}) {
      // A byte count of 0 makes these operation lines, shown as time per call rather than MB/s.
      AddLine("RSA-" + std::to_string(bits) + (isPrivate ? " private (CRT)" : " public"), "other", 0,
              [keys, isPrivate](benchmark::State& s) {
                Bytes out(keys->k);
                uint16_t len = 0;
                CZeltaRSA* ctx = isPrivate ? &keys->priv : &keys->pub;
                for (auto _ : s) {
                  // The raw mode applies no padding. The loop stops at the first failure so that
                  // no figure is recorded for it.
                  if (CZeltaRSA_Compute(ctx, CZELTARSA_MODE_RAW, keys->input.data(), (uint16_t)keys->k, out.data(),
                                        &len) != 0) {
                    s.SkipWithError("raw operation failed");
                    break;
                  }
                  benchmark::DoNotOptimize(out.data());
                }
              },
              [keys, isPrivate](benchmark::State& s) {
                Bytes out(keys->k);
                for (auto _ : s) {
                  // RSA_NO_PADDING asks for the bare exponentiation; success returns exactly k
                  // bytes.
                  const int n = isPrivate ? RSA_private_decrypt((int)keys->k, keys->input.data(), out.data(), keys->ossl,
                                                                RSA_NO_PADDING)
                                          : RSA_public_encrypt((int)keys->k, keys->input.data(), out.data(), keys->ossl,
                                                               RSA_NO_PADDING);
                  if (n != (int)keys->k) {
                    s.SkipWithError("raw operation failed");
                    break;
                  }
                  benchmark::DoNotOptimize(out.data());
                }
              },
              [keys, isPrivate](benchmark::State& s) {
                Bytes out(keys->k);
                for (auto _ : s) {
                  const int r = isPrivate ? mbedtls_rsa_private(&keys->mbed, nullptr, nullptr, keys->input.data(),
                                                                out.data())
                                          : mbedtls_rsa_public(&keys->mbed, keys->input.data(), out.data());
                  if (r != 0) {
                    s.SkipWithError("raw operation failed");
                    break;
                  }
                  benchmark::DoNotOptimize(out.data());
                }
              });
    }
    // Only 2048 bits gets the PSS line.
    if (bits != 2048) continue;
    // The encoding alone (salt, H, MGF1 mask), as the key object produces it for the remote signer.
    auto hash = std::make_shared<Bytes>(RandomBytes(32));
    AddLine("PSS encoding 2048/SHA-256", "other", 0,
            [keys, hash](benchmark::State& s) {
              Bytes em(keys->k);
              uint16_t len = 0;
              // The salt comes from the process generator, handed in as the key object does.
              keys->pub.Generator = static_cast<CZeltaRNG*>(QVRP.RandomContext);
              for (auto _ : s) {
                // The lock is taken on every iteration because the generator is shared by the
                // process, so its cost is part of the figure.
                TZeltaMutexGuard hold(QVRP.Mutex);
                if (CZeltaRSA_PaddingPSS(&keys->pub, 0x5030, hash->data(), 32, em.data(), &len) != 0) {
                  s.SkipWithError("encoding failed");
                  break;
                }
                benchmark::DoNotOptimize(em.data());
              }
            },
            [keys, hash](benchmark::State& s) {
              Bytes em(keys->k);
              for (auto _ : s) {
                // Salt length 32, the SHA-256 size, with MGF1 on SHA-256 too.
                RSA_padding_add_PKCS1_PSS_mgf1(keys->ossl, em.data(), hash->data(), EVP_sha256(), EVP_sha256(), 32);
                benchmark::DoNotOptimize(em.data());
              }
            },
            nullptr);  // mbedTLS offers no PSS encoding apart from its private-key operation
  }
}

// ---- summary ----

// Keeps, per benchmark, the fastest of its repetitions in processor time (other load on the
// machine only ever makes a repetition slower, and mostly in wall time) and shows that one.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Takes a benchmark's runs, keeps the one with the least CPU time, and shows only that one.
  void ReportRuns(const std::vector<Run>& runs) override {
    const Run* best = nullptr;
    for (const Run& run : runs) {
      // Aggregate rows and failed repetitions are ignored.
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      if (best == nullptr || run.GetAdjustedCPUTime() < best->GetAdjustedCPUTime()) best = &run;
    }
    // When no repetition qualifies, for instance after SkipWithError, the runs pass through
    // unchanged so the error is still printed.
    if (best == nullptr) {
      ConsoleReporter::ReportRuns(runs);
      return;
    }
    // Converts the adjusted CPU time from the run's time unit to seconds per iteration; for
    // example, 2500 in nanoseconds becomes 2.5e-6.
    Seconds[best->run_name.function_name] = best->GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(best->time_unit);
    ConsoleReporter::ReportRuns(std::vector<Run>{*best});
  }
  std::map<std::string, double> Seconds;
};

// Byte lines show decimal MB/s, so 16384 bytes in 4e-6 s gives 4096 MB/s. Operation lines show
// milliseconds from 1 ms up and microseconds below.
std::string Figure(double seconds, uint64_t bytes) {
  char text[64];
  // A time of zero means no result was kept.
  if (seconds <= 0) return "n/a";
  if (bytes) {
    snprintf(text, sizeof(text), "%.0f MB/s", bytes / seconds / 1e6);
  } else if (seconds >= 1e-3) {
    snprintf(text, sizeof(text), "%.3f ms", seconds * 1e3);
  } else {
    snprintf(text, sizeof(text), "%.2f us", seconds * 1e6);
  }
  return text;
}

void PrintSummary(const CollectingReporter& reporter) {
  // Whether the CPU has these instructions decides if the OpenSSL targets apply.
  const bool shaNI = CZeltaCPU_HasSHANI(), aesNI = CZeltaCPU_HasAESNI();
  printf("\nSummary (ratios are speeds: ours / theirs; targets: >= 1.0x mbedTLS everywhere, >= 0.8x OpenSSL for\n");
  printf("hashes with SHA-NI [%s] and AES with AES-NI [%s])\n\n", shaNI ? "present" : "absent",
         aesNI ? "present" : "absent");
  printf("%-34s %12s %12s %12s %10s %10s  %s\n", "line", "ours", "OpenSSL", "mbedTLS", "/OpenSSL", "/mbedTLS",
         "target");
  int missed = 0;
  for (const Line& line : Lines()) {
    double t[3] = {0, 0, 0};
    for (int lib = 0; lib < 3; ++lib) {
      auto it = reporter.Seconds.find(line.name + "/" + kLibraryNames[lib]);
      if (it != reporter.Seconds.end()) t[lib] = it->second;
    }
    char vsOssl[16] = "n/a", vsMbed[16] = "n/a";
    std::string verdict = "ok";
    if (t[OURS] > 0 && t[OPENSSL] > 0) {
      // The ratio compares speeds as their time over ours. With OpenSSL at 1.00 us and ours at
      // 1.25 us the ratio is 0.80x, which just meets the 0.8 target.
      const double r = t[OPENSSL] / t[OURS];
      snprintf(vsOssl, sizeof(vsOssl), "%.2fx", r);
      // The OpenSSL target is checked only for hash and aes lines on a CPU with the matching
      // instructions.
      const bool applies = (line.group == "hash" && shaNI) || (line.group == "aes" && aesNI);
      if (applies && r < 0.8) verdict = "MISS (OpenSSL)";
    }
    if (t[OURS] > 0 && t[MBEDTLS] > 0) {
      const double r = t[MBEDTLS] / t[OURS];
      snprintf(vsMbed, sizeof(vsMbed), "%.2fx", r);
      // Combines with an earlier OpenSSL miss into "MISS (both)".
      if (r < 1.0) verdict = verdict == "ok" ? "MISS (mbedTLS)" : "MISS (both)";
    }
    // A line whose benchmarks were all left out, for instance by --benchmark_filter, prints no
    // row.
    if (t[OURS] <= 0 && t[OPENSSL] <= 0 && t[MBEDTLS] <= 0) continue;  // filtered out
    // Other libraries have figures but ours has none; this counts as a miss.
    if (t[OURS] <= 0) verdict = "no figure";
    if (verdict != "ok") ++missed;
    printf("%-34s %12s %12s %12s %10s %10s  %s\n", line.name.c_str(), Figure(t[OURS], line.bytes).c_str(),
           Figure(t[OPENSSL], line.bytes).c_str(), Figure(t[MBEDTLS], line.bytes).c_str(), vsOssl, vsMbed,
           verdict.c_str());
  }
  printf("\n%d line(s) below target\n", missed);
}

// The PSS salt comes from the process generator, which start-up seeds; this program seeds it
// the same way.
void SeedProcessGenerator() {
  // The lock is held while the seed block is written and the generator initialised from it.
  TZeltaMutexGuard hold(QVRP.Mutex);
  const Bytes seed = RandomBytes(QVRP_SEED_BLOCK_SIZE);
  memcpy(QVRP.SeedBlock, seed.data(), QVRP_SEED_BLOCK_SIZE);
  TZeltaRandom_Init(QVRP.RandomContext, QVRP.SeedBlock, QVRP_SEED_BLOCK_SIZE);
}

}  // namespace

int main(int argc, char** argv) {
  // Single DES lives in OpenSSL's legacy provider.
  OSSL_PROVIDER_load(nullptr, "legacy");
  // Loading any provider explicitly stops OpenSSL from loading the default one by itself, so the
  // default provider is loaded here as well.
  OSSL_PROVIDER_load(nullptr, "default");
  // Must come before any run, because the PSS body draws its salt from this generator.
  SeedProcessGenerator();
  // Removes the library's own flags from argv; any argument left over makes the program exit with
  // 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Registration order is the order of the summary rows.
  AddHashLines();
  AddAesLines();
  AddDesLines();
  AddGeneratorLine();
  AddBase64Lines();
  AddRsaLines();
  CollectingReporter reporter;
  // The reporter collects the per-benchmark seconds during the run; the summary is printed from
  // them afterwards.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
