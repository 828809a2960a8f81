// libcrypto's DES calls serve as the oracle here and only here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "terminal/ciphers/OpenSSLDES.h"

#include "terminal/ciphers/DESHash.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>
#include <random>
#include <vector>

using testsupport::Hex;
using testsupport::ToHex;

namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Encrypt(const std::string& key, const std::string& plain)
{
    uint8_t out[8];
    COpenSSLDES().EncryptBlock(Bytes(plain), out, Bytes(key));
    return std::string(reinterpret_cast<char*>(out), 8);
}

std::string Decrypt(const std::string& key, const std::string& cipher)
{
    uint8_t out[8];
    COpenSSLDES().DecryptBlock(Bytes(cipher), out, Bytes(key));
    return std::string(reinterpret_cast<char*>(out), 8);
}

// One published known answer: key, plain, cipher as hex.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

void ExpectVectors(const std::vector<Vector>& vectors)
{
    for (const Vector& v : vectors) {
        SCOPED_TRACE(std::string("key ") + v.key + " plain " + v.plain);
        EXPECT_EQ(ToHex(Encrypt(Hex(v.key), Hex(v.plain))), ToHex(Hex(v.cipher)));
        EXPECT_EQ(ToHex(Decrypt(Hex(v.key), Hex(v.cipher))), ToHex(Hex(v.plain)));
    }
}

std::string OneBit(int bit)
{
    std::string block(8, '\0');
    block[bit / 8] = static_cast<char>(0x80 >> (bit % 8));
    return block;
}

TEST(OpenSSLDES, TextbookVector)
{
    ExpectVectors({{"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"}});
}

TEST(OpenSSLDES, NistVariablePlaintext)
{
    // Key 0101010101010101, plain text with bit i set.
    const char* ciphers[64] = {
        "95F8A5E5DD31D900", "DD7F121CA5015619", "2E8653104F3834EA", "4BD388FF6CD81D4F",
        "20B9E767B2FB1456", "55579380D77138EF", "6CC5DEFAAF04512F", "0D9F279BA5D87260",
        "D9031B0271BD5A0A", "424250B37C3DD951", "B8061B7ECD9A21E5", "F15D0F286B65BD28",
        "ADD0CC8D6E5DEBA1", "E6D5F82752AD63D1", "ECBFE3BD3F591A5E", "F356834379D165CD",
        "2B9F982F20037FA9", "889DE068A16F0BE6", "E19E275D846A1298", "329A8ED523D71AEC",
        "E7FCE22557D23C97", "12A9F5817FF2D65D", "A484C3AD38DC9C19", "FBE00A8A1EF8AD72",
        "750D079407521363", "64FEED9C724C2FAF", "F02B263B328E2B60", "9D64555A9A10B852",
        "D106FF0BED5255D7", "E1652C6B138C64A5", "E428581186EC8F46", "AEB5F5EDE22D1A36",
        "E943D7568AEC0C5C", "DF98C8276F54B04B", "B160E4680F6C696F", "FA0752B07D9C4AB8",
        "CA3A2B036DBC8502", "5E0905517BB59BCF", "814EEB3B91D90726", "4D49DB1532919C9F",
        "25EB5FC3F8CF0621", "AB6A20C0620D1C6F", "79E90DBC98F92CCA", "866ECEDD8072BB0E",
        "8B54536F2F3E64A8", "EA51D3975595B86B", "CAFFC6AC4542DE31", "8DD45A2DDF90796C",
        "1029D55E880EC2D0", "5D86CB23639DBEA9", "1D1CA853AE7C0C5F", "CE332329248F3228",
        "8405D1ABE24FB942", "E643D78090CA4207", "48221B9937748A23", "DD7C0BBD61FAFD54",
        "2FBC291A570DB5C4", "E07C30D7E4E26E12", "0953E2258E8E90A1", "5B711BC4CEEBF2EE",
        "CC083F1E6D9E85F6", "D2FD8867D50D2DFE", "06E7EA22CE92708F", "166B40B44ABA4BD6"};
    const std::string key = Hex("0101010101010101");
    for (int bit = 0; bit < 64; ++bit) {
        SCOPED_TRACE("plain bit " + std::to_string(bit));
        EXPECT_EQ(ToHex(Encrypt(key, OneBit(bit))), ToHex(Hex(ciphers[bit])));
        EXPECT_EQ(ToHex(Decrypt(key, Hex(ciphers[bit]))), ToHex(OneBit(bit)));
    }
}

