/*
 * Checks the body of the web login form: its field order, the encrypted password, the sign that
 * changes by the hour, and the ini file the key and host are read from. A case writes the ini
 * file, then Login sets the clock and server kind, builds the body and parses it into fields. The
 * expected values come from outside tools: openssl decrypts the password and md5sum makes the
 * sign. Time zone, clock and server kind are state of the whole process, so they must be set
 * before a body is built and put back after the case.
 */
#include "terminal/colorscreen/core/WebLoginForm.h"

#include "terminal/colorscreen/core/WebClock.h"

#include "FormBodyOracle.h"
#include "platform/DataProtection.h"
#include "support/TestSupport.h"
#include "terminal/ciphers/Base64.h"
#include "terminal/ciphers/StoredPassword.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

using testsupport::Hex;

namespace colorscreen {
namespace {

// Two key texts of 32 bytes (AES key, then IV), no zero byte among them.
const std::string kDefaultKey = Hex("3a 91 c4 5e 07 bd 62 f8 1c a3 4d 96 e0 2b 75 d9"
                                    "48 b1 6f 0e c7 23 9a 54 e6 1d 82 3f a9 70 cb 15");
const std::string kHostKey = Hex("d2 17 8b 64 f9 30 ae 5c 41 e8 9d 26 b3 7a 0f c5"
                                 "6e 93 2c f1 58 a7 14 db 89 36 c0 7d 4b e2 05 9f");
// The ini file holds a key as Base64 text. Encryption works with the decoded bytes but the sign
// with this text, so the tests need both forms.
const std::string kDefaultKeyText = Base64EncodeString(kDefaultKey);
const std::string kHostKeyText = Base64EncodeString(kHostKey);

// Seconds since 1970 of a UTC date and time.
int64_t Utc(int year, int month, int day, int hour, int minute, int second)
{
    // The fields start at zero, years count from 1900 and months from 0. timegm reads them as UTC
    // whatever TZ says, which matters because the tests change the zone; mktime would follow it.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

// The zones of these tests change by whole hours, so the local hour starts on a UTC hour.
std::string HourStamp(int64_t t)
{
    // Cuts the time to its whole hour and gives it in milliseconds: 7261 becomes 7200 and then
    // "7200000".
    return std::to_string((t - t % 3600) * 1000);
}

std::string Md5Sum(const std::string& text)
{
    const auto run = testsupport::RunProgram({"md5sum"}, text);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // md5sum prints the digest as 32 hex digits followed by a file name, which is cut off here.
    return run.out.substr(0, 32);
}

// The plain bytes with their padding, as the service decrypts them.
std::string Decrypt(const std::string& base64, const std::string& keyBytes)
{
    // The first 16 bytes of the key text are the AES key and the rest the IV, both passed as hex.
    // With -nopad the padding stays in the output, so the tests can check it as well.
    const auto run = testsupport::RunProgram({"openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K",
                                              BytesToHex(keyBytes.substr(0, 16)), "-iv",
                                              BytesToHex(keyBytes.substr(16)), "-base64", "-A"},
                                             base64);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

std::string Padded(const std::string& plain)
{
    // Fills up to a multiple of 16 with bytes that hold the number of bytes added: "pw" gets 14
    // bytes of value 14. A text that already fills its blocks gets none, unlike PKCS#7, which
    // would add a whole block.
    const size_t rest = plain.size() % 16;
    return rest == 0 ? plain : plain + std::string(16 - rest, static_cast<char>(16 - rest));
}

class WebLoginFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the path is set here and no file is written, so a case that does not call WriteIni
        // runs without an ini file.
        m_ini = testsupport::UseTempProgramFolder() + "/Kavlo3.ini";
        UseZone("Asia/Shanghai");
    }
    // The clock and the server kind are reset after every case (tests/support).
    void TearDown() override
    {
        // TZ belongs to the whole process, and the zone would otherwise carry over into later
        // tests. tzset makes the C library take up the change.
        unsetenv("TZ");
        tzset();
    }

    static void UseZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    void WriteIni(const std::string& defaultKey, const std::string& hostKey)
    {
        // The two values are written as given, so the caller decides whether a key stands in the
        // file sealed or plain.
        testsupport::WriteFile(m_ini, "[QXHttpServer]\r\nUrl=http://10.1.2.3:8080\r\nDefaultKey=" + defaultKey +
                                          "\r\nHostKey=" + hostKey + "\r\n");
    }

    // The body made at `t` for kind `kind`, read back by Python.
    static std::map<std::string, std::string> Login(int64_t t, int kind, const std::string& user,
                                                    const std::string& password, std::string* rawBody = nullptr)
    {
        // The time is captured by value because the clock stays installed after this function has
        // returned.
        SetWebClock([t] { return t; });
        SetWebServerKind(kind);
        std::string body;
        BuildWebLoginForm(body, user.c_str(), password.c_str(), kWebLoginClientType, kWebLoginLocale);
        if (rawBody != nullptr) {
            *rawBody = body;
        }
        const formoracle::FormFields fields = formoracle::ParseFormBody(body);
        // The map sorts by name and keeps one value per name, so order and repeats are recorded
        // apart. The check below fails on a missing, extra, repeated or misplaced field.
        std::string order;
        std::map<std::string, std::string> byName;
        for (const auto& [name, value] : fields) {
            order += name + ";";
            byName[name] = value;
        }
        EXPECT_EQ(order, "userName;passWd;cltType;locale;sign;");
        return byName;
    }

    std::string m_ini;
};

TEST_F(WebLoginFormTest, BodyCarriesEncryptedPasswordAndHourSign)
{
    WriteIni(platform::ProtectText(kDefaultKeyText), platform::ProtectText(kHostKeyText));
    // The name holds a blank, a plus, an equals sign, an ampersand and a GBK pair, so it survives
    // only if the value is escaped properly.
    const std::string user = "agent " + Hex("D5 C5") + "&x=1+2";  // 张
    const struct {
        // The lengths cover the padding: 7 bytes that need 9 more, exactly 16 that need none, and
        // 39 that spread over three blocks.
        std::string password;
    } cases[] = {{"secret9"}, {"exactly16bytes!!"}, {"p a&s=s+w/o%rd" + Hex("D6 D0") + "-long enough to pass 32"}};
    const int64_t t = Utc(2026, 12, 27, 2, 20, 0);  // 10:20 in Shanghai
    std::string raw, allCoded;
    for (const auto& c : cases) {
        auto fields = Login(t, kServerKindConfiguredHost, user, c.password, &raw);
        EXPECT_EQ(fields["userName"], user);
        EXPECT_EQ(testsupport::ToHex(Decrypt(fields["passWd"], kHostKey)), testsupport::ToHex(Padded(c.password)));
        EXPECT_EQ(fields["cltType"], "1");
        EXPECT_EQ(fields["locale"], "en_US");
        // The sign is the MD5 of the plain password, the hour in milliseconds and the Base64 key
        // text. For 10:20 in Shanghai the hour is that of 10:00, which is 02:00 UTC.
        EXPECT_EQ(fields["sign"], Md5Sum(c.password + HourStamp(t) + kHostKeyText));
        // The 8 skips "&passWd=" itself. Another field follows, so the next ampersand ends the
        // value, still in its escaped form.
        const size_t from = raw.find("&passWd=") + 8;
        const std::string coded = raw.substr(from, raw.find('&', from) - from);
        EXPECT_EQ(coded.find_first_of("+/="), std::string::npos) << coded;
        // One encrypted password need not contain all three marks, so the values are gathered and
        // searched together below.
        allCoded += coded;
    }
    // The Base64 marks of passWd travel escaped.
    for (const char* escape : {"%2B", "%2F", "%3D"}) {
        EXPECT_NE(allCoded.find(escape), std::string::npos) << escape << " in " << allCoded;
    }
}

TEST_F(WebLoginFormTest, ServerKindChoosesKeyText)
{
    WriteIni(platform::ProtectText(kDefaultKeyText), platform::ProtectText(kHostKeyText));
    // Each kind is paired with the key it must use; the unknown kind takes the host's key, like
    // the configured one. Using the wrong key would spoil both the decrypted password and the
    // sign.
    const struct {
        int kind;
        const std::string& keyBytes;
        const std::string& keyText;
    } cases[] = {{kServerKindDefaultHost, kDefaultKey, kDefaultKeyText},
                 {kServerKindConfiguredHost, kHostKey, kHostKeyText},
                 {kServerKindUnknown, kHostKey, kHostKeyText}};
    const int64_t t = Utc(2026, 12, 27, 2, 0, 0);
    for (const auto& c : cases) {
        auto fields = Login(t, c.kind, "u", "pw");
        EXPECT_EQ(Decrypt(fields["passWd"], c.keyBytes), Padded("pw")) << "kind " << c.kind;
        EXPECT_EQ(fields["sign"], Md5Sum("pw" + HourStamp(t) + c.keyText)) << "kind " << c.kind;
    }
}

// Bodies of one local hour share a sign, the next hour's differs; in Berlin also across
// both clock changes, the repeated autumn hour included.
TEST_F(WebLoginFormTest, SignFollowsLocalHour)
{
    WriteIni(platform::ProtectText(kDefaultKeyText), platform::ProtectText(kHostKeyText));
    const struct {
        const char* zone;
        int64_t first, last, next;  // an hour's first and last second, the next hour's first
    } cases[] = {
        {"Asia/Shanghai", Utc(2026, 6, 1, 2, 0, 0), Utc(2026, 6, 1, 2, 59, 59), Utc(2026, 6, 1, 3, 0, 0)},
        // 01:00 and 01:59:59 CET, then 03:00 CEST.
        {"Europe/Berlin", Utc(2026, 3, 29, 0, 0, 0), Utc(2026, 3, 29, 0, 59, 59), Utc(2026, 3, 29, 1, 0, 0)},
        // 02:00 and 02:59:59 CEST, then 02:00 CET.
        {"Europe/Berlin", Utc(2026, 10, 25, 0, 0, 0), Utc(2026, 10, 25, 0, 59, 59), Utc(2026, 10, 25, 1, 0, 0)},
        // 02:00 and 02:59:59 CET, then 03:00 CET.
        {"Europe/Berlin", Utc(2026, 10, 25, 1, 0, 0), Utc(2026, 10, 25, 1, 59, 59), Utc(2026, 10, 25, 2, 0, 0)},
    };
    for (const auto& c : cases) {
        // The zone must be in place before the bodies are built, because the hour is worked out in
        // local time.
        UseZone(c.zone);
        const std::string first = Login(c.first, kServerKindConfiguredHost, "u", "pw")["sign"];
        const std::string last = Login(c.last, kServerKindConfiguredHost, "u", "pw")["sign"];
        const std::string next = Login(c.next, kServerKindConfiguredHost, "u", "pw")["sign"];
        EXPECT_EQ(first, Md5Sum("pw" + HourStamp(c.first) + kHostKeyText)) << c.zone << " " << c.first;
        EXPECT_EQ(last, first) << c.zone << " " << c.last;
        EXPECT_EQ(next, Md5Sum("pw" + HourStamp(c.next) + kHostKeyText)) << c.zone << " " << c.next;
        // On the October night both hours read 02:00 on the Berlin clock, yet their signs differ,
        // because the stamp is a point in time and not the clock's reading.
        EXPECT_NE(next, first) << c.zone << " " << c.next;
    }
}

TEST_F(WebLoginFormTest, MissingOrRefusedKeyGivesEmptyPassword)
{
    const int64_t t = Utc(2026, 12, 27, 2, 0, 0);
    // No ini file at all.
    auto fields = Login(t, kServerKindConfiguredHost, "u", "pw");
    EXPECT_EQ(fields["passWd"], "");
    EXPECT_EQ(fields["sign"], Md5Sum("pw" + HourStamp(t)));

    // A key text of 31 bytes is refused; the other key is not used in its place.
    const std::string shortKey = Base64EncodeString(kHostKey.substr(1));
    WriteIni(platform::ProtectText(kDefaultKeyText), platform::ProtectText(shortKey));
    fields = Login(t, kServerKindConfiguredHost, "u", "pw");
    EXPECT_EQ(fields["passWd"], "");
    // The refused key text still goes into the sign, although nothing could be encrypted with it.
    EXPECT_EQ(fields["sign"], Md5Sum("pw" + HourStamp(t) + shortKey));

    // Sealed under another user's key: it cannot be opened, so it counts as missing.
    WriteIni("KDP1:" + Base64EncodeString(std::string(60, 'x')), platform::ProtectText(kHostKeyText));
    // The host's key is sealed properly in the same file, but it must not stand in for the default
    // one.
    EXPECT_EQ(ReadWebLoginKeyText(kServerKindDefaultHost), "");
    EXPECT_EQ(Login(t, kServerKindDefaultHost, "u", "pw")["passWd"], "");
}

TEST_F(WebLoginFormTest, PlainKeyTextIsSealedInPlace)
{
    WriteIni(kDefaultKeyText, kHostKeyText);
    const int64_t t = Utc(2026, 12, 27, 2, 0, 0);
    // Building this body is what changes the file: a key found in plain text is sealed where it
    // stands. The file must therefore be read afterwards.
    auto before = Login(t, kServerKindConfiguredHost, "u", "pw");
    EXPECT_EQ(Decrypt(before["passWd"], kHostKey), Padded("pw"));

    const std::string file = testsupport::ReadFile(m_ini);
    // The plain key must be gone from the file and a value with the KDP1: mark be in its place,
    // while the other lines stay as they were.
    EXPECT_EQ(file.find(kHostKeyText), std::string::npos) << file;
    EXPECT_NE(file.find("HostKey=KDP1:"), std::string::npos) << file;
    EXPECT_NE(file.find("DefaultKey=" + kDefaultKeyText), std::string::npos) << "only the key read is sealed";
    EXPECT_NE(file.find("Url=http://10.1.2.3:8080"), std::string::npos) << file;

    // This time the key is read in its sealed form. Same hour, password and key must give the same
    // five values, the encrypted password included.
    EXPECT_EQ(Login(t, kServerKindConfiguredHost, "u", "pw"), before) << "the sealed key reads the same";
}

TEST_F(WebLoginFormTest, ReadWebServerHost)
{
    EXPECT_EQ(ReadWebServerHost(), "") << "no ini file";
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"Url=http://10.1.2.3:8080", "10.1.2.3:8080"},
        {"Url=HTTP://host.example", "HTTP://host.example"},  // the scheme compares with case
        {"Url=http://host/path?q=http://x", "host/path?q=x"},
        {"Url=https://host", "https://host"},
        {"Url=", ""},
        {"Other=http://host", ""},
        {"Url=" + std::string(1100, 'h'), std::string(1023, 'h')},
    };
    for (const auto& c : cases) {
        // The file is rewritten for each case, so the host must be read anew on each call. Lines
        // end in LF here and in CR LF in WriteIni, and both have to be understood.
        testsupport::WriteFile(m_ini, "[QXHttpServer]\n" + c.line + "\n");
        EXPECT_EQ(ReadWebServerHost(), c.expected) << c.line;
    }
}

} // namespace
} // namespace colorscreen
