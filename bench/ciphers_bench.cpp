// The ciphers on their hot paths: the socket stream of every line a peer sends or receives, the stored
// passwords read back when an object loads or a peer logs on, and the encrypted list fields of every
// contact read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/core/storedpassword.h"
#include "platform/cryptkey.h"
#include "platform/rc4.h"
#include "tevcmn/encryptionkey.h"

namespace {

const std::string kPassPhrase = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

// One direction of an encrypted connection: the key stream runs on across the lines, as in the socket.
void BM_SocketStream(benchmark::State& state)
{
    CRc4 key;
    InitRc4FromPassPhrase(key, kPassPhrase.data(), kPassPhrase.size());
    std::vector<BYTE> vecLine(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        key.Process(vecLine.data(), vecLine.size());
        benchmark::DoNotOptimize(vecLine.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SocketStream)->Arg(40)->Arg(1024)->Arg(64 * 1024);

// The keys of a new connection: both directions from the pass phrase.
void BM_SocketKeys(benchmark::State& state)
{
    for (auto _ : state) {
        CRc4 send, receive;
        InitRc4FromPassPhrase(send, kPassPhrase.data(), kPassPhrase.size());
        InitRc4FromPassPhrase(receive, kPassPhrase.data(), kPassPhrase.size());
        benchmark::DoNotOptimize(&send);
        benchmark::DoNotOptimize(&receive);
    }
}
BENCHMARK(BM_SocketKeys);

void BM_StoredPasswordDecrypt(benchmark::State& state)
{
    CString strStored;
    if (!EncryptString(CString(u"Secret#Password1"), strStored)) {
        state.SkipWithError("encryption failed");
        return;
    }
    for (auto _ : state) {
        CString strPlain;
        benchmark::DoNotOptimize(DecryptString(strStored, strPlain));
    }
}
BENCHMARK(BM_StoredPasswordDecrypt);

// A text field of a contact: a value of 24 bytes, in the form the key writes.
void BM_FieldDecrypt(benchmark::State& state)
{
    const CString strMaster(u"master key text");
    CEncryptionKey made;
    if (!CEncryptionKey::GenerateKey(made, strMaster)) {
        state.SkipWithError("no key");
        return;
    }
    CEncryptionKey key(made.GetKeyData(), made.GetKeySize(), strMaster);
    key.Open();
    const std::string strPlain = "+49 30 1234567 ext. 8910";
    std::vector<BYTE> vecSealed;
    key.Encrypt(reinterpret_cast<const BYTE*>(strPlain.data()), strPlain.size(), vecSealed);
    for (auto _ : state) {
        std::vector<BYTE> vecOut;
        benchmark::DoNotOptimize(key.Decrypt(vecSealed.data(), vecSealed.size(), vecOut));
    }
}
BENCHMARK(BM_FieldDecrypt);

std::vector<BYTE> FromHex(const char* psz)
{
    std::vector<BYTE> vec;
    for (size_t i = 0; psz[i] && psz[i + 1]; i += 2) vec.push_back(static_cast<BYTE>(std::stoi(std::string(psz + i, 2), nullptr, 16)));
    return vec;
}

// A value of a list stored before the current form: read, never written again.
void BM_FieldDecryptFirstForm(benchmark::State& state)
{
    const std::vector<BYTE> vecKey = FromHex(
        "01101112131415161718191a1b1c1d1e1f141cba06be987bc1598cd716c690774a941f6150bd7f171150fa180df6b7649af1eb"
        "b316a3810a35d58c479edf1f772857b3c474f329d0c76a9c150e049a16bb");
    const std::vector<BYTE> vecSealed = FromHex("01a0a1a2a3a4a5a6a7a8a9aaabacadaeaf9d154c5bc3dade70e04376e63114203638fb6aa8");
    CEncryptionKey key(vecKey.data(), vecKey.size(), CString(u"master key text"));
    if (!key.Open()) {
        state.SkipWithError("the key does not open");
        return;
    }
    for (auto _ : state) {
        std::vector<BYTE> vecOut;
        benchmark::DoNotOptimize(key.Decrypt(vecSealed.data(), vecSealed.size(), vecOut));
    }
}
BENCHMARK(BM_FieldDecryptFirstForm);

// Opening a field's key, once per list field and contact-list load.
void BM_FieldKeyOpen(benchmark::State& state)
{
    const CString strMaster(u"master key text");
    CEncryptionKey made;
    CEncryptionKey::GenerateKey(made, strMaster);
    for (auto _ : state) {
        CEncryptionKey key(made.GetKeyData(), made.GetKeySize(), strMaster);
        benchmark::DoNotOptimize(key.Open());
    }
}
BENCHMARK(BM_FieldKeyOpen);

}  // namespace