TEST(OpenSSLDES, NistVariableKey)
{
    // Plain text 0; the key is 0101010101010101 with one non-parity bit set instead.
    const char* ciphers[56] = {
        "95A8D72813DAA94D", "0EEC1487DD8C26D5", "7AD16FFB79C45926", "D3746294CA6A6CF3",
        "809F5F873C1FD761", "C02FAFFEC989D1FC", "4615AA1D33E72F10", "2055123350C00858",
        "DF3B99D6577397C8", "31FE17369B5288C9", "DFDD3CC64DAE1642", "178C83CE2B399D94",
        "50F636324A9B7F80", "A8468EE3BC18F06D", "A2DC9E92FD3CDE92", "CAC09F797D031287",
        "90BA680B22AEB525", "CE7A24F350E280B6", "882BFF0AA01A0B87", "25610288924511C2",
        "C71516C29C75D170", "5199C29A52C9F059", "C22F0A294A71F29F", "EE371483714C02EA",
        "A81FBD448F9E522F", "4F644C92E192DFED", "1AFA9A66A6DF92AE", "B3C1CC715CB879D8",
        "19D032E64AB0BD8B", "3CFAA7A7DC8720DC", "B7265F7F447AC6F3", "9DB73B3C0D163F54",
        "8181B65BABF4A975", "93C9B64042EAA240", "5570530829705592", "8638809E878787A0",
        "41B9A79AF79AC208", "7A9BE42F2009A892", "29038D56BA6D2745", "5495C6ABF1E5DF51",
        "AE13DBD561488933", "024D1FFA8904E389", "D1399712F99BF02E", "14C1D7C1CFFEC79E",
        "1DE5279DAE3BED6F", "E941A33F85501303", "DA99DBBC9A03F379", "B7FC92F91D8E92E9",
        "AE8E5CAA3CA04E85", "9CC62DF43B6EED74", "D863DBB5C59A91A0", "A1AB2190545B91D7",
        "0875041E64C570F7", "5A594528BEBEF1CC", "FCDB3291DE21F0C0", "869EFD7F9F265A09"};
    const std::string zero(8, '\0');
    for (int i = 0; i < 56; ++i) {
        int byte = i / 7;
        std::string key = Hex("0101010101010101");
        key[byte] = static_cast<char>(0x80 >> (i % 7) | 0x01);
        SCOPED_TRACE("key " + ToHex(key));
        EXPECT_EQ(ToHex(Encrypt(key, zero)), ToHex(Hex(ciphers[i])));
        EXPECT_EQ(ToHex(Decrypt(key, Hex(ciphers[i]))), ToHex(zero));
    }
}

TEST(OpenSSLDES, NistPermutationOperation)
{
    // Plain text 0 under keys that exercise every bit position of permutation P.
    const char* table[][2] = {
        {"1046913489980131", "88D55E54F54C97B4"}, {"1007103489988020", "0C0CC00C83EA48FD"},
        {"10071034C8980120", "83BC8EF3A6570183"}, {"1046103489988020", "DF725DCAD94EA2E9"},
        {"1086911519190101", "E652B53B550BE8B0"}, {"1086911519580101", "AF527120C485CBB0"},
        {"5107B01519580101", "0F04CE393DB926D5"}, {"1007B01519190101", "C9F00FFC74079067"},
        {"3107915498080101", "7CFD82A593252B4E"}, {"3107919498080101", "CB49A2F9E91363E3"},
        {"10079115B9080140", "00B588BE70D23F56"}, {"3107911598080140", "406A9A6AB43399AE"},
        {"1007D01589980101", "6CB773611DCA9ADA"}, {"9107911589980101", "67FD21C17DBB5D70"},
        {"9107D01589190101", "9592CB4110430787"}, {"1007D01598980120", "A6B7FF68A318DDD3"},
        {"1007940498190101", "4D102196C914CA16"}, {"0107910491190401", "2DFA9F4573594965"},
        {"0107910491190101", "B46604816C0E0774"}, {"0107940491190401", "6E7E6221A4F34E87"},
        {"19079210981A0101", "AA85E74643233199"}, {"1007911998190801", "2E5A19DB4D1962D6"},
        {"10079119981A0801", "23A866A809D30894"}, {"1007921098190101", "D812D961F017D320"},
        {"100791159819010B", "055605816E58608F"}, {"1004801598190101", "ABD88E8B1B7716F1"},
        {"1004801598190102", "537AC95BE69DA1E1"}, {"1004801598190108", "AED0F6AE3C25CDD8"},
        {"1002911598100104", "B3E35A5EE53E7B8D"}, {"1002911598190104", "61C79C71921A2EF8"},
        {"1002911598100201", "E2F5728F0995013C"}, {"1002911698100101", "1AEAC39A61F0A464"}};
    std::vector<Vector> vectors;
    for (const auto& [key, cipher] : table) {
        vectors.push_back({key, "0000000000000000", cipher});
    }
    ExpectVectors(vectors);
}

