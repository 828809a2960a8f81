#pragma once
// Hand-made record files for the record-file tests: records, items and the sub-records of
// the user accounts as files of a given program version write them.

#include "terminal/records/RecordWalk.h"

#include <string>
#include <vector>

namespace recordtest {

inline std::string Record(const std::string& name, const std::string& value)
{
    return "{{" + name + "," + std::to_string(value.size()) + "}}\r\n" + value;
}

inline std::string Items(const std::vector<std::pair<std::string, std::string>>& items)
{
    std::string text;
    for (const auto& [key, value] : items) {
        text += records::MakeItem(key, value);
    }
    return text;
}

inline std::string Scrambled(std::string text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(text[i] ^ (i + 1 == text.size() ? 0xFF : 0x80));
    }
    return text;
}

inline std::string Proxy(const std::string& host)
{
    return Items({{"ProxyName", host}, {"ServerPort", "1080\n8080\n"}, {"UserName", "pu"},
                  {"Password", Scrambled("pp")}, {"SavePassword", "1"}, {"Type", "2"},
                  {"NeedCerti", "0"}});
}

// A login as a program before 3.9.8.0 writes it (10 items), or with the salesman fields.
inline std::string Login(const std::string& user, bool withSalesman)
{
    std::vector<std::pair<std::string, std::string>> items = {
        {"ServerName", "h1.example.test\nh2.example.test\n"}, {"ServerPort", "350"},
        {"UserName", user}, {"Password", Scrambled("pw-" + user)}, {"SavePassword", "1"},
        {"CertiMode", "0"}, {"UseProxy", "1"}, {"Encrypted", "0"}, {"ServerNo", "1"},
        {"UserMrak", "remark"}};
    if (withSalesman) {
        items.push_back({"SalesmanName", "Li"});
        items.push_back({"SalesmanPhone", "123"});
    }
    return Items(items);
}

inline std::string Mail(const std::string& server)
{
    return Items({{"ServerName", server}, {"ServerPort", "25"}, {"UserName", "mu"},
                  {"Password", Scrambled("mp")}, {"SavePassword", "1"}, {"NeedCerti", "1"},
                  {"UseSystemDfault", "0"}});
}

inline std::string Db(const std::string& source)
{
    return Items({{"DataSourceName", source}, {"TableName", "t"}, {"UserName", "du"},
                  {"Password", Scrambled("dp")}, {"SavePassword", "0"}, {"NeedCerti", "0"},
                  {"HandlePI", "NO"}, {"DBServer", "s"}, {"DBDatabase", "d"}, {"DBUID", "u"},
                  {"DBPWD", Scrambled("x")}});
}

// "MUSERINFO" of three users; `skip` names a sub-record left out.
inline std::string BuiltInUsers(bool withSalesman, const std::string& skip = "")
{
    std::string nested;
    auto add = [&](const std::string& name, const std::string& value) {
        if (name != skip) {
            nested += Record(name, value);
        }
    };
    for (int i = 0; i < 3; ++i) add("MUSER_PROXY" + std::to_string(i), Proxy("proxy" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) add("MUSER_KAVLO" + std::to_string(i), Login("user" + std::to_string(i), withSalesman));
    for (int i = 0; i < 3; ++i) add("MUSER_MAIL" + std::to_string(i), Mail("mail" + std::to_string(i)));
    for (int i = 0; i < 3; ++i) add("MUSER_DB" + std::to_string(i), Db("dsn" + std::to_string(i)));
    return Record("MUSERINFO", nested);
}

inline std::string FurtherUsers(int count)
{
    std::string head = "[" + std::to_string(count) + ",";
    std::string nested = Record("MUSEREXCOUNT", head + std::to_string(head.size()) + "]\n");
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(3 + i);
        nested += Record("MUSER_PROXY" + n, Proxy("xproxy" + n)) +
                  Record("MUSER_KAVLO" + n, Login("xuser" + n, true)) +
                  Record("MUSER_MAIL" + n, Mail("xmail" + n)) + Record("MUSER_DB" + n, Db("xdsn" + n));
    }
    return Record("MUSEREXINFO", nested);
}

} // namespace recordtest
