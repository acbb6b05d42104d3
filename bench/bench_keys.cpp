// Figures for the keys: unlocking against its floor (one bare scrypt call), seed phrase to vault key, wallet creation.
#include "common/OrviPaths.h"
#include "keys/KdfParams.h"
#include "keys/Keystore.h"
#include "keys/SecureBytes.h"
#include "keys/WalletService.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <botan/scrypt.h>

#include <cstdlib>

namespace {

const QString password = QStringLiteral("correct horse battery staple");
const QString phrase = QStringLiteral("hamster diagram private dutch cause delay private meat slide toddler razor book "
                                      "happy fancy gospel tennis maple dilemma loan word shrug inflict delay length");
const QString keyHex = QStringLiteral("1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");

// A wallet file as the vault writes it (scrypt N 8192, r 8, p 1), in a private temporary main directory.
struct Fixture {
    QTemporaryDir dir;
    WalletService service;
    std::shared_ptr<const Wallet> wallet;

    Fixture() {
        if (!dir.isValid() || !OrviPaths::init(dir.path()).ok()) {
            std::abort();
        }
        auto created = service.privateKeyHexToWallet(keyHex, password);
        if (!created.ok() || !service.writeWallet(*created.value()).ok()) {
            std::abort();
        }
        wallet = created.value();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_UnlockKeystoreFile(benchmark::State& state) {
    const QString path = fixture().service.filePath();
    for (auto _ : state) {
        auto wallet = Keystore::readFile(path, password);
        if (!wallet.ok()) {
            state.SkipWithError("unlock failed");
            break;
        }
        benchmark::DoNotOptimize(wallet.value().privateKey().data());
    }
}
BENCHMARK(BM_UnlockKeystoreFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor for unlocking: one Botan scrypt call with the file's parameters, salt and password.
void BM_BareScrypt(benchmark::State& state) {
    const Botan::secure_vector<uint8_t> pw = SecureBytes::fromUtf8(password);
    const std::vector<uint8_t>& salt = fixture().wallet->salt();
    const KdfParams kdf = KdfParams::vaultDefault();
    Botan::secure_vector<uint8_t> out(kdf.dklen);
    for (auto _ : state) {
        Botan::scrypt(out.data(), out.size(), reinterpret_cast<const char*>(pw.data()), pw.size(), salt.data(),
                      salt.size(), kdf.n, kdf.r, kdf.p);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BareScrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PhraseToVaultKey(benchmark::State& state) {
    const WalletService service;
    for (auto _ : state) {
        auto key = service.mnemonicToPrivateKey(phrase);
        if (!key.ok()) {
            state.SkipWithError("derivation failed");
            break;
        }
        benchmark::DoNotOptimize(key.value().data());
    }
}
BENCHMARK(BM_PhraseToVaultKey)->Unit(benchmark::kMillisecond);

// Creating the wallet: key check, fresh salt, vector and UUID, one scrypt, address.
void BM_WalletCreation(benchmark::State& state) {
    const WalletService service;
    for (auto _ : state) {
        auto wallet = service.privateKeyHexToWallet(keyHex, password);
        if (!wallet.ok()) {
            state.SkipWithError("creation failed");
            break;
        }
        benchmark::DoNotOptimize(wallet.value().get());
    }
}
BENCHMARK(BM_WalletCreation)->Unit(benchmark::kMillisecond);

// Writing wallet.json: serialise, open the bytes again (one scrypt), durable atomic replace.
void BM_WriteWallet(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!f.service.writeWallet(*f.wallet).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(BM_WriteWallet)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