TEST(OpenSSLDES, NistSubstitutionTable)
{
    ExpectVectors({
        {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
        {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
        {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "AF37FB421F8C4095"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "86A560F10EC6D85B"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "0CD3DA020021DC09"},
        {"43297FAD38E373FE", "762514B829BF486A", "EA676B2CB7DB2B7A"},
        {"07A7137045DA2A16", "3BDD119049372802", "DFD64A815CAF1A0F"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "5C513C9C4886C088"},
        {"37D06BB516CB7546", "164D5E404F275232", "0A2AEEAE3FF4AB77"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "EF1BF03E5DFA575A"},
        {"584023641ABA6176", "004BD6EF09176062", "88BF0DB6D70DEE56"},
        {"025816164629B007", "480D39006EE762F2", "A1F9915541020B56"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "6FBF1CAFCFFD0556"},
        {"4FB05E1515AB73A7", "072D43A077075292", "2F22E49BAB7CA1AC"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "5A6B612CC26CCE4A"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "5F4C038ED12B2E41"},
        {"1C587F1C13924FEF", "305532286D6F295A", "63FAC0D034D9F793"},
    });
}

class LibcryptoOracle : public testing::Test {
protected:
    std::string RandomBytes(size_t n)
    {
        std::string s(n, '\0');
        for (char& c : s) {
            c = static_cast<char>(m_random() & 0xFF);
        }
        return s;
    }

    static DES_key_schedule Schedule(const std::string& key)
    {
        DES_cblock block;
        std::memcpy(block, key.data(), 8);
        DES_key_schedule schedule;
        DES_set_key_unchecked(&block, &schedule);
        return schedule;
    }

    std::mt19937 m_random{20260105};
};

TEST_F(LibcryptoOracle, SingleBlocks)
{
    for (int i = 0; i < 500; ++i) {
        std::string key = RandomBytes(8), plain = RandomBytes(8);
        DES_key_schedule schedule = Schedule(key);
        DES_cblock in, expected;
        std::memcpy(in, plain.data(), 8);
        DES_ecb_encrypt(&in, &expected, &schedule, DES_ENCRYPT);
        const std::string cipher(reinterpret_cast<char*>(expected), 8);
        ASSERT_EQ(ToHex(Encrypt(key, plain)), ToHex(cipher)) << "key " << ToHex(key);
        ASSERT_EQ(ToHex(Decrypt(key, cipher)), ToHex(plain)) << "key " << ToHex(key);
    }
}

TEST_F(LibcryptoOracle, Cbc)
{
    for (int length : {8, 16, 64, 1920, 4096, 8 * 12500}) {
        SCOPED_TRACE("length " + std::to_string(length));
        std::string key = RandomBytes(8), iv = RandomBytes(8), plain = RandomBytes(length);
        DES_key_schedule schedule = Schedule(key);
        DES_cblock ivec;
        std::memcpy(ivec, iv.data(), 8);
        std::string expected(length, '\0');
        DES_ncbc_encrypt(Bytes(plain), reinterpret_cast<uint8_t*>(expected.data()), length, &schedule,
                         &ivec, DES_ENCRYPT);

        std::vector<uint8_t> cipher(length), back(length);
        int cipherLength = -7, backLength = -7;
        ASSERT_EQ(COpenSSLDES().EncryptCbc(Bytes(plain), length, cipher.data(), cipherLength,
                                           Bytes(key), Bytes(iv)), 0);
        ASSERT_EQ(cipherLength, length);
        ASSERT_EQ(std::string(cipher.begin(), cipher.end()), expected);
        ASSERT_EQ(COpenSSLDES().DecryptCbc(cipher.data(), length, back.data(), backLength,
                                           Bytes(key), Bytes(iv)), 0);
        ASSERT_EQ(backLength, length);
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
}

TEST_F(LibcryptoOracle, TripleDes)
{
    for (int i = 0; i < 100; ++i) {
        std::string k1 = RandomBytes(8), k2 = RandomBytes(8), k3 = RandomBytes(8), plain = RandomBytes(8);
        DES_key_schedule s1 = Schedule(k1), s2 = Schedule(k2), s3 = Schedule(k3);
        DES_cblock in, expected;
        std::memcpy(in, plain.data(), 8);
        DES_ecb3_encrypt(&in, &expected, &s1, &s2, &s3, DES_ENCRYPT);

        uint8_t cipher[8], back[8];
        COpenSSLDES des;
        des.EncryptBlock3Des(Bytes(plain), cipher, Bytes(k1), Bytes(k2), Bytes(k3));
        ASSERT_EQ(0, std::memcmp(cipher, expected, 8));
        des.DecryptBlock3Des(cipher, back, Bytes(k1), Bytes(k2), Bytes(k3));
        ASSERT_EQ(0, std::memcmp(back, plain.data(), 8));
    }
}

TEST_F(LibcryptoOracle, DESHashUnderSpreadKey)
{
    // The 7-byte key's bits, most significant first, fill the high seven bits of each byte.
    uint8_t spread[8];
    CDESHash::SpreadKey(Bytes(Hex("FF 00 FF 00 FF 00 FF")), spread);
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(spread), 8)), "FE 80 3E E0 0E F8 02 FE");

    for (int i = 0; i < 200; ++i) {
        std::string key7 = RandomBytes(7), plain = RandomBytes(8);
        CDESHash::SpreadKey(Bytes(key7), spread);
        DES_key_schedule schedule = Schedule(std::string(reinterpret_cast<char*>(spread), 8));
        DES_cblock in, expected;
        std::memcpy(in, plain.data(), 8);
        DES_ecb_encrypt(&in, &expected, &schedule, DES_ENCRYPT);

        uint8_t hashed[8], standard[8];
        CDESHash().EncryptBlock(Bytes(plain), hashed, Bytes(key7));
        COpenSSLDES().EncryptBlock(Bytes(plain), standard, spread);
        ASSERT_EQ(0, std::memcmp(hashed, expected, 8)) << "key " << ToHex(key7);
        ASSERT_EQ(0, std::memcmp(hashed, standard, 8));
    }
}

