/*
 * Turns a console password into a salted scrypt record, checks a typed password against such a
 * record, and keeps the record in the host's data store. HashWebPassword draws a random salt, runs
 * Scrypt at the fixed cost, and joins cost, salt and hash with '$'. WebPasswordMatches splits a
 * record with Fields, decodes its hex with FromHex, and reruns Scrypt at the record's own cost.
 * StoreWebPassword and StoredWebPassword write and read the record under one fixed key.
 */
#include "WebPassword.hpp"

#include "host/core/Bytes.hpp"
#include "host/core/Exception.hpp"
#include "host/core/Stream.hpp"
#include "host/util/Digest.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sstream>
#include <vector>

namespace hostapp {

namespace {

// The data store key for the record; its second name is always passed empty.
constexpr const char* PasswordGUID = "{4E7D2C91-5B3A-4F08-9C6E-1A2B3C4D5E6F}";
// OWASP's scrypt floor for interactive logins: N = 2^17, r = 8, p = 1 (128 MiB). A practice's server logs in
// a few people a day, so the cost is spent where it counts.
constexpr std::uint64_t CostN = 1u << 17;
constexpr std::uint64_t BlockSize = 8;
constexpr std::uint64_t Parallelism = 1;
// 16 salt bytes and 32 hash bytes make a record's last two fields 32 and 64 hex digits long.
constexpr std::size_t SaltBytes = 16;
constexpr std::size_t HashBytes = 32;

std::string Hex(const std::vector<unsigned char>& bytes) {
    return host::LowerHex(bytes.data(), bytes.size());
}

// Decodes two digits at a time; an odd length, or a pair stoul cannot read whole, gives nothing
// rather than a partial result.
std::optional<std::vector<unsigned char>> FromHex(const std::string& text) {
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        try {
            std::size_t used = 0;
            bytes.push_back(static_cast<unsigned char>(std::stoul(text.substr(i, 2), &used, 16)));
            if (used != 2) {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::vector<unsigned char> Scrypt(const std::string& password, const std::vector<unsigned char>& salt,
                                  std::uint64_t n, std::uint64_t r, std::uint64_t p) {
    std::vector<unsigned char> key(HashBytes);
    // The memory scrypt needs is 128 * N * r bytes; the bound leaves room above it, and refuses a stored cost
    // that would need far more.
    const std::uint64_t maxMemory = 2 * 128 * CostN * BlockSize + (1u << 20);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), n, r, p, maxMemory,
                       key.data(), key.size()) != 1) {
        throw host::Exception("The password hash cannot be computed");
    }
    return key;
}

// Splits on '$': "scrypt$131072$8$1$salt$hash" gives the six fields WebPasswordMatches requires.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    std::istringstream stream(text);
    for (std::string field; std::getline(stream, field, '$');) {
        fields.push_back(field);
    }
    return fields;
}

} // namespace

std::string HashWebPassword(const std::string& password) {
    if (password.size() < ShortestWebPassword) {
        throw host::Exception("The web console's password must have at least " +
                              std::to_string(ShortestWebPassword) + " characters");
    }
    // The salt is fresh for each call, so the same password hashed twice gives two different
    // records.
    std::vector<unsigned char> salt(SaltBytes);
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) {
        throw host::Exception("No random bytes for the password's salt");
    }
    const auto hash = Scrypt(password, salt, CostN, BlockSize, Parallelism);
    return "scrypt$" + std::to_string(CostN) + '$' + std::to_string(BlockSize) + '$' +
           std::to_string(Parallelism) + '$' + Hex(salt) + '$' + Hex(hash);
}

bool WebPasswordMatches(const std::string& stored, const std::string& password) {
    const std::vector<std::string> fields = Fields(stored);
    if (fields.size() != 6 || fields[0] != "scrypt") {
        return false;
    }
    const auto salt = FromHex(fields[4]);
    const auto expected = FromHex(fields[5]);
    // The length check lets the comparison below read exactly HashBytes from both buffers.
    if (!salt || !expected || expected->size() != HashBytes) {
        return false;
    }
    try {
        // The cost comes from the record, not the constants. A non-numeric field makes stoull
        // throw, a too-costly one makes Scrypt throw, and both end in false.
        const auto hash =
            Scrypt(password, *salt, std::stoull(fields[1]), std::stoull(fields[2]), std::stoull(fields[3]));
        // CRYPTO_memcmp takes the same time however many leading bytes agree.
        return CRYPTO_memcmp(hash.data(), expected->data(), HashBytes) == 0;
    } catch (const std::exception&) {
        return false;
    }
}

void StoreWebPassword(host::IDataStore& store, const std::string& hash) {
    store.Put(PasswordGUID, "", host::BytesOf(hash));
}

std::optional<std::string> StoredWebPassword(host::IDataStore& store) {
    if (!store.Exists(PasswordGUID, "")) {
        return std::nullopt;
    }
    // Exists is asked first, so Get is called only for a record that is there.
    host::TDataStreamWrapper content(store.Get(PasswordGUID, "")->GetContent());
    return host::StringOf(host::StreamToRawByteString(content));
}

} // namespace hostapp