TEST_F(LibcryptoOracle, DoubleEncryptUsesTwoKeys)
{
    std::string keys = RandomBytes(14), plain = RandomBytes(8);
    uint8_t once[8], expected[8], result[8];
    CDESHash des;
    des.EncryptBlock(Bytes(plain), once, Bytes(keys));
    des.EncryptBlock(once, expected, Bytes(keys) + 7);
    des.DoubleEncrypt(Bytes(plain), result, Bytes(keys));
    EXPECT_EQ(0, std::memcmp(result, expected, 8));
    EXPECT_NE(0, std::memcmp(result, once, 8));
}

TEST_F(LibcryptoOracle, ParityBitsChangeNothing)
{
    for (int i = 0; i < 50; ++i) {
        std::string key = RandomBytes(8), plain = RandomBytes(8);
        const std::string cipher = Encrypt(key, plain);
        for (int byte = 0; byte < 8; ++byte) {
            std::string flipped = key;
            flipped[byte] ^= 1;
            ASSERT_EQ(Encrypt(flipped, plain), cipher) << "byte " << byte;
        }
        std::string changed = key;
        changed[3] ^= 2;
        EXPECT_NE(Encrypt(changed, plain), cipher) << "a key bit that counts";
    }
}

TEST(OpenSSLDES, CbcMatchesOpensslCommand)
{
    const std::string key = Hex("3B 38 98 37 15 20 F7 5E"), iv = Hex("12 34 56 78 90 AB CD EF");
    std::string plain;
    for (int i = 0; i < 1000; ++i) {
        plain.push_back(static_cast<char>(i * 37 + 11));
    }
    auto run = testsupport::RunProgram({"openssl", "enc", "-des-cbc", "-nopad", "-provider", "legacy",
                                       "-provider", "default", "-K", "3B3898371520F75E", "-iv",
                                       "1234567890ABCDEF"},
                                      plain);
    ASSERT_EQ(run.exitCode, 0);
    std::vector<uint8_t> cipher(plain.size());
    int cipherLength = 0;
    ASSERT_EQ(COpenSSLDES().EncryptCbc(Bytes(plain), static_cast<int>(plain.size()), cipher.data(),
                                       cipherLength, Bytes(key), Bytes(iv)), 0);
    EXPECT_EQ(ToHex(std::string(cipher.begin(), cipher.end())), ToHex(run.out));
}

struct CbcLengthCase {
    const char* name;
    int length;
    int encryptResult;
    int encryptLength; // outLen after EncryptCbc; -7 means untouched
    int decryptResult;
};

class CbcLengths : public testing::TestWithParam<CbcLengthCase> {};

TEST_P(CbcLengths, ResultAndOutputLength)
{
    const CbcLengthCase& c = GetParam();
    const std::string key = Hex("0123456789ABCDEF"), iv(8, '\x5A');
    std::vector<uint8_t> in(c.length > 0 ? c.length : 0, 0x61), out(in.size() + 8, 0xEE);
    int outLen = -7;
    EXPECT_EQ(COpenSSLDES().EncryptCbc(in.data(), c.length, out.data(), outLen, Bytes(key), Bytes(iv)),
              c.encryptResult);
    EXPECT_EQ(outLen, c.encryptLength);
    if (c.encryptResult == 0 && c.encryptLength > c.length) {
        // The zero fill of the last block: decrypting gives the plain bytes then zeros.
        std::vector<uint8_t> back(outLen);
        int backLen = 0;
        ASSERT_EQ(COpenSSLDES().DecryptCbc(out.data(), outLen, back.data(), backLen, Bytes(key), Bytes(iv)), 0);
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + c.length), in);
        EXPECT_EQ(std::vector<uint8_t>(back.begin() + c.length, back.end()),
                  std::vector<uint8_t>(outLen - c.length, 0));
    }

    std::vector<uint8_t> plain(out.size(), 0xEE);
    int plainLen = -7;
    EXPECT_EQ(COpenSSLDES().DecryptCbc(out.data(), c.length, plain.data(), plainLen, Bytes(key), Bytes(iv)),
              c.decryptResult);
    if (c.decryptResult != 0) {
        EXPECT_EQ(plainLen, -7);
        EXPECT_EQ(plain, std::vector<uint8_t>(out.size(), 0xEE)) << "out untouched";
    }
}

INSTANTIATE_TEST_SUITE_P(OpenSSLDES, CbcLengths,
    testing::Values(
        CbcLengthCase{"NineBytes", 9, 0, 16, COpenSSLDES::kNotWholeBlocks},
        CbcLengthCase{"OneBlock", 8, 0, 8, 0},
        CbcLengthCase{"Empty", 0, 0, 0, 0},
        CbcLengthCase{"TwelveBytes", 12, 0, 16, COpenSSLDES::kNotWholeBlocks},
        CbcLengthCase{"Limit", 100000, 0, 100000, 0},
        CbcLengthCase{"PastLimit", 100001, COpenSSLDES::kBadLength, -7, COpenSSLDES::kBadLength},
        CbcLengthCase{"PastLimitWholeBlocks", 100008, COpenSSLDES::kBadLength, -7, COpenSSLDES::kBadLength},
        CbcLengthCase{"Negative", -8, COpenSSLDES::kBadLength, -7, COpenSSLDES::kBadLength}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenSSLDES, CbcInPlace)
{
    const std::string key = Hex("0123456789ABCDEF"), iv = Hex("FEDCBA9876543210");
    std::string text = "in-place frame text, 37 bytes long..";
    std::vector<uint8_t> separate(40), buffer(40, 0);
    std::memcpy(buffer.data(), text.data(), text.size());
    int n = 0;
    COpenSSLDES des;
    ASSERT_EQ(des.EncryptCbc(Bytes(text), static_cast<int>(text.size()), separate.data(), n, Bytes(key), Bytes(iv)), 0);
    ASSERT_EQ(des.EncryptCbc(buffer.data(), static_cast<int>(text.size()), buffer.data(), n, Bytes(key), Bytes(iv)), 0);
    EXPECT_EQ(buffer, separate);
    ASSERT_EQ(des.DecryptCbc(buffer.data(), n, buffer.data(), n, Bytes(key), Bytes(iv)), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + text.size()), text);
}

} // namespace
